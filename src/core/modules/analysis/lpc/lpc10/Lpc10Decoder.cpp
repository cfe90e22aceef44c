// Synthesis half of the LPC-10e coder: parameter decoding without error
// correction, pitch-synchronous interpolation, excitation, the all-pole
// synthesis filter and de-emphasis.
//
// Translated from the LPC-10e coder "lpc10 1.5" (the f2c translation of the
// FS-1015 reference, as distributed with SoX; see Lpc10Coder.h). These
// follow the reference routine of the same step statement for statement:
//   NoiseGenerator::Next -> RANDOM (random.c),
//   DecodeParameters -> DECODE (decode.c) without its error correction and
//   smoothing, InterpolatePitchEpochs -> PITSYN (pitsyn.c),
//   EpochFilter -> IRC2PC (irc2pc.c),
//   SynthesiseEpoch -> BSYNZ (bsynz.c), Deemphasis -> DEEMP (deemp.c),
//   Synthesise -> SYNTHS (synths.c), and
//   InitDecoderState -> init_lpc10_decoder_state (lpcini.c).
// Our own: the choice of a noise generator per decoder (the reference has
// one in its decoder state) and the guard on the output buffer.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/modules/analysis/lpc/lpc10/Lpc10Coder.h"
#include "core/modules/analysis/lpc/lpc10/Lpc10Tables.h"

namespace lpc10 {

void NoiseGenerator::Reset()
{
    for (int i = 0; i < 5; ++i)
        y[i] = kNoiseStart[i];
    j = kNoiseStartJ;
    k = kNoiseStartK;
}

// A five-cell lagged additive generator: cells k and j step down cyclically 5, 4, .. 1. The sum is
// done in unsigned 16 bits so that overflow wraps instead of being signed overflow. The result is
// a value in -32768 .. 32767.
int NoiseGenerator::Next()
{
    // 16-bit two's-complement addition that wraps
    y[k - 1] = static_cast<int16_t>(static_cast<uint16_t>(y[k - 1]) + static_cast<uint16_t>(y[j - 1]));
    int v = y[k - 1];
    if (--k <= 0)
        k = 5;
    if (--j <= 0)
        j = 5;
    return v;
}

NoiseGenerator& SharedNoiseGenerator()
{
    // A function-local static is initialised once and reset only then, so its sequence continues
    // across decoders and runs; two runs over the same input can differ unless a decoder is given
    // its own generator.
    static NoiseGenerator gen = [] {
        NoiseGenerator g;
        g.Reset();
        return g;
    }();
    return gen;
}

void InitDecoderState(DecoderState& st, NoiseGenerator* noise)
{
    st = DecoderState();
    std::memset(st.buf, 0, sizeof st.buf);
    std::memset(st.rco, 0, sizeof st.rco);
    std::memset(st.exc, 0, sizeof st.exc);
    std::memset(st.exc2, 0, sizeof st.exc2);
    // A null generator selects the shared one.
    st.noise = noise ? noise : &SharedNoiseGenerator();
}

void DecodeParameters(DecoderState& st, const FrameCodes& codes, DecodedFrame& frame)
{
    // Only the low 7 bits carry pitch and voicing. Code 0 means both halves unvoiced, 1 unvoiced
    // then voiced, 2 voiced then unvoiced, and any other code both voiced.
    const int ipitv = codes.pitchVoicing & 127;
    frame.voice[0] = ipitv <= 1 ? 0 : 1;
    frame.voice[1] = (ipitv == 0 || ipitv == 2) ? 0 : 1;
    int pitch = kPitchDecode[ipitv];
    // A table pitch of 4 or less is replaced by the last fully voiced pitch, which starts at 60.
    // Only fully voiced frames update that value, and mixed frames also take it.
    if (pitch <= 4)
        pitch = st.iptold;
    if (frame.voice[0] == 1 && frame.voice[1] == 1)
        st.iptold = pitch;
    if (frame.voice[0] != frame.voice[1])
        pitch = st.iptold;
    frame.pitch = pitch;

    // Out-of-range codes are clamped to 0 .. 31; the table is read in reverse order and only at
    // even entries.
    int rmsCode = std::min(std::max(codes.rms, 0), 31);
    frame.rms = static_cast<float>(kRmsTable[(31 - rmsCode) * 2]);

    int irc[kOrder];
    // RC1 and RC2 are decoded through a table: a negative code with magnitude over 15 collapses to
    // entry 0, the magnitude is capped at 15, and the sign is restored before scaling.
    for (int i = 0; i < 2; ++i) {
        int i2 = codes.rc[i];
        bool neg = false;
        if (i2 < 0) {
            neg = true;
            i2 = -i2;
            if (i2 > 15)
                i2 = 0;
        }
        i2 = kRc12DecodeLar[std::min(i2, 15) * 2];
        if (neg)
            i2 = -i2;
        irc[i] = i2 * (1 << (15 - kRcDecodeShiftBits[i]));
    }
    // RC3 .. RC10 are decoded linearly: shift, bias, scale and offset, then truncated to an
    // integer.
    for (int i = 3; i <= kOrder; ++i) {
        int i2 = codes.rc[i - 1] * (1 << (15 - kRcDecodeShiftBits[i - 1]));
        i2 += kRcDecodeBias[i - 3];
        irc[i - 1] = static_cast<int>(i2 * kRcDecodeScale[i - 3] + kRcDecodeAdd[i - 3]);
    }
    // The integer coefficients are fixed point, with 16384 standing for 1.0.
    for (int i = 0; i < kOrder; ++i)
        frame.rc[i] = irc[i] / 16384.f;
}

namespace {

// Pitch-synchronous interpolation of one frame's parameters into epochs.
struct Epochs {
    // nout epochs (at most 16) with their voicing, length, RMS and coefficients; ratio is shared
    // by all epochs of the frame.
    int nout = 0;
    int ivuv[16];
    int ipiti[16];
    float rmsi[16];
    float rci[16][kOrder];
    float ratio = 0;
};

// Splits 180 samples plus the jsamp left over from the previous frame into pitch epochs. RCs are
// interpolated as log-area ratios and RMS in the log domain, between the values kept from the last
// frame (rco, rmso) and this frame's. Both RMS values are floored at 1 so that the logarithms and
// ratio stay finite.
void InterpolatePitchEpochs(DecoderState& st, const int* voice, int& pitch, float& rms, float* rc, Epochs& e)
{
    float yarc[kOrder];
    float uvpit = 0.f;
    if (rms < 1.f)
        rms = 1.f;
    if (st.rmso < 1.f)
        st.rmso = 1.f;
    e.ratio = rms / (st.rmso + 8.f);
    int& nout = e.nout;
    // With no previous frame every epoch gets this frame's values. Example: pitch 50 gives nout =
    // 3 and jsamp = 30; an unvoiced frame uses pitch 45.
    if (st.firstPitsyn) {
        int ivoice = voice[1];
        if (ivoice == 0)
            pitch = kFrame / 4;
        nout = kFrame / pitch;
        st.jsamp = kFrame - nout * pitch;
        for (int i = 0; i < nout; ++i) {
            for (int j = 0; j < kOrder; ++j)
                e.rci[i][j] = rc[j];
            e.ivuv[i] = ivoice;
            e.ipiti[i] = pitch;
            e.rmsi[i] = rms;
        }
        st.firstPitsyn = false;
    } else {
        int vflag = 0;
        int lsamp = kFrame + st.jsamp;
        float slope = (pitch - st.ipito) / static_cast<float>(lsamp);
        nout = 0;
        int jused = 0;
        int istart = 1;
        int ivoice;
        // Steady voicing. An unvoiced frame pins both pitch ends at 45, and when the RMS jumps by
        // more than the ratio 8 the old RMS is replaced so the loudness is not ramped.
        if (voice[0] == st.ivoico && voice[1] == voice[0]) {
            if (voice[1] == 0) {
                pitch = kFrame / 4;
                st.ipito = pitch;
                if (e.ratio > 8.f)
                    st.rmso = rms;
            }
            slope = (pitch - st.ipito) / static_cast<float>(lsamp);
            ivoice = voice[1];
        } else if (st.ivoico != 1) {
            int nl;
            if (st.ivoico == voice[0])
                nl = lsamp - kFrame / 4;
            else
                nl = lsamp - kFrame * 3 / 4;
            e.ipiti[0] = nl / 2;
            e.ipiti[1] = nl - e.ipiti[0];
            e.ivuv[0] = 0;
            e.ivuv[1] = 0;
            e.rmsi[0] = st.rmso;
            e.rmsi[1] = st.rmso;
            for (int i = 0; i < kOrder; ++i) {
                e.rci[0][i] = st.rco[i];
                e.rci[1][i] = st.rco[i];
                st.rco[i] = rc[i];
            }
            slope = 0.f;
            nout = 2;
            st.ipito = pitch;
            jused = nl;
            istart = nl + 1;
            ivoice = 1;
        } else {
            if (st.ivoico != voice[0])
                lsamp = kFrame / 4 + st.jsamp;
            else
                lsamp = kFrame * 3 / 4 + st.jsamp;
            for (int i = 0; i < kOrder; ++i) {
                yarc[i] = rc[i];
                rc[i] = st.rco[i];
            }
            ivoice = 1;
            slope = 0.f;
            vflag = 1;
        }
        // An epoch closes once the samples since the last epoch end reach the interpolated pitch.
        // Hitting 16 epochs leaves only the inner loop.
        for (;;) {
            for (int i = istart; i <= lsamp; ++i) {
                float r1 = st.ipito + slope * i;
                int ip = static_cast<int>(r1 + .5f);
                if (uvpit != 0.f)
                    ip = static_cast<int>(uvpit);
                if (ip <= i - jused) {
                    if (nout >= 16)
                        break;
                    ++nout;
                    e.ipiti[nout - 1] = ip;
                    pitch = ip;
                    e.ivuv[nout - 1] = ivoice;
                    jused += ip;
                    // prop places the epoch's midpoint as a fraction of the span, for example
                    // jused 90 with ip 60 over 180 gives 1/3.
                    float prop = (jused - ip / 2) / static_cast<float>(lsamp);
                    for (int j = 0; j < kOrder; ++j) {
                        // (the logarithms and the exponential in double, as the reference)
                        float alro = static_cast<float>(std::log(static_cast<double>((st.rco[j] + 1) / (1 - st.rco[j]))));
                        float alrn = static_cast<float>(std::log(static_cast<double>((rc[j] + 1) / (1 - rc[j]))));
                        float xxy = alro + prop * (alrn - alro);
                        xxy = static_cast<float>(std::exp(static_cast<double>(xxy)));
                        e.rci[nout - 1][j] = (xxy - 1) / (xxy + 1);
                    }
                    float r = static_cast<float>(std::log(static_cast<double>(st.rmso)) +
                                                 prop * (std::log(static_cast<double>(rms)) -
                                                         std::log(static_cast<double>(st.rmso))));
                    e.rmsi[nout - 1] = static_cast<float>(std::exp(static_cast<double>(r)));
                }
            }
            if (vflag != 1)
                break;
            vflag = 0;
            istart = jused + 1;
            lsamp = kFrame + st.jsamp;
            slope = 0.f;
            ivoice = 0;
            // Integer half of the span left, halved again when over 90. Example: istart 136 and
            // lsamp 180 give 22.
            uvpit = static_cast<float>((lsamp - istart) / 2);
            if (uvpit > 90.f)
                uvpit /= 2;
            st.rmso = rms;
            for (int i = 0; i < kOrder; ++i) {
                rc[i] = yarc[i];
                st.rco[i] = yarc[i];
            }
        }
        // Samples past the last epoch's end carry over to the next frame.
        st.jsamp = lsamp - jused;
    }
    // This frame's end values become the next frame's start values, but only when at least one
    // epoch was made.
    if (nout != 0) {
        st.ivoico = voice[1];
        st.ipito = pitch;
        st.rmso = rms;
        for (int i = 0; i < kOrder; ++i)
            st.rco[i] = rc[i];
    }
}

// Reflection coefficients of one epoch to the synthesis filter, with the
// gain of the all-zero pre-filter.
void EpochFilter(const float* rc, float* pc, float& g2pass)
{
    // Pre-filter gain 0.7 sqrt(prod(1 - k^2)); all k = 0 gives 0.7.
    g2pass = 1.f;
    for (int i = 0; i < kOrder; ++i)
        g2pass *= 1.f - rc[i] * rc[i];
    g2pass = static_cast<float>(.7f * std::sqrt(static_cast<double>(g2pass)));
    ReflectionToPredictor(rc, pc, kOrder);
}

// Excitation and synthesis of one pitch epoch of ip samples into sout.
void SynthesiseEpoch(DecoderState& st, const float* coef, int ip, int iv, float* sout, float rms, float ratio,
                     float g2pass)
{
    // exc and exc2 hold ten history samples followed by ip new ones.
    float* exc = st.exc;
    float* exc2 = st.exc2;
    float noise[166];
    // Ratio of the previous epoch's RMS to this one's, capped at 8. exc2[ipo + i] still holds the
    // last ten outputs, because the copy below leaves them in place.
    float xy = std::min(st.rmsoBsynz / (rms + 1e-6f), 8.f);
    st.rmsoBsynz = rms;
    for (int i = 0; i < kOrder; ++i)
        exc2[i] = exc2[st.ipo + i] * xy;
    st.ipo = ip;
    NoiseGenerator& gen = *st.noise;
    // Unvoiced excitation: noise divided by 64 with integer truncation, plus a doublet at a random
    // px in 11 .. ip + 9, so both taps fall inside the epoch. Its height is ratio * 342 / 4,
    // capped at 2000.
    if (iv == 0) {
        for (int i = 1; i <= ip; ++i)
            exc[kOrder + i - 1] = static_cast<float>(gen.Next() / 64);
        int px = (gen.Next() + 32768) * (ip - 1) / 65536 + kOrder + 1;
        float pulse = ratio / 4 * 1.f * 342;
        if (pulse > 2e3f)
            pulse = 2e3f;
        exc[px - 1] += pulse;
        exc[px] -= pulse;
    } else {
        // Voiced excitation: a 25-sample pulse scaled by sqrt(ip) / 6.928 and low-passed, plus
        // high-passed noise. Both filter states run on across epochs.
        float sscale = static_cast<float>(std::sqrt(static_cast<double>(ip)) / 6.928f);
        for (int i = 1; i <= ip; ++i) {
            float& x = exc[kOrder + i - 1];
            x = 0.f;
            if (i <= 25)
                x = sscale * kExcitationPulse[i - 1];
            float lpi0 = x;
            x = x * kPulseLowpass[0] + st.lpi1 * kPulseLowpass[1] + st.lpi2 * kPulseLowpass[2] +
                st.lpi3 * kPulseLowpass[3];
            st.lpi3 = st.lpi2;
            st.lpi2 = st.lpi1;
            st.lpi1 = lpi0;
        }
        for (int i = 1; i <= ip; ++i) {
            float& x = noise[kOrder + i - 1];
            x = gen.Next() * 1.f / 64;
            float hpi0 = x;
            x = x * kNoiseHighpass[0] + st.hpi1 * kNoiseHighpass[1] + st.hpi2 * kNoiseHighpass[2] +
                st.hpi3 * kNoiseHighpass[3];
            st.hpi3 = st.hpi2;
            st.hpi2 = st.hpi1;
            st.hpi1 = hpi0;
        }
        for (int i = 1; i <= ip; ++i)
            exc[kOrder + i - 1] += noise[kOrder + i - 1];
    }
    // all-zero filter 1 + G sum, then the all-pole filter 1 / (1 - sum)
    float xssq = 0.f;
    // The pre-filter uses the excitation history; the all-pole pass then runs in place on exc2 and
    // sums its energy.
    for (int i = 1; i <= ip; ++i) {
        int k = kOrder + i;
        float sum = 0.f;
        for (int j = 1; j <= kOrder; ++j)
            sum += coef[j - 1] * exc[k - j - 1];
        sum *= g2pass;
        exc2[k - 1] = sum + exc[k - 1];
    }
    for (int i = 1; i <= ip; ++i) {
        int k = kOrder + i;
        float sum = 0.f;
        for (int j = 1; j <= kOrder; ++j)
            sum += coef[j - 1] * exc2[k - j - 1];
        exc2[k - 1] = sum + exc2[k - 1];
        xssq += exc2[k - 1] * exc2[k - 1];
    }
    // The last ten samples become the history of the next epoch.
    for (int i = 0; i < kOrder; ++i) {
        exc[i] = exc[ip + i];
        exc2[i] = exc2[ip + i];
    }
    // Scales the epoch so its energy equals rms^2 * ip; zero filter energy gives silence.
    float ssq = rms * rms * ip;
    float gain = xssq > 0.f ? static_cast<float>(std::sqrt(ssq / xssq)) : 0.f;
    for (int i = 1; i <= ip; ++i)
        sout[i - 1] = gain * exc2[kOrder + i - 1];
}

// Two-input, three-output recursive de-emphasis; its state carries across epochs and frames.
void Deemphasis(DecoderState& st, float* x, int n)
{
    const float* c = kDeemphasis;
    for (int k = 0; k < n; ++k) {
        float dei0 = x[k];
        float r = x[k] + st.dei1 * c[0] + st.dei2 * c[1];
        x[k] = r + st.deo1 * c[2] + st.deo2 * c[3] + st.deo3 * c[4];
        st.dei2 = st.dei1;
        st.dei1 = dei0;
        st.deo3 = st.deo2;
        st.deo2 = st.deo1;
        st.deo1 = x[k];
    }
}

}  // namespace

void Synthesise(DecoderState& st, const DecodedFrame& frame, float* speech)
{
    int voice[2] = {frame.voice[0], frame.voice[1]};
    // Pitch is clamped to 20 .. 156 and RCs to +-0.99 before interpolation.
    int pitch = std::max(std::min(frame.pitch, 156), 20);
    float rms = frame.rms;
    float rc[kOrder];
    for (int i = 0; i < kOrder; ++i)
        rc[i] = std::max(std::min(frame.rc[i], .99f), -.99f);
    Epochs e;
    InterpolatePitchEpochs(st, voice, pitch, rms, rc, e);
    // With no epochs the frame is silent and the buffer and buflen are left unchanged.
    if (e.nout <= 0) {
        std::fill(speech, speech + kFrame, 0.f);
        return;
    }
    for (int j = 0; j < e.nout; ++j) {
        float pc[kOrder], g2pass;
        int ip = e.ipiti[j];
        if (st.buflen + ip > 360)  // cannot happen with the standard's epochs
            break;
        EpochFilter(e.rci[j], pc, g2pass);
        SynthesiseEpoch(st, pc, ip, e.ivuv[j], &st.buf[st.buflen], e.rmsi[j], e.ratio, g2pass);
        Deemphasis(st, &st.buf[st.buflen], ip);
        st.buflen += ip;
    }
    // The buffer starts with 180 zero samples, so output trails the parameters by one frame; the
    // first frame out is silence.
    for (int i = 0; i < kFrame; ++i)
        speech[i] = st.buf[i] / 4096.f;
    // Samples beyond one frame shift to the front for the next call.
    st.buflen -= kFrame;
    for (int i = 0; i < st.buflen; ++i)
        st.buf[i] = st.buf[i + kFrame];
}

}  // namespace lpc10
