// MELP synthesis: channel frame decoding with error correction, noise
// attenuation of the gains, and the pitch-synchronous mixed-excitation
// synthesis (pulse and noise mixing, adaptive spectral enhancement, LPC
// synthesis, gain scaling and pulse dispersion).
#include <cmath>
#include <stdexcept>

#include "core/modules/compression/melp/MelpCoder.h"
#include "core/modules/compression/melp/MelpDsp.h"
#include "core/modules/compression/melp/MelpTables.h"

namespace melp {

using namespace dsp;

namespace {

// kBegin reuses the dispersion order because 64 is the longest delay history copied in front of a
// period.
constexpr int kMixOrd = 32;
constexpr int kDispOrd = 64;
constexpr int kTiltOrd = 1;
constexpr int kBegin = kDispOrd;  // history in front of the period buffers
constexpr int kDftMax = 160;
constexpr int kScaleOver = 10;
constexpr int kPDel = 10;
constexpr double kSynGain = 1000.0;
constexpr double kBwMin = 0.0125;
// The jitter varies a period's length by up to ±25% of the pitch.
constexpr double kMaxJitter = 0.25;
constexpr float kUvPitch = 50.0f;
constexpr double kUpConst = 0.0337435;
constexpr double kDownConst = -0.135418;
constexpr double kNFact = 3.0;
constexpr double kMaxNsAtt = 6.0;
constexpr double kMaxNsSup = 20.0;
constexpr double kMinNoise = 10.0;
constexpr double kMaxNoise = 80.0;
// Pitch is dequantised in log10 and then raised to a power of 10, so periods lie between about 20
// and 160 samples.
constexpr double kPitQLo = 1.30103;
constexpr double kPitQUp = 2.20412;
// The second gain is dequantised over 10–77 dB in 32 levels.
constexpr double kGnQLo = 10.0;
constexpr double kGnQUp = 77.0;

// This tracks a noise floor. It rises by at most `up` per call, falls by at most |down|, and
// otherwise follows the gain, always staying within [lo, hi]. For example, noise 20 and gain 30
// give 20.0337.
void NoiseEstimate(float gain, float* noise, float up, float down, float lo, float hi) {
    if (gain > *noise + up)
        *noise = *noise + up;
    else if (gain < *noise + down)
        *noise = *noise + down;
    else
        *noise = gain;
    if (*noise < lo) *noise = lo;
    if (*noise > hi) *noise = hi;
}

void NoiseSuppress(float* gain, float noise, float maxNoise, float maxAtten, float nfact) {
    if (noise > maxNoise) noise = maxNoise;
    // The level is measured against the noise, with noise capped at maxNoise. For level 3 dB,
    // suppress = -10 log10(1 - 10^-0.3) ≈ 3.02 dB. A level of 0.001 or less takes maxAtten, which
    // also avoids the log of a non-positive value.
    float level = *gain - (noise + nfact);
    float suppress;
    if (level > 0.001) {
        suppress = static_cast<float>(-10.0 * std::log10(1.0 - std::pow(10.0, -0.1 * level)));
        if (suppress > maxAtten) suppress = maxAtten;
    } else {
        suppress = maxAtten;
    }
    *gain -= suppress;
}

// This maps x linearly from [xmin, xmax] onto [ymin, ymax] and holds the end values outside that
// range.
float LinearBounded(float x, float xmin, float xmax, float ymin, float ymax) {
    if (x <= xmin) return ymin;
    if (x >= xmax) return ymax;
    return ymin + (x - xmin) * (ymax - ymin) / (xmax - xmin);
}

// Inverse DFT of a real, even spectrum of `length` points (magnitudes
// real[0 .. length/2]) into one period.
void InverseDft(float* real, float* signal, int length) {
    // The cosine table holds at most kDftMax points, so larger lengths throw instead of
    // overrunning it.
    if (length > kDftMax) throw std::length_error("MELP synthesis: inverse DFT size too large");
    float c[kDftMax];
    int length2 = length / 2 + 1;
    float w = static_cast<float>(6.28318530717958647692 / length);
    for (int i = 0; i < length; ++i) c[i] = static_cast<float>(std::cos(static_cast<double>(w * static_cast<float>(i))));
    // DC is scaled by 1/N and the interior bins by 2/N, since each stands for a symmetric pair.
    real[0] = static_cast<float>(real[0] * (1.0 / length));
    int i;
    for (i = 1; i < length2 - 1; ++i) real[i] = static_cast<float>(real[i] * (2.0 / length));
    // After the loop, i = length2 - 1. For length 10, length2 is 6 and i is 5, and 5 × 2 == 10
    // marks the Nyquist bin, which is scaled by 1/N.
    if (i * 2 == length)
        real[i] = static_cast<float>(real[i] * (1.0 / length));
    else
        real[i] = static_cast<float>(real[i] * (2.0 / length));
    for (i = 0; i < length; ++i) {
        signal[i] = real[0];
        int kInc = i;
        // k steps by i modulo length, so c[k] gives cos(w·i·j) without calling cos in the inner
        // loop.
        int k = kInc;
        for (int j = 1; j < length2; ++j) {
            signal[i] += real[j] * c[k];
            k += kInc;
            if (k >= length) k -= length;
        }
    }
}

void ScaleAdjust(float* speech, float gain, float* prevScale, int length, int over) {
    // The target is gain divided by the RMS plus 0.01, and the 0.01 keeps silence from dividing by
    // zero.
    float scale = static_cast<float>(
        gain / (std::sqrt(static_cast<double>(MagSq(speech, length) / static_cast<float>(length))) + 0.01));
    // The first over-1 samples ramp from the previous scale to the new one. With over = 10, sample
    // 0 gets (scale + 9·prevScale)/10.
    for (int i = 1; i < over; ++i)
        speech[i - 1] = static_cast<float>(speech[i - 1] *
                                           ((scale * static_cast<float>(i) + *prevScale * static_cast<float>(over - i)) *
                                            (1.0 / over)));
    Scale(&speech[over - 1], scale, length - over + 1);
    *prevScale = scale;
}

// Syndrome decoding of one Hamming word (data bits most significant first,
// then parity bits); returns false when uncorrectable.
bool HammingCorrect(int* word, const int* matrix, const int* syndromes, int rows) {
    int syndrome = 0;
    // Each parity row contributes one syndrome bit, most significant first. The syndrome is the
    // received parity bit XOR the parity recomputed from the four data bits.
    for (int r = 0; r < rows; ++r) {
        int p = word[4 + r];
        for (int c = 0; c < 4; ++c) p ^= matrix[r * 4 + c] & word[c];
        syndrome = (syndrome << 1) | p;
    }
    int pos = syndromes[syndrome];
    if (pos == -2) return false;
    // A position of -2 marks an uncorrectable word. Any other negative entry leaves the word as it
    // is.
    if (pos >= 0) word[pos] ^= 1;
    return true;
}

}  // namespace

MelpSynthesis::MelpSynthesis() { Init(); }

void MelpSynthesis::Init() {
    prev_ = MelpParams();
    // The state starts as an unvoiced frame with evenly spaced LSFs at i/(kLpcOrder+1) and flat
    // Fourier magnitudes.
    prev_.pitch = kUvPitch;
    prev_.lsf[0] = 0.0f;
    for (int i = 1; i <= kLpcOrder; ++i)
        prev_.lsf[i] = static_cast<float>(prev_.lsf[i - 1] + 1.0 / (kLpcOrder + 1));
    Fill(prev_.fsMag, 1.0f, kNumHarm);
    Zero(sigsave_, sizeof(sigsave_) / sizeof(float));
    synBegin_ = 0;
    noiseGain_ = static_cast<float>(kMinNoise);
    firstCall_ = true;
    prevTilt_ = 0.0f;
    prevScale_ = 0.0f;
    prevGainDec_ = 0.0f;
    Zero(prevPcof_, kMixOrd + 1);
    Zero(prevNcof_, kMixOrd + 1);
    // The noise mixing filter starts as a unit impulse at its centre tap, while the pulse filter
    // starts at zero.
    prevNcof_[kMixOrd / 2] = 1.0f;
    Zero(pulseDelay_, kMixOrd);
    Zero(noiseDelay_, kMixOrd);
    Zero(lpcDelay_, kLpcOrder);
    Zero(aseDelay_, kLpcOrder);
    Zero(tiltDelay_, kTiltOrd);
    Zero(dispDelay_, kDispOrd);
    // Default state of the C library generator (seed 1).
    uint32_t r[34];
    int32_t word = 1;
    r[0] = 1;
    for (int i = 1; i < 31; ++i) {
        // Schrage's split computes 16807·word mod 2147483647 without overflowing 32 bits.
        int32_t hi = word / 127773;
        int32_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0) word += 2147483647;
        r[i] = static_cast<uint32_t>(word);
    }
    for (int i = 31; i < 34; ++i) r[i] = r[i - 31];
    for (int i = 0; i < 34; ++i) randRing_[i] = r[i];
    randCount_ = 34;
    // The first 310 outputs are discarded, so the sequence starts where the seeded generator's
    // would.
    for (int i = 0; i < 310; ++i) Random();
    warnings_.clear();
}

// This is an additive lagged recurrence, r[n] = r[n-31] + r[n-3] mod 2^32, kept in a 34-slot ring.
// Shifting out the low bit gives 0..2147483647.
float MelpSynthesis::Random() {
    uint64_t n = randCount_++;
    uint32_t v = randRing_[(n - 31) % 34] + randRing_[(n - 3) % 34];
    randRing_[n % 34] = v;
    return static_cast<float>(static_cast<int32_t>(v >> 1));
}

bool MelpSynthesis::ReadChannel(const MelpChannelFrame& channel, MelpParams& par) {
    int bits[54];
    bool erase = false;
    // The 54 bits come 6 per word from 9 words and are placed by kMelpBitOrder. An erasure flag on
    // any word marks the whole frame erased.
    for (int i = 0; i < 54; ++i) {
        uint16_t w = channel.word[i / 6];
        if (w & kMelpErasure) erase = true;
        bits[kMelpBitOrder[i]] = (w >> (i % 6)) & 1;
    }
    int pos = 0;
    auto take = [&](int count) {
        int v = 0;
        // Fields are read least significant bit first, in the order the lines below take them.
        for (int i = 0; i < count; ++i) v |= bits[pos++] << i;
        return v;
    };
    par = MelpParams();
    par.gainIndex[1] = take(5);
    take(1);  // sync
    par.gainIndex[0] = take(3);
    int pitchCode = take(7);
    par.jitterIndex = take(1);
    par.bpvcIndex = take(4);
    static constexpr int kBits[4] = {7, 6, 6, 6};
    for (int s = 0; s < 4; ++s) par.lsfIndex[s] = take(kBits[s]);
    par.fsIndex = take(8);

    // Error protection of unvoiced frames.
    int level = kMelpPitchDecode[pitchCode];
    // The pitch code decodes to a level: 0 means unvoiced, 1 forces an erasure, and any other
    // level gives pitch index level - 2.
    if (level == 1) erase = true;
    par.unvoiced = level == 0;
    // Unvoiced frames reuse the voicing, Fourier and jitter bits as parity. A failed (8,4) check
    // on the top LSF bits erases the frame, but failures of the three (7,4) codes are ignored.
    if (par.unvoiced) {
        int w[8];
        for (int c = 0; c < 4; ++c) w[c] = (par.lsfIndex[0] >> (6 - c)) & 1;
        for (int r = 0; r < 4; ++r) w[4 + r] = (par.bpvcIndex >> (3 - r)) & 1;
        if (!HammingCorrect(w, kMelpParity84, kMelpSyndrome84, 4)) erase = true;
        int lsf0 = (w[0] << 6) | (w[1] << 5) | (w[2] << 4) | (w[3] << 3);

        for (int c = 0; c < 3; ++c) w[c] = (par.lsfIndex[0] >> (2 - c)) & 1;
        w[3] = 0;
        for (int r = 0; r < 3; ++r) w[4 + r] = (par.fsIndex >> (7 - r)) & 1;
        HammingCorrect(w, kMelpParity74, kMelpSyndrome74, 3);
        lsf0 |= (w[0] << 2) | (w[1] << 1) | w[2];
        par.lsfIndex[0] = lsf0;

        for (int c = 0; c < 4; ++c) w[c] = (par.gainIndex[1] >> (4 - c)) & 1;
        for (int r = 0; r < 3; ++r) w[4 + r] = (par.fsIndex >> (4 - r)) & 1;
        HammingCorrect(w, kMelpParity74, kMelpSyndrome74, 3);
        int g2 = (w[0] << 4) | (w[1] << 3) | (w[2] << 2) | (w[3] << 1);

        w[0] = par.gainIndex[1] & 1;
        for (int c = 1; c < 4; ++c) w[c] = (par.gainIndex[0] >> (3 - c)) & 1;
        w[4] = (par.fsIndex >> 1) & 1;
        w[5] = par.fsIndex & 1;
        w[6] = par.jitterIndex;
        HammingCorrect(w, kMelpParity74, kMelpSyndrome74, 3);
        par.gainIndex[1] = g2 | w[0];
        par.gainIndex[0] = (w[1] << 2) | (w[2] << 1) | w[3];

        // The fields that carried parity are then reset to fixed unvoiced values.
        par.bpvcIndex = 0;
        par.jitterIndex = 1;
    }
    par.pitchIndex = level - 2;

    if (erase) {
        // An erased frame repeats the previous parameters with a flat gain, and prevGainDec_ is
        // not updated.
        MelpParams repeat = prev_;
        repeat.gain[0] = repeat.gain[1];
        par = repeat;
        return true;
    }

    // LSFs: sum of the four stages.
    static constexpr int kOffset[4] = {0, 1280, 1920, 2560};
    par.lsf[0] = 0.0f;
    for (int i = 0; i < kLpcOrder; ++i) par.lsf[i + 1] = kMelpLsfCodebook[par.lsfIndex[0] * kLpcOrder + i];
    for (int s = 1; s < 4; ++s)
        for (int i = 0; i < kLpcOrder; ++i)
            par.lsf[i + 1] += kMelpLsfCodebook[kOffset[s] + par.lsfIndex[s] * kLpcOrder + i];

    if (par.unvoiced) {
        par.pitch = kUvPitch;
    } else {
        par.pitch = DequantUniform(par.pitchIndex, static_cast<float>(kPitQLo), static_cast<float>(kPitQUp), 99);
        par.pitch = static_cast<float>(std::pow(10.0, static_cast<double>(par.pitch)));
    }

    float* gain = par.gain;
    gain[1] = DequantUniform(par.gainIndex[1], static_cast<float>(kGnQLo), static_cast<float>(kGnQUp), 32);
    // Index 0 means the midpoint of the previous and current second gains. Other indices pick one
    // of 7 levels over the span of both gains widened by 6 dB and clamped to 10–77.
    if (par.gainIndex[0] == 0) {
        gain[0] = static_cast<float>(0.5 * (gain[1] + prevGainDec_));
    } else {
        float lo, hi;
        if (prevGainDec_ < gain[1]) {
            lo = prevGainDec_;
            hi = gain[1];
        } else {
            lo = gain[1];
            hi = prevGainDec_;
        }
        lo = static_cast<float>(lo - 6.0);
        hi = static_cast<float>(hi + 6.0);
        if (lo < kGnQLo) lo = static_cast<float>(kGnQLo);
        if (hi > kGnQUp) hi = static_cast<float>(kGnQUp);
        gain[0] = DequantUniform(par.gainIndex[0] - 1, lo, hi, 7);
    }
    prevGainDec_ = gain[1];

    par.jitter = par.jitterIndex == 0 ? 0.0f : static_cast<float>(kMaxJitter);

    int index = par.bpvcIndex;
    par.bpvc[0] = par.unvoiced ? 0.0f : 1.0f;
    // Band 0 follows the unvoiced decision. The other bands take the index bits from the highest
    // band down, with the highest band taking the lowest bit.
    for (int j = kNumBands - 1; j > 0; --j) {
        par.bpvc[j] = (index & 1) ? 1.0f : 0.0f;
        index >>= 1;
    }

    if (par.unvoiced)
        Fill(par.fsMag, 1.0f, kNumHarm);
    else
        Copy(par.fsMag, &kMelpFourierCodebook[par.fsIndex * kNumHarm], kNumHarm);
    return false;
}

void MelpSynthesis::Synthesize(const MelpChannelFrame& channel, const MelpFeatures& features,
                               const MelpParams* analysis, bool excitationOnly, float* out,
                               MelpSynthesisFrame* frameInfo) {
    MelpParams par;
    bool erase = ReadChannel(channel, par);
    // The inverse weights are applied only to decoded voiced frames, so flat or repeated
    // magnitudes stay as they are.
    if (!par.unvoiced && !erase) Window(par.fsMag, kMelpFourierInvWeights, par.fsMag, kNumHarm);

    // With quantisation off, the analysed pitch, gains, LSFs and magnitudes replace the decoded
    // ones. Voicing and jitter still come from the channel.
    if (!features.quantization && analysis && !erase) {
        par.pitch = analysis->pitch;
        par.gain[0] = analysis->gain[0];
        par.gain[1] = analysis->gain[1];
        Copy(par.lsf, analysis->lsf, kLpcOrder + 1);
        Copy(par.fsMag, analysis->fsMag, kNumHarm);
    }
    if (!features.fourierModeling) Fill(par.fsMag, 1.0f, kNumHarm);
    if (!features.aperiodicPulses) par.jitter = 0.0f;
    if (frameInfo) {
        frameInfo->params = par;
        frameInfo->erased = erase;
    }

    // The first call seeds the noise floor with the second gain. Erased frames skip both tracking
    // and suppression.
    if (firstCall_) {
        firstCall_ = false;
        noiseGain_ = par.gain[1];
    } else if (!erase) {
        for (int i = 0; i < 2; ++i) {
            NoiseEstimate(par.gain[i], &noiseGain_, static_cast<float>(kUpConst), static_cast<float>(kDownConst),
                          static_cast<float>(kMinNoise), static_cast<float>(kMaxNoise));
            NoiseSuppress(&par.gain[i], noiseGain_, static_cast<float>(kMaxNsSup), static_cast<float>(kMaxNsAtt),
                          static_cast<float>(kNFact));
        }
    }

    if (const char* w = ClampLsf(par.lsf, static_cast<float>(kBwMin), kLpcOrder))
        if (warnings_.size() < 100) warnings_.emplace_back(w);

    float lpc[kLpcOrder + 1];
    float k[kLpcOrder + 1];
    lpc[0] = 1.0f;
    {
        float lsf[kLpcOrder + 1];
        Copy(lsf, par.lsf, kLpcOrder + 1);
        LsfToPred(lsf, lpc, kLpcOrder);
    }
    PredToRefl(lpc, k, kLpcOrder);
    // Spectral tilt comes only from a negative first reflection coefficient.
    float currTilt = k[1] < 0.0f ? static_cast<float>(0.5 * k[1]) : 0.0f;

    if (frameInfo) {
        Copy(frameInfo->lpc, lpc, kLpcOrder + 1);
        frameInfo->noiseGain = noiseGain_;
        frameInfo->gainUsed[0] = par.gain[0];
        frameInfo->gainUsed[1] = par.gain[1];
    }

    // When the pitch falls below half the previous one and the gain jumps more than 6 dB, the
    // previous pitch is snapped to the new one so that interpolation does not sweep between them.
    if (par.pitch < 0.5 * prev_.pitch && par.gain[0] > 6.0 + prev_.gain[1]) prev_.pitch = par.pitch;

    float currPcof[kMixOrd + 1], currNcof[kMixOrd + 1];
    Zero(currPcof, kMixOrd + 1);
    Zero(currNcof, kMixOrd + 1);
    // Each band's filter goes into the pulse or the noise mixing filter according to its voicing.
    for (int i = 0; i < kNumBands; ++i) {
        if (par.bpvc[i] > 0.5)
            Add(currPcof, &kMelpMixingFilters[i * (kMixOrd + 1)], kMixOrd + 1);
        else
            Add(currNcof, &kMelpMixingFilters[i * (kMixOrd + 1)], kMixOrd + 1);
    }

    float frameOut[kFrame + kPitchMax];
    // Samples produced past the frame end by the last call's final period open this frame.
    Copy(frameOut, sigsave_, synBegin_);

    float sigbuf[kBegin + kPitchMax];
    float sig2[kBegin + kPitchMax];
    float fsReal[kPitchMax];
    float lsf[kLpcOrder + 1];
    float aseNum[kLpcOrder + 1], aseDen[kLpcOrder + 1];
    float tiltCof[kTiltOrd + 1];
    float pulseCof[kMixOrd + 1], noiseCof[kMixOrd + 1];
    tiltCof[0] = 1.0f;

    // One pitch period is produced per pass, starting at synBegin_. The last period may run past
    // kFrame, and that overflow is saved in sigsave_.
    while (synBegin_ < kFrame) {
        float ifact = static_cast<float>(synBegin_) / kFrame;
        float gain;
        // Gain moves from the previous second gain to gain[0] over the first kGainFr samples, then
        // from gain[0] to gain[1].
        if (synBegin_ >= kGainFr) {
            float f = (static_cast<float>(synBegin_) - kGainFr) / kGainFr;
            gain = static_cast<float>(f * par.gain[1] + (1.0 - f) * par.gain[0]);
        } else {
            float f = static_cast<float>(synBegin_) / kGainFr;
            gain = static_cast<float>(f * par.gain[0] + (1.0 - f) * prev_.gain[1]);
        }

        float intfact;
        float temp = par.gain[1] - prev_.gain[1];
        // On a change of more than 6 dB, LSFs, pitch and tilt follow the gain's progress instead
        // of time.
        if (std::fabs(temp) > 6) {
            intfact = (gain - prev_.gain[1]) / temp;
            if (intfact > 1.0) intfact = 1.0f;
            if (intfact < 0.0) intfact = 0.0f;
        } else {
            intfact = static_cast<float>(synBegin_) / kFrame;
        }

        Interpolate(prev_.lsf, par.lsf, lsf, intfact, kLpcOrder + 1);
        float a[kLpcOrder + 1];
        a[0] = 1.0f;
        LsfToPred(lsf, a, kLpcOrder);

        // For example, with noise 20 and gain 41, sigProb is (41 - 32)/18 = 0.5, giving
        // half-strength enhancement.
        float sigProb = LinearBounded(gain, static_cast<float>(noiseGain_ + 12.0),
                                      static_cast<float>(noiseGain_ + 30.0), 0.0f, 1.0f);
        aseNum[0] = 1.0f;
        aseDen[0] = 1.0f;
        BandwidthExpand(a, aseNum, static_cast<float>(sigProb * 0.5), kLpcOrder);
        BandwidthExpand(a, aseDen, static_cast<float>(sigProb * 0.8), kLpcOrder);
        tiltCof[1] = static_cast<float>(sigProb * (intfact * currTilt + (1.0 - intfact) * prevTilt_));

        float pitch = static_cast<float>(intfact * par.pitch + (1.0 - intfact) * prev_.pitch);
        float pulseGain = static_cast<float>(kSynGain * std::sqrt(static_cast<double>(pitch)));

        // The mixing filters move toward the new ones by the square root of the time fraction, so
        // they change early in the frame.
        temp = static_cast<float>(std::sqrt(static_cast<double>(ifact)));
        Interpolate(prevPcof_, currPcof, pulseCof, temp, kMixOrd + 1);
        Interpolate(prevNcof_, currNcof, noiseCof, temp, kMixOrd + 1);

        float jitter = static_cast<float>(ifact * par.jitter + (1.0 - ifact) * prev_.jitter);

        gain = static_cast<float>(std::pow(10.0, 0.05 * gain));

        // r is uniform in [-1, 1]. With jitter 0.25, the period length varies by up to ±25% before
        // the clamp.
        float r = static_cast<float>((1.0f * 2.0) * (Random() * (1.0 / 2147483647) - 0.5));
        int length = static_cast<int>(pitch * (1.0 - jitter * r) + 0.5);
        if (length < kPitchMin) length = kPitchMin;
        if (length > kPitchMax) length = kPitchMax;

        // DC is zero, harmonics 1..kNumHarm take the interpolated magnitudes, and the remaining
        // bins stay at 1.
        Fill(fsReal, 1.0f, length);
        fsReal[0] = 0.0f;
        Interpolate(prev_.fsMag, par.fsMag, &fsReal[1], intfact, kNumHarm);
        InverseDft(fsReal, &sigbuf[kBegin], length);

        // The period is rotated by kPDel so that its pulse peak sits 10 samples in.
        Copy(fsReal, &sigbuf[kBegin], length);
        Copy(&sigbuf[kBegin + kPDel], fsReal, length - kPDel);
        Copy(&sigbuf[kBegin], &fsReal[length - kPDel], kPDel);

        Scale(&sigbuf[kBegin], pulseGain, length);

        // For FIR filtering, the tail is saved from the unfiltered input before filtering in
        // place, because the filter reads input history. The pole filter below saves its tail
        // afterwards, since it needs output history.
        Copy(&sigbuf[kBegin - kMixOrd], pulseDelay_, kMixOrd);
        Copy(pulseDelay_, &sigbuf[kBegin + length - kMixOrd], kMixOrd);
        ZeroFilter(&sigbuf[kBegin], pulseCof, &sigbuf[kBegin], kMixOrd, length);

        // Uniform noise in ±1.732·kSynGain has an RMS of about kSynGain.
        const float amplitude = static_cast<float>(1.732 * kSynGain);
        for (int i = 0; i < length; ++i)
            sig2[kBegin + i] =
                static_cast<float>((amplitude * 2.0) * (Random() * (1.0 / 2147483647) - 0.5));

        Copy(&sig2[kBegin - kMixOrd], noiseDelay_, kMixOrd);
        Copy(noiseDelay_, &sig2[kBegin + length - kMixOrd], kMixOrd);
        ZeroFilter(&sig2[kBegin], noiseCof, &sig2[kBegin], kMixOrd, length);

        Add(&sigbuf[kBegin], &sig2[kBegin], length);

        if (features.spectralEnhancement) {
            Copy(&sigbuf[kBegin - kLpcOrder], aseDelay_, kLpcOrder);
            PoleFilter(&sigbuf[kBegin], aseDen, &sigbuf[kBegin], kLpcOrder, length);
            Copy(aseDelay_, &sigbuf[kBegin + length - kLpcOrder], kLpcOrder);
            ZeroFilter(&sigbuf[kBegin], aseNum, &sigbuf[kBegin], kLpcOrder, length);
            Copy(&sigbuf[kBegin - kTiltOrd], tiltDelay_, kTiltOrd);
            Copy(tiltDelay_, &sigbuf[kBegin + length - kTiltOrd], kTiltOrd);
            ZeroFilter(&sigbuf[kBegin], tiltCof, &sigbuf[kBegin], kTiltOrd, length);
        }

        // Excitation-only mode skips the LPC synthesis filter, leaving the mixed and enhanced
        // excitation.
        if (!excitationOnly) {
            Copy(&sigbuf[kBegin - kLpcOrder], lpcDelay_, kLpcOrder);
            PoleFilter(&sigbuf[kBegin], a, &sigbuf[kBegin], kLpcOrder, length);
            Copy(lpcDelay_, &sigbuf[kBegin + length - kLpcOrder], kLpcOrder);
        }

        // This sets the period's RMS to the interpolated gain, converted from dB to linear.
        ScaleAdjust(&sigbuf[kBegin], gain, &prevScale_, length, kScaleOver);

        if (features.pulseDispersion) {
            Copy(&sigbuf[kBegin - kDispOrd], dispDelay_, kDispOrd);
            Copy(dispDelay_, &sigbuf[kBegin + length - kDispOrd], kDispOrd);
            ZeroFilter(&sigbuf[kBegin], kMelpDispersion, &frameOut[synBegin_], kDispOrd, length);
        } else {
            Copy(&frameOut[synBegin_], &sigbuf[kBegin], length);
        }

        synBegin_ += length;
    }

    // The interpolation endpoints are updated only after all periods of the frame are done.
    Copy(prevPcof_, currPcof, kMixOrd + 1);
    Copy(prevNcof_, currNcof, kMixOrd + 1);
    prev_ = par;
    prevTilt_ = currTilt;

    Copy(out, frameOut, kFrame);
    // For example, if the periods end at 200 with kFrame 180, 20 samples are carried into the next
    // call.
    synBegin_ -= kFrame;
    Copy(sigsave_, &frameOut[kFrame], synBegin_);
}

}  // namespace melp
