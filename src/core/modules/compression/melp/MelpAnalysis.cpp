// MELP analysis: DC removal, pitch search, band-pass voicing, LPC and LSFs,
// gains, Fourier magnitudes of the residual, quantisation, error protection
// of unvoiced frames and the channel frame.
#include <cmath>

#include "core/modules/compression/melp/MelpCoder.h"
#include "core/modules/compression/melp/MelpDsp.h"
#include "core/modules/compression/melp/MelpTables.h"

namespace melp {

using namespace dsp;

namespace {

// Geometry of the analysis speech buffer.
constexpr int kLpfOrd = 6;
// Filter orders: each filter's delay memory holds this many samples and is copied in front of the
// data before filtering.
constexpr int kDcOrd = 4;
constexpr int kBpfOrd = 6;
constexpr int kEnvOrd = 2;
// Offsets into speech_: the gain windows sit from kFrameBeg; kFrameEnd is the centre for band
// voicing, LPC and pitch; kPitchBeg starts the kPitchFr samples filtered for the pitch search.
// Each new frame is written at kInBeg.
constexpr int kFrameBeg = 70;
constexpr int kFrameEnd = 250;
constexpr int kPitchBeg = 90;
constexpr int kPitchFr = 321;
constexpr int kInBeg = 231;
constexpr int kMinLength = 160;

// Pitch memory starts here after Init, and weak frames decay the pitch history toward it.
constexpr float kDefaultPitch = 50.0f;
constexpr double kBwFact = 0.994;
constexpr double kBwMin = 0.0125;
constexpr double kVJit = 0.5;
constexpr double kBpThresh = 0.6;
constexpr double kMaxJitter = 0.25;
constexpr double kPeakThresh = 1.34;
constexpr double kPeakThr2 = 1.6;
constexpr double kSilenceDb = 30.0;
constexpr double kVMin = 0.8;
constexpr float kPDecayF = 0.95f;  // kept in float by the pitch-average update
constexpr double kUvMax = 0.55;
constexpr double kPDouble1 = 0.75;
constexpr double kPDouble2 = 0.5;
constexpr double kPDouble3 = 0.9;
constexpr double kPDouble4 = 0.7;
constexpr double kLongPitch = 100.0;
constexpr int kNumMult = 8;
constexpr double kShortPitch = 30.0;
constexpr double kMaxFrac = 2.0;
constexpr double kMinFrac = -1.0;
constexpr double kMinGain = 0.0;
constexpr int kMinGainFr = 120;
// Bounds in the log10 domain: Quantize takes log10 of the pitch before the 99-level uniform
// quantiser.
constexpr double kPitQLo = 1.30103;
constexpr double kPitQUp = 2.20412;
constexpr int kPitQLev = 99;
// dB bounds of the 32-level quantiser for the second gain; the first gain is also clipped to them.
constexpr double kGnQLo = 10.0;
constexpr double kGnQUp = 77.0;
constexpr int kGnQLev = 32;
// Used with a 3 dB test in Quantize to choose the interpolated first-gain code 0.
constexpr double kGainIntDb = 5.0;

// Integer pitch search over lags lower..upper with a window of `length`
// centred on sig[0]. Without any positive correlation the result is `lower`.
// The energies are not guarded: where a window's energy has underflowed to
// zero while its products with the other window have not (the faint tail of
// the filters after a long digital silence, just before an onset), the
// normalised correlation is unbounded and the first such lag from the top
// wins; an all-zero window gives 0/0, which never wins. (Callers use the lag
// only, never that unbounded correlation.)
float FindPitch(const float* sig, float* pcorr, int lower, int upper, int length) {
    // maxcorr starts at 0, so only a positive correlation moves the result off `lower`.
    int ipitch = lower;
    float maxcorr = 0.0f;
    bool even = true;
    // Places the two windows of each lag symmetrically about sig[0]. Example: length 160 and upper
    // 160 give cbegin -160, so the windows cover sig[-160..-1] and sig[0..159].
    int cbegin = -((length + upper) / 2);
    float c00 = MagSq(&sig[cbegin], length);
    float cTT = MagSq(&sig[cbegin + upper], length);
    for (int i = upper; i >= lower; --i) {
        float corr = Inner(&sig[cbegin], &sig[cbegin + i], length);
        corr = static_cast<float>(corr / std::sqrt(static_cast<double>(c00 * cTT)));
        if (corr > maxcorr) {
            maxcorr = corr;
            ipitch = i;
        }
        // As the lag drops by one, the windows slide alternately to keep their midpoint fixed. On
        // even steps the first window moves right by one sample, adding its new last sample and
        // dropping its old first one. On odd steps the second window moves left by one. Only one
        // energy changes per step.
        if (even) {
            even = false;
            c00 += sig[cbegin + length] * sig[cbegin + length];
            c00 -= sig[cbegin] * sig[cbegin];
            ++cbegin;
        } else {
            even = true;
            cTT += sig[cbegin + i - 1] * sig[cbegin + i - 1];
            cTT -= sig[cbegin + i - 1 + length] * sig[cbegin + i - 1 + length];
        }
    }
    *pcorr = maxcorr;
    return static_cast<float>(ipitch);
}

// Fractional pitch refinement around fpitch (after an integer search of
// +/- range when range > 0) with its normalised correlation.
float FracPitch(const float* sig, float* pcorr, float fpitch, int range, int pmin, int pmax, int lmin) {
    int ipitch, length;
    if (range > 0) {
        ipitch = static_cast<int>(fpitch + 0.5);
        int lower = ipitch - range;
        int upper = ipitch + range;
        if (upper > pmax) upper = pmax;
        if (lower < pmin) lower = pmin;
        // The integer search may not drop below three quarters of the estimate, so a refinement
        // cannot jump to a much shorter lag.
        if (lower < 0.75 * ipitch) lower = static_cast<int>(0.75 * ipitch);
        length = ipitch;
        if (length < lmin) length = lmin;
        float corr;
        fpitch = FindPitch(sig, &corr, lower, upper, length);
    }
    // Capped at pmax - 1 so the lag ipitch + 1 used below stays within pmax.
    ipitch = static_cast<int>(fpitch + 0.5);
    if (ipitch >= pmax) ipitch = pmax - 1;
    length = ipitch;
    if (length < lmin) length = lmin;
    int cbegin = -((length + ipitch) / 2);
    float c0T = Inner(&sig[cbegin], &sig[cbegin + ipitch], length);
    float c0T1 = Inner(&sig[cbegin], &sig[cbegin + ipitch + 1], length);
    float c0Tm1 = Inner(&sig[cbegin], &sig[cbegin + ipitch - 1], length);
    // If lag T-1 correlates better than T+1, the interval shifts down one lag. The fraction is
    // then always sought between ipitch and ipitch + 1, with c0T and c0T1 at its two ends.
    if (c0Tm1 > c0T1) {
        c0T1 = c0T;
        c0T = c0Tm1;
        --ipitch;
    }
    float cTT1 = Inner(&sig[cbegin + ipitch], &sig[cbegin + ipitch + 1], length);
    float c00 = Inner(&sig[cbegin], &sig[cbegin], length);
    float cTT = Inner(&sig[cbegin + ipitch], &sig[cbegin + ipitch], length);
    float cT1T1 = Inner(&sig[cbegin + ipitch + 1], &sig[cbegin + ipitch + 1], length);

    // Closed-form fraction that maximises the normalised correlation between the first window and
    // the linear interpolation of the windows at ipitch and ipitch + 1. A near-zero denominator
    // falls back to the midpoint.
    float denom = c0T1 * (cTT - cTT1) + c0T * (cT1T1 - cTT1);
    float frac;
    if (std::fabs(denom) > 0.01)
        frac = (c0T1 * cTT - c0T * cTT1) / denom;
    else
        frac = 0.5f;
    if (frac > kMaxFrac) frac = static_cast<float>(kMaxFrac);
    if (frac < kMinFrac) frac = static_cast<float>(kMinFrac);

    // After clamping, the fraction is recomputed from the clamped pitch so the correlation below
    // matches the returned value. Example: ipitch 159, frac 1.5 and pmax 160 give pitch 160 and
    // frac 1.0.
    fpitch = static_cast<float>(ipitch) + frac;
    if (fpitch > pmax) fpitch = static_cast<float>(pmax);
    if (fpitch < pmin) fpitch = static_cast<float>(pmin);
    frac = fpitch - static_cast<float>(ipitch);

    float frac1 = static_cast<float>(1.0 - frac);
    // Energy of the first window times the expanded energy of the interpolated window; their
    // square root normalises the interpolated cross product.
    denom = c00 * (frac1 * frac1 * cTT + 2 * frac * frac1 * cTT1 + frac * frac * cT1T1);
    denom = static_cast<float>(std::sqrt(static_cast<double>(denom)));
    if (std::fabs(denom) > 0.01)
        *pcorr = (frac1 * c0T + frac * c0T1) / denom;
    else
        *pcorr = 0.0f;
    return fpitch;
}

// For short pitches, the correlation at the first multiple of at least 30
// samples caps the correlation.
void DoubleVerify(const float* sig, float* pcorr, float pitch, int pmin, int pmax, int lmin) {
    // Example: pitch 12 gives mult 3, since 24 < 30 <= 36. Lag 36 is refined without an integer
    // search, and the smaller correlation is kept, so a short pitch must also hold at its
    // multiple.
    int mult = 1;
    while (pitch * mult < kShortPitch) ++mult;
    if (mult > 1) {
        float corr;
        float p = pitch * static_cast<float>(mult);
        FracPitch(sig, &corr, p, 0, pmin, pmax, lmin);
        if (corr < *pcorr) *pcorr = corr;
    }
}

// Looks for a sub-multiple of the pitch whose correlation passes the
// threshold pdouble * correlation.
float DoubleCheck(const float* sig, float* pcorr, float pitch, float pdouble, int pmin, int pmax, int lmin) {
    // The threshold is relative to the refined correlation. Divisors run from 8 down, so the
    // shortest candidate that passes wins; pitch 120 tries 15, 17.1, 20, 24, 30, 40, 60 in that
    // order. Candidates below pmin are skipped. On success pcorr becomes the candidate's
    // correlation.
    pitch = FracPitch(sig, pcorr, pitch, 0, pmin, pmax, lmin);
    float thresh = pdouble * (*pcorr);
    for (int mult = kNumMult; mult >= 2; --mult) {
        float temp = pitch / static_cast<float>(mult);
        if (temp >= pmin) {
            float corr;
            temp = FracPitch(sig, &corr, temp, 0, pmin, pmax, lmin);
            DoubleVerify(sig, &corr, temp, pmin, pmax, lmin);
            if (corr > thresh) {
                pitch = FracPitch(sig, pcorr, temp, 0, pmin, pmax, lmin);
                break;
            }
        }
    }
    return pitch;
}

// Ratio of RMS to mean absolute value, sqrt(n·Σv²)/Σ|v|. It is 1 for constant magnitude and rises
// with isolated pulses: one nonzero sample among n gives sqrt(n). A near-zero sum gives 0.
float Peakiness(const float* v, int n) {
    float sumAbs = 0.0f;
    for (int i = 0; i < n; ++i) sumAbs = static_cast<float>(sumAbs + std::fabs(static_cast<double>(v[i])));
    if (sumAbs > 0.01)
        return static_cast<float>(std::sqrt(static_cast<double>(static_cast<float>(n) * MagSq(v, n))) / sumAbs);
    return 0.0f;
}

float GainAnalysis(const float* sig, float pitch, int minLength, int maxLength) {
    // The window is the smallest multiple of pitch that reaches minLength, rounded, and halved if
    // it exceeds maxLength. Example: pitch 50 and minLength 120 give 150. With minLength 0 the
    // window is just the rounded pitch. The gain in dB has 0.01 added before the log.
    float flength = pitch;
    while (flength < minLength) flength += pitch;
    int length = static_cast<int>(flength + 0.5);
    if (length > maxLength) length = length / 2;
    float gain = static_cast<float>(
        10.0 * std::log10(0.01 + MagSq(&sig[-(length / 2)], length) / static_cast<float>(length)));
    if (gain < kMinGain) gain = static_cast<float>(kMinGain);
    return gain;
}

float Median3(const float* v) {
    float s[3] = {v[0], v[1], v[2]};
    for (int i = 1; i < 3; ++i) {
        float t = s[i];
        int j = i - 1;
        while (j >= 0 && s[j] > t) {
            s[j + 1] = s[j];
            --j;
        }
        s[j + 1] = t;
    }
    return s[1];
}

void Envelope(float* io, float prevIn, int n) {
    // The caller must place the two previous outputs at io[-2] and io[-1]. prevIn is the input
    // sample before io[0], so the first difference spans the call boundary. Each output is the
    // rise in rectified input plus a two-pole recursion on earlier outputs.
    float prevAbs = static_cast<float>(std::fabs(static_cast<double>(prevIn)));
    for (int i = 0; i < n; ++i) {
        float currAbs = static_cast<float>(std::fabs(static_cast<double>(io[i])));
        io[i] = static_cast<float>(currAbs - prevAbs + kMelpEnvelopeC2 * io[i - 2] + kMelpEnvelopeC1 * io[i - 1]);
        prevAbs = currAbs;
    }
}

// Fourier magnitudes of the first harmonics of the windowed residual,
// normalised to unit RMS; the rest stay 1.
void FindHarmonics(const float* input, float* fsmag, float pitch, int numHarm, int length) {
    float fsbuf[2 * kFftLength];
    Zero(fsbuf, 2 * kFftLength);
    // Real samples go to the even slots of the interleaved complex buffer, and the rest stays
    // zero-padded. Each power value is written at index i only after bins 2i and 2i+1 at or above
    // it have been read.
    for (int i = 0; i < length; ++i) fsbuf[2 * i] = input[i];
    Fft(fsbuf, kFftLength, -1);
    for (int i = 0; i < kFftLength; ++i)
        fsbuf[i] = fsbuf[2 * i] * fsbuf[2 * i] + fsbuf[2 * i + 1] * fsbuf[2 * i + 1];
    // The peak for harmonic k is sought across iwidth bins, starting half a width below the
    // expected bin (k+1)·kFftLength/pitch. The harmonic count is capped at pitch/4; pitch 40
    // allows 10.
    int iwidth = static_cast<int>(kFftLength / pitch);
    if (iwidth < 2) iwidth = 2;
    int i2 = iwidth / 2;
    float avg = 0.0f;
    if (numHarm > 0.25 * pitch) numHarm = static_cast<int>(0.25 * pitch);
    for (int k = 0; k < numHarm; ++k) {
        int i = static_cast<int>(static_cast<float>((k + 1) * kFftLength) / pitch + 0.5 - i2);
        int best = 0;
        for (int m = 1; m < iwidth; ++m)
            if (fsbuf[i + m] > fsbuf[i + best]) best = m;
        int j = i + best;
        fsmag[k] = static_cast<float>(std::sqrt(static_cast<double>(fsbuf[j])));
        avg += fsbuf[j];
    }
    // Scaling by sqrt(numHarm / Σpower) gives the found magnitudes a mean square of 1. Entries
    // past numHarm keep the caller's values.
    float temp = static_cast<float>(numHarm / (avg + 0.0001));
    temp = static_cast<float>(std::sqrt(static_cast<double>(temp)));
    Scale(fsmag, temp, numHarm);
}

// Bits of a value, most significant first, into codeword positions.
void Hamming(const int* data, int* parity, const int* matrix, int rows) {
    // Parity bit r is the XOR of the data bits selected by row r of the matrix; only the first
    // `rows` parity bits are produced.
    for (int r = 0; r < rows; ++r) {
        int p = 0;
        for (int c = 0; c < 4; ++c) p ^= matrix[r * 4 + c] & data[c];
        parity[r] = p;
    }
}

void PackCode(int code, int* bits, int& pos, int count) {
    // Least significant bit first, appended at pos, which advances by count.
    for (int i = 0; i < count; ++i) bits[pos++] = (code >> i) & 1;
}

}  // namespace

MelpAnalysis::MelpAnalysis() { Init(); }

// Clears every filter memory and buffer and restarts the pitch memory at the default. sync_ 0
// makes the first frame send sync bit 1.
void MelpAnalysis::Init() {
    Zero(speech_, kInBeg + kFrame);
    Zero(sigbuf_, kMelpResidualLength);
    Zero(pitchBuf_, kMelpResidualLength);
    Zero(bandBuf_, kMelpResidualLength);
    Zero(dcDelay_, kDcOrd);
    Zero(lowpassDelay_, kLpfOrd);
    Zero(residLowpassDelay_, kLpfOrd);
    for (int j = 0; j < kNumBands; ++j) {
        Zero(bandDelay_[j], kBpfOrd);
        Zero(envDelay_[j], kEnvOrd);
        envPrev_[j] = 0.0f;
    }
    Fill(fpitch_, kDefaultPitch, 2);
    pitchAvg_ = kDefaultPitch;
    Fill(goodPitch_, kDefaultPitch, 3);
    prevGain_ = 0.0f;
    sync_ = 0;
    warnings_.clear();
}

void MelpAnalysis::Warn(const char* text) {
    // A null text is ignored, and the list stops growing at 100 entries.
    if (text && warnings_.size() < 100) warnings_.emplace_back(text);
}

float MelpAnalysis::AveragePitch(float pitch, float pcorr) {
    // A reliable pitch enters the three-entry history and the oldest is dropped; otherwise every
    // entry decays 5% toward the default. Example: history 50, 60, 70 with a weak frame becomes
    // 50, 59.5, 69, median 59.5.
    if (pcorr > kVMin) {
        for (int i = 2; i >= 1; --i) goodPitch_[i] = goodPitch_[i - 1];
        goodPitch_[0] = pitch;
    } else {
        for (int i = 0; i < 3; ++i)
            goodPitch_[i] = static_cast<float>(kPDecayF * goodPitch_[i] + (1.0 - kPDecayF) * kDefaultPitch);
    }
    pitchAvg_ = Median3(goodPitch_);
    return pitchAvg_;
}

void MelpAnalysis::BandVoicing(const float* speech, float* bpvc, float* pitch) {
    constexpr int beg = kBpfOrd;
    float* sig = bandBuf_;
    float pcorr, temp;

    // The band filters' state is saved after the first kFrame samples rather than at the end of
    // the kPitchFr window. The next frame's window, starting one frame later, therefore resumes
    // from that point. The pole stage followed by the in-place zero stage forms each band-pass.
    Copy(&sig[beg - kBpfOrd], bandDelay_[0], kBpfOrd);
    PoleFilter(&speech[-kPitchMax], &kMelpBandpassDen[0], &sig[beg], kBpfOrd, kPitchFr);
    Copy(bandDelay_[0], &sig[beg + kFrame - kBpfOrd], kBpfOrd);
    ZeroFilter(&sig[beg], &kMelpBandpassNum[0], &sig[beg], kBpfOrd, kPitchFr);

    *pitch = FracPitch(&sig[beg + kPitchMax], &bpvc[0], fpitch_[0], 5, kPitchMin, kPitchMax, kMinLength);
    // Runs for j = 1 only: this frame's integer pitch (fpitch_[1]) competes with the previous one
    // (fpitch_[0]), and the better correlation sets band 0's strength and the sub-pitch.
    for (int j = 1; j < 2; ++j) {
        temp = FracPitch(&sig[beg + kPitchMax], &pcorr, fpitch_[j], 5, kPitchMin, kPitchMax, kMinLength);
        if (pcorr > bpvc[0]) {
            *pitch = temp;
            bpvc[0] = pcorr;
        }
    }

    for (int j = 1; j < kNumBands; ++j) {
        Copy(&sig[beg - kBpfOrd], bandDelay_[j], kBpfOrd);
        PoleFilter(&speech[-kPitchMax], &kMelpBandpassDen[j * 7], &sig[beg], kBpfOrd, kPitchFr);
        Copy(bandDelay_[j], &sig[beg + kFrame - kBpfOrd], kBpfOrd);
        ZeroFilter(&sig[beg], &kMelpBandpassNum[j * 7], &sig[beg], kBpfOrd, kPitchFr);

        FracPitch(&sig[beg + kPitchMax], &bpvc[j], *pitch, 0, kPitchMin, kPitchMax, kMinLength);

        // Keeps the band input at the frame boundary so the next call's first rectified difference
        // has its predecessor; envDelay_ plays the same role for the envelope recursion.
        temp = envPrev_[j];
        envPrev_[j] = sig[beg + kFrame - 1];
        Copy(&sig[beg - kEnvOrd], envDelay_[j], kEnvOrd);
        Envelope(&sig[beg], temp, kPitchFr);
        Copy(envDelay_[j], &sig[beg + kFrame - kEnvOrd], kEnvOrd);

        FracPitch(&sig[beg + kPitchMax], &pcorr, *pitch, 0, kPitchMin, kPitchMax, kMinLength);
        // Envelope correlation is lowered by 0.1 before it may replace the band's own correlation.
        pcorr = static_cast<float>(pcorr - 0.1);
        if (pcorr > bpvc[j]) bpvc[j] = pcorr;
    }
}

float MelpAnalysis::PitchAnalysis(const float* speech, const float* resid, float pitchEst, float* pcorr2) {
    float* sig = pitchBuf_;
    float pcorr, temp, temp2, pitch;
    // The residual is low-passed with its own saved state and searched within ±5 of the band-pass
    // pitch.
    Copy(&sig[kLpfOrd], &resid[-kPitchMax], kPitchFr);
    Copy(sig, residLowpassDelay_, kLpfOrd);
    PoleFilter(&sig[kLpfOrd], kMelpLowpassDen, &sig[kLpfOrd], kLpfOrd, kPitchFr);
    Copy(residLowpassDelay_, &sig[kFrame], kLpfOrd);
    ZeroFilter(&sig[kLpfOrd], kMelpLowpassNum, &sig[kLpfOrd], kLpfOrd, kPitchFr);

    const float* centre = &sig[kLpfOrd + kPitchFr / 2];
    temp = FracPitch(centre, &pcorr, pitchEst, 5, kPitchMin, kPitchMax, kMinLength);
    // Below 0.6 the speech itself replaces the filtered residual in the buffer and is tried at the
    // estimate without a search. Below kUvMax it falls back to the average pitch; otherwise
    // DoubleCheck runs, with looser thresholds for pitches above kLongPitch.
    if (pcorr < 0.6) {
        Copy(&sig[kLpfOrd], &speech[-kPitchMax], kPitchFr);
        temp = FracPitch(centre, &pcorr, pitchEst, 0, kPitchMin, kPitchMax, kMinLength);
        if (pcorr < kUvMax) {
            pitch = pitchAvg_;
        } else {
            temp2 = static_cast<float>(temp > kLongPitch ? kPDouble4 : kPDouble3);
            pitch = DoubleCheck(centre, &pcorr, temp, temp2, kPitchMin, kPitchMax, kMinLength);
        }
    } else {
        temp2 = static_cast<float>(temp > kLongPitch ? kPDouble2 : kPDouble1);
        pitch = DoubleCheck(centre, &pcorr, temp, temp2, kPitchMin, kPitchMax, kMinLength);
    }
    if (pcorr < kUvMax) pitch = pitchAvg_;
    *pcorr2 = pcorr;
    return pitch;
}

void MelpAnalysis::Analyze(const float* frame, const MelpFeatures& features, MelpAnalysisResult& result,
                           MelpChannelFrame& channel, float* residual) {
    MelpParams& par = result.quantized;
    par = MelpParams();
    float subPitch, temp, pcorr;
    float r[kLpcOrder + 1], refc[kLpcOrder + 1], lpc[kLpcOrder + 1];

    // DC removal into the newest part of the speech buffer.
    {
        // The DC filter's state is saved at the frame end, and its output fills the newest frame
        // of speech_ at kInBeg.
        float buf[kFrame + kDcOrd];
        Copy(buf, dcDelay_, kDcOrd);
        PoleFilter(frame, kMelpDcDen, &buf[kDcOrd], kDcOrd, kFrame);
        Copy(dcDelay_, &buf[kFrame], kDcOrd);
        ZeroFilter(&buf[kDcOrd], kMelpDcNum, &speech_[kInBeg], kDcOrd, kFrame);
    }

    // Low-pass speech and integer pitch at the frame end.
    Copy(&sigbuf_[kLpfOrd], &speech_[kPitchBeg], kPitchFr);
    Copy(sigbuf_, lowpassDelay_, kLpfOrd);
    PoleFilter(&sigbuf_[kLpfOrd], kMelpLowpassDen, &sigbuf_[kLpfOrd], kLpfOrd, kPitchFr);
    Copy(lowpassDelay_, &sigbuf_[kFrame], kLpfOrd);
    ZeroFilter(&sigbuf_[kLpfOrd], kMelpLowpassNum, &sigbuf_[kLpfOrd], kLpfOrd, kPitchFr);
    // Integer pitch of low-passed speech over lags 2·kPitchMin .. kPitchMax; it becomes fpitch_[1]
    // and, at the end of Analyze, the previous estimate.
    fpitch_[1] = FindPitch(&sigbuf_[kLpfOrd + kPitchFr / 2], &temp, 2 * kPitchMin, kPitchMax, kPitchMax);

    BandVoicing(&speech_[kFrameEnd], par.bpvc, &subPitch);

    // Weak lowest-band voicing gives maximum jitter; otherwise none.
    par.jitter = par.bpvc[0] < kVJit ? static_cast<float>(kMaxJitter) : 0.0f;

    // LPC of the frame end.
    {
        float w[kLpcFrame];
        Window(&speech_[kFrameEnd - kLpcFrame / 2], kMelpWindow, w, kLpcFrame);
        for (int i = 0; i <= kLpcOrder; ++i) r[i] = Inner(w, &w[i], kLpcFrame - i);
        // A floor of 1 on the energy keeps the Schur recursion away from zero energy in silent
        // frames.
        if (r[0] < 1.0f) r[0] = 1.0f;
    }
    lpc[0] = 1.0f;
    Schur(r, lpc, refc, kLpcOrder);
    BandwidthExpand(lpc, lpc, static_cast<float>(kBwFact), kLpcOrder);
    Copy(result.lpc, lpc, kLpcOrder + 1);

    // Residual and its peakiness.
    ZeroFilter(&speech_[kPitchBeg], lpc, &sigbuf_[kLpfOrd], kLpcOrder, kPitchFr);
    temp = Peakiness(&sigbuf_[kLpfOrd + kPitchMax / 2], kPitchMax);
    if (temp > kPeakThresh) par.bpvc[0] = 1.0f;
    if (temp > kPeakThr2) {
        par.bpvc[1] = 1.0f;
        par.bpvc[2] = 1.0f;
    }
    // The residual is copied before the unvoiced check at the end, which may zero the caller's
    // copy.
    if (residual) Copy(residual, sigbuf_, kMelpResidualLength);

    par.pitch = PitchAnalysis(&speech_[kFrameEnd], &sigbuf_[kLpfOrd + kPitchMax], subPitch, &pcorr);
    result.pitchCorrelation = pcorr;

    for (int i = 0; i < 2; ++i) {
        const float* at = &speech_[kFrameBeg + (i + 1) * kGainFr];
        // Voiced frames measure over pitch multiples of at least kMinGainFr samples; others use
        // one fixed window of about 1.33 kGainFr. The windows are centred one and two gain frames
        // past kFrameBeg.
        if (par.bpvc[0] > kBpThresh)
            par.gain[i] = GainAnalysis(at, subPitch, kMinGainFr, 2 * kPitchMax);
        else
            par.gain[i] = GainAnalysis(at, static_cast<float>(1.33 * kGainFr - 0.5), 0, 2 * kPitchMax);
    }
    if (!features.twoGains) {
        float mean = static_cast<float>(0.5 * (par.gain[0] + par.gain[1]));
        par.gain[0] = par.gain[1] = mean;
    }

    // Frames whose second gain is at most 30 dB pass correlation 0, so they decay the pitch
    // history instead of adding to it.
    AveragePitch(par.pitch, par.gain[1] > kSilenceDb ? pcorr : 0.0f);

    if (!PredToLsf(lpc, par.lsf, kLpcOrder)) Warn("Error(lsp_roots): LSPs Not All Found");
    Warn(ClampLsf(par.lsf, static_cast<float>(kBwMin), kLpcOrder));
    // Snapshot before quantisation. Its Fourier magnitudes, band voicing and unvoiced flag are
    // patched below once band voicing has been made binary.
    result.unquantized = par;
    Copy(result.bpvcStrength, par.bpvc, kNumBands);

    if (features.quantization) {
        Quantize(par, lpc);
    } else {
        par.pitchIndex = 0;
        par.gainIndex[0] = par.gainIndex[1] = 0;
        par.jitterIndex = QuantUniform(&par.jitter, 0.0f, static_cast<float>(kMaxJitter), 2);
    }
    // Band-pass voicing to 0/1 and its index.
    {
        // Bands 1 and up form the index, most significant first, and band 0 is implied by voicing.
        // Example with four upper bands: bands 1 and 3 voiced give 1010. The lone pattern 0001 is
        // cleared to 0, unvoicing the top band.
        float* bpvc = par.bpvc;
        par.bpvcIndex = 0;
        if (bpvc[0] > kBpThresh) {
            bpvc[0] = 1.0f;
            for (int j = 1; j < kNumBands; ++j) {
                par.bpvcIndex <<= 1;
                if (bpvc[j] > kBpThresh) {
                    bpvc[j] = 1.0f;
                    par.bpvcIndex |= 1;
                } else {
                    bpvc[j] = 0.0f;
                }
            }
            if (par.bpvcIndex == 1) {
                bpvc[kNumBands - 1] = 0.0f;
                par.bpvcIndex = 0;
            }
        } else {
            for (int j = 0; j < kNumBands; ++j) bpvc[j] = 0.0f;
        }
    }
    par.unvoiced = !(par.bpvc[0] > kBpThresh);

    // Fourier magnitudes of the residual of the (quantised) LPC.
    Fill(par.fsMag, 1.0f, kNumHarm);
    // The predictor is rebuilt from par.lsf, which Quantize has replaced with codebook values when
    // quantisation is on. The magnitudes therefore come from the residual of the LPC actually
    // sent.
    if (features.fourierModeling && par.bpvc[0] > kBpThresh) {
        float a[kLpcOrder + 1];
        float lsf[kLpcOrder + 1];
        Copy(lsf, par.lsf, kLpcOrder + 1);
        a[0] = 1.0f;
        LsfToPred(lsf, a, kLpcOrder);
        float buf[kLpcOrder + kLpcFrame];
        ZeroFilter(&speech_[kFrameEnd - kLpcFrame / 2], a, &buf[kLpcOrder], kLpcOrder, kLpcFrame);
        Window(&buf[kLpcOrder], kMelpWindow, &buf[kLpcOrder], kLpcFrame);
        FindHarmonics(&buf[kLpcOrder], par.fsMag, par.pitch, kNumHarm, kLpcFrame);
    }
    Copy(result.unquantized.fsMag, par.fsMag, kNumHarm);
    Copy(result.unquantized.bpvc, par.bpvc, kNumBands);
    result.unquantized.unvoiced = par.unvoiced;
    if (features.quantization) {
        // Weighted magnitudes are compared with all 256 codebook vectors by squared error, and
        // ties keep the lower index. The weighted values are then replaced by the chosen entry.
        Window(par.fsMag, kMelpFourierWeights, par.fsMag, kNumHarm);
        float best = 0;
        int index = 0;
        for (int i = 0; i < 256; ++i) {
            const float* cb = &kMelpFourierCodebook[i * kNumHarm];
            float d = 0.0f;
            for (int k = 0; k < kNumHarm; ++k) {
                float e = par.fsMag[k] - cb[k];
                d += e * e;
            }
            if (i == 0 || d < best) {
                best = d;
                index = i;
            }
        }
        par.fsIndex = index;
        Copy(par.fsMag, &kMelpFourierCodebook[index * kNumHarm], kNumHarm);
    }
    if (residual && par.unvoiced) Zero(residual, kMelpResidualLength);

    WriteChannel(par, features.quantization, channel);

    // Shifts the buffer by one frame: its last kInBeg samples move to the front, ready for the
    // next frame's DC output at kInBeg.
    Copy(&speech_[0], &speech_[kFrame], kInBeg);
    fpitch_[0] = fpitch_[1];
}

void MelpAnalysis::Quantize(MelpParams& par, const float* lpc) {
    // LSFs: weighted multi-stage search keeping the 8 best paths.
    float weights[kLpcOrder];
    // Each LSF's weight is the value PowerAt returns at frequency lsf·π, raised to -0.3. The ninth
    // and tenth weights are further scaled by 0.64 and 0.16.
    for (int j = 0; j < kLpcOrder; ++j) {
        float w = static_cast<float>(par.lsf[j + 1] * M_PI);
        weights[j] = static_cast<float>(std::pow(static_cast<double>(PowerAt(lpc, w, kLpcOrder)), -0.3));
        if (j == 8)
            weights[j] = static_cast<float>(weights[j] * 0.64);
        else if (j == 9)
            weights[j] = static_cast<float>(weights[j] * 0.16);
    }
    // M-best search over four stages of 128, 64, 64 and 64 codewords at the given codebook
    // offsets. Each surviving path keeps its distance, its chosen indices and its cumulative
    // reconstruction.
    constexpr int kBest = 8;
    static constexpr int kLevels[4] = {128, 64, 64, 64};
    static constexpr int kOffset[4] = {0, 1280, 1920, 2560};
    const float* u = &par.lsf[1];
    struct Path {
        float d;
        int idx[4];
        float uhat[kLpcOrder];
    };
    Path cur[kBest], next[kBest];
    int nCur = 1;
    cur[0].d = 0;
    Zero(cur[0].uhat, kLpcOrder);
    for (int s = 0; s < 4; ++s) {
        int nNext = 0;
        for (int m = 0; m < nCur; ++m) {
            float uhatw[kLpcOrder];
            float sq = 0.0f;
            for (int i = 0; i < kLpcOrder; ++i) {
                float res = u[i] - cur[m].uhat[i];
                // Σw(res-cb)² expands to Σw·res² + Σcb(-2w·res + w·cb). sq and uhatw hold the
                // path-dependent parts, so each codeword costs one pass.
                uhatw[i] = static_cast<float>(-2.0 * weights[i] * res);
                sq += weights[i] * res * res;
            }
            for (int j = 0; j < kLevels[s]; ++j) {
                const float* cb = &kMelpLsfCodebook[kOffset[s] + j * kLpcOrder];
                float d = sq;
                for (int i = 0; i < kLpcOrder; ++i) d += cb[i] * (uhatw[i] + cb[i] * weights[i]);
                // next stays sorted by distance. A codeword enters if there is room or it beats
                // the worst path; worse paths shift down, and the worst falls off once the list is
                // full.
                if (nNext < kBest || d < next[nNext - 1].d) {
                    int pos = nNext < kBest ? nNext : kBest - 1;
                    while (pos > 0 && d < next[pos - 1].d) {
                        next[pos] = next[pos - 1];
                        --pos;
                    }
                    Path& p = next[pos];
                    p = cur[m];
                    p.d = d;
                    p.idx[s] = j;
                    // Copying cur[m] first keeps the earlier stages' indices; stage 0's
                    // reconstruction is the codeword itself, and later stages add to it.
                    for (int i = 0; i < kLpcOrder; ++i) p.uhat[i] = (s == 0) ? cb[i] : cur[m].uhat[i] + cb[i];
                    if (nNext < kBest) ++nNext;
                }
            }
        }
        for (int m = 0; m < nNext; ++m) cur[m] = next[m];
        nCur = nNext;
    }
    // The best path, at position 0, supplies the indices and the quantised LSFs.
    for (int s = 0; s < 4; ++s) par.lsfIndex[s] = cur[0].idx[s];
    Copy(&par.lsf[1], cur[0].uhat, kLpcOrder);
    Warn(ClampLsf(par.lsf, static_cast<float>(kBwMin), kLpcOrder));

    // Pitch on a logarithmic scale.
    par.pitch = static_cast<float>(std::log10(static_cast<double>(par.pitch)));
    par.pitchIndex = QuantUniform(&par.pitch, static_cast<float>(kPitQLo), static_cast<float>(kPitQUp), kPitQLev);
    par.pitch = static_cast<float>(std::pow(10.0, static_cast<double>(par.pitch)));

    // Gains: the second uniformly, the first relative to it and the previous one.
    float* gain = par.gain;
    par.gainIndex[1] = QuantUniform(&gain[1], static_cast<float>(kGnQLo), static_cast<float>(kGnQUp), kGnQLev);
    if (gain[0] < kGnQLo) gain[0] = static_cast<float>(kGnQLo);
    if (gain[0] > kGnQUp) gain[0] = static_cast<float>(kGnQUp);
    // Example: previous gain 40 and second gain 43 give a mean of 41.5. A first gain of 42 is
    // within 3 of it, so it is sent as code 0 and set to 41.5.
    if (std::fabs(static_cast<double>(gain[1] - prevGain_)) < kGainIntDb &&
        std::fabs(gain[0] - 0.5 * (gain[1] + prevGain_)) < 3.0) {
        par.gainIndex[0] = 0;
        gain[0] = static_cast<float>(0.5 * (gain[1] + prevGain_));
    } else {
        float lo, hi;
        if (prevGain_ < gain[1]) {
            lo = prevGain_;
            hi = gain[1];
        } else {
            lo = gain[1];
            hi = prevGain_;
        }
        // Otherwise the range between both gains is widened by 6 dB each side and clipped;
        // previous 30 and current 50 give 24..56. The +1 keeps code 0 for interpolation.
        lo = static_cast<float>(lo - 6.0);
        hi = static_cast<float>(hi + 6.0);
        if (lo < kGnQLo) lo = static_cast<float>(kGnQLo);
        if (hi > kGnQUp) hi = static_cast<float>(kGnQUp);
        par.gainIndex[0] = QuantUniform(&gain[0], lo, hi, 7) + 1;
    }
    // The quantised second gain becomes the reference for the next frame.
    prevGain_ = gain[1];

    par.jitterIndex = QuantUniform(&par.jitter, 0.0f, static_cast<float>(kMaxJitter), 2);
}

void MelpAnalysis::WriteChannel(MelpParams& par, bool packLsf, MelpChannelFrame& channel) {
    // Pitch codes are offset by one because code 0 marks an unvoiced frame before the
    // kMelpPitchEncode mapping.
    int pitchCode = par.pitchIndex + 1;
    int bpvcIndex = par.bpvcIndex;
    int jitIndex = par.jitterIndex;
    int fsIndex = par.fsIndex;
    int lsf0 = packLsf ? par.lsfIndex[0] : 0;
    // Unvoiced frames send no band voicing, jitter or Fourier index. Those fields carry Hamming
    // parity bits over the first LSF stage and the gain indices.
    if (par.unvoiced) {
        pitchCode = 0;
        int data[4], parity[4];
        // (8,4): top four bits of the first LSF stage -> band voicing bits.
        for (int c = 0; c < 4; ++c) data[c] = (lsf0 >> (6 - c)) & 1;
        Hamming(data, parity, kMelpParity84, 4);
        bpvcIndex = (parity[0] << 3) | (parity[1] << 2) | (parity[2] << 1) | parity[3];
        // (7,4): low three bits of the first LSF stage and a zero -> Fourier bits 7..5.
        for (int c = 0; c < 3; ++c) data[c] = (lsf0 >> (2 - c)) & 1;
        data[3] = 0;
        Hamming(data, parity, kMelpParity74, 3);
        fsIndex = (parity[0] << 7) | (parity[1] << 6) | (parity[2] << 5);
        // (7,4): top four bits of the second gain -> Fourier bits 4..2.
        for (int c = 0; c < 4; ++c) data[c] = (par.gainIndex[1] >> (4 - c)) & 1;
        Hamming(data, parity, kMelpParity74, 3);
        fsIndex |= (parity[0] << 4) | (parity[1] << 3) | (parity[2] << 2);
        // (7,4): bit 0 of the second gain and the first gain -> Fourier bits 1..0 and jitter.
        data[0] = par.gainIndex[1] & 1;
        for (int c = 1; c < 4; ++c) data[c] = (par.gainIndex[0] >> (3 - c)) & 1;
        Hamming(data, parity, kMelpParity74, 3);
        fsIndex |= (parity[0] << 1) | parity[1];
        jitIndex = parity[2];
    }
    pitchCode = kMelpPitchEncode[pitchCode];

    int bits[54];
    int pos = 0;
    // Fields in order: 5+1+3+7+1+4+7+6+6+6+8 = 54 bits.
    PackCode(par.gainIndex[1], bits, pos, 5);
    // The sync bit alternates every frame, starting at 1 after Init.
    sync_ = sync_ ? 0 : 1;
    PackCode(sync_, bits, pos, 1);
    PackCode(par.gainIndex[0], bits, pos, 3);
    PackCode(pitchCode, bits, pos, 7);
    PackCode(jitIndex, bits, pos, 1);
    PackCode(bpvcIndex, bits, pos, 4);
    static constexpr int kBits[4] = {7, 6, 6, 6};
    for (int s = 0; s < 4; ++s) PackCode(packLsf ? par.lsfIndex[s] : 0, bits, pos, kBits[s]);
    PackCode(fsIndex, bits, pos, 8);

    for (auto& w : channel.word) w = 0;
    // The bits are reordered by kMelpBitOrder and placed six per word, low bits first, into words
    // 0..8. The frame-start marker is then set in word 0.
    for (int i = 0; i < 54; ++i)
        channel.word[i / 6] = static_cast<uint16_t>(channel.word[i / 6] | (bits[kMelpBitOrder[i]] << (i % 6)));
    channel.word[0] |= kMelpFrameStart;
}

}  // namespace melp
