#include "core/modules/applications/phoneline/g728/G728.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/modules/applications/phoneline/g728/G728Adapt.h"
#include "core/modules/applications/phoneline/g728/G728Tables.h"

namespace g728 {

namespace {

constexpr double kInputScale = 0.125;   // 16-bit full scale -> the coder's ±4096
constexpr double kOutputScale = 8.0;

int16_t ToSample(double v) {
    v = std::clamp(v, -kSampleLimit, kSampleLimit) * kOutputScale;
    return static_cast<int16_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

}  // namespace

// ---------------------------------------------------------------------------
// Hybrid window: recursive (exponential) part plus a non-recursive part over
// the newest samples; `win` lists the window newest sample first.

HybridWindow::HybridWindow(int order, int block, int nonRecursive, const double* win, double atten)
    : order_(order), block_(block), total_(order + block + nonRecursive), atten_(atten),
      win_(static_cast<size_t>(total_)), buf_(static_cast<size_t>(total_), 0.0),
      ws_(static_cast<size_t>(total_), 0.0), recursive_(static_cast<size_t>(order + 1), 0.0) {
    for (int n = 0; n < total_; ++n) win_[static_cast<size_t>(n)] = win[total_ - 1 - n];
}

void HybridWindow::Update(const double* block, double* r) {
    std::memmove(buf_.data(), buf_.data() + block_, sizeof(double) * static_cast<size_t>(total_ - block_));
    std::memcpy(buf_.data() + (total_ - block_), block, sizeof(double) * static_cast<size_t>(block_));
    for (int n = 0; n < total_; ++n) ws_[static_cast<size_t>(n)] = buf_[static_cast<size_t>(n)] * win_[static_cast<size_t>(n)];
    const int n1 = order_ + block_;
    for (int k = 0; k <= order_; ++k) {
        double tmp = 0.0;
        for (int n = order_; n < n1; ++n) tmp += ws_[static_cast<size_t>(n)] * ws_[static_cast<size_t>(n - k)];
        recursive_[static_cast<size_t>(k)] = atten_ * recursive_[static_cast<size_t>(k)] + tmp;
    }
    for (int k = 0; k <= order_; ++k) {
        double sum = recursive_[static_cast<size_t>(k)];
        for (int n = n1; n < total_; ++n) sum += ws_[static_cast<size_t>(n)] * ws_[static_cast<size_t>(n - k)];
        r[k] = sum;
    }
}

bool Levinson(const double* r, int m, double* a, double* a10, double* k1) {
    if (!(r[0] > 0.0) || r[m] == 0.0) return false;
    double t[51];
    t[0] = 1.0;
    double rc = -r[1] / r[0];
    t[1] = rc;
    double alpha = r[0] + r[1] * rc;
    if (k1) *k1 = rc;
    if (!(alpha > 0.0)) return false;
    for (int i = 2; i <= m; ++i) {
        double sum = 0.0;
        for (int j = 1; j < i; ++j) sum += r[i - j] * t[j];
        sum += r[i];
        rc = -sum / alpha;
        alpha += sum * rc;
        if (!(alpha > 0.0)) return false;
        for (int j = 1; j <= i / 2; ++j) {
            const double lo = t[j] + rc * t[i - j];
            t[i - j] += rc * t[j];
            t[j] = lo;
        }
        t[i] = rc;
        if (a10 && i == 10) std::copy(t, t + 11, a10);
    }
    std::copy(t, t + m + 1, a);
    return true;
}

// ---------------------------------------------------------------------------

CoderState::CoderState()
    : synWindow(kSynthesisOrder, kFrame, 35, kWindowSynthesis, 0.75),
      gainWindow(kGainOrder, kVectorsPerFrame, 20, kWindowLogGain, 0.75),
      weightWindow(kWeightOrder, kFrame, 30, kWindowWeighting, 0.5) {
    std::fill(std::begin(delta), std::end(delta), -kGainOffset);
    // Until the first analysis the predicted log gain is the last one.
    gainPred[1] = -1.0;
}

void CoderState::BeginVector() {
    const int phase = static_cast<int>(vector % kVectorsPerFrame);
    if (phase == timing.synthesisPhase) UpdateSynthesis();
    if (phase == timing.gainPhase) UpdateGainPredictor();
    if (weighting && phase == timing.weightingPhase) UpdateWeighting();
    // Predicted log gain, limited to 0..60 dB.
    double pred = 0.0;
    for (int i = 0; i < kGainOrder; ++i) pred -= gainPred[i + 1] * delta[i];
    const double logGain = std::clamp(pred + kGainOffset, 0.0, 60.0);
    sigma = std::pow(10.0, logGain / 20.0);
}

// The block of history that ends `lag` vectors before the current one.
template <size_t N>
static void TakeBlock(const double (&ring)[kHistoryVectors][N], int64_t endVector, double* out) {
    for (int v = 0; v < kVectorsPerFrame; ++v) {
        const int64_t idx = endVector - (kVectorsPerFrame - 1) + v;
        for (size_t k = 0; k < N; ++k)
            out[static_cast<size_t>(v) * N + k] = idx < 0 ? 0.0 : ring[idx % kHistoryVectors][k];
    }
}

void CoderState::UpdateSynthesis() {
    double block[kFrame], r[kSynthesisOrder + 1];
    TakeBlock(sqHistory, vector - 1 - timing.synthesisLag, block);
    synWindow.Update(block, r);
    r[0] *= kWhiteNoiseCorrection;
    double a[kSynthesisOrder + 1], a10[kWeightOrder + 1], k1 = 0.0;
    std::fill(std::begin(a10), std::end(a10), 0.0);
    a10[0] = 1.0;
    if (!Levinson(r, kSynthesisOrder, a, a10, &k1)) return;
    for (int i = 1; i <= kSynthesisOrder; ++i) synthesis[i] = a[i] * kBweSynthesis[i - 1];
    std::copy(std::begin(a10), std::end(a10), shortTerm);
    firstReflection = k1;
    ++synthesisUpdates;
}

void CoderState::UpdateGainPredictor() {
    double block[kVectorsPerFrame], r[kGainOrder + 1];
    for (int v = 0; v < kVectorsPerFrame; ++v) block[v] = delta[kVectorsPerFrame - 1 - v];
    gainWindow.Update(block, r);
    r[0] *= kWhiteNoiseCorrection;
    double a[kGainOrder + 1];
    if (!Levinson(r, kGainOrder, a, nullptr, nullptr)) return;
    for (int i = 1; i <= kGainOrder; ++i) gainPred[i] = a[i] * kBweLogGain[i - 1];
}

void CoderState::UpdateWeighting() {
    double block[kFrame], r[kWeightOrder + 1];
    TakeBlock(inHistory, vector - 1 - timing.weightingLag, block);
    weightWindow.Update(block, r);
    r[0] *= kWhiteNoiseCorrection;
    double a[kWeightOrder + 1];
    if (!Levinson(r, kWeightOrder, a, nullptr, nullptr)) return;
    for (int i = 1; i <= kWeightOrder; ++i) {
        weightZero[i] = a[i] * kBweWeightingZero[i - 1];
        weightPole[i] = a[i] * kBweWeightingPole[i - 1];
    }
}

void CoderState::EndVector(int shape, int gain, double* sq) {
    const double g = sigma * kGainCodebook[gain];
    double e[kVectorSize], energy = 0.0;
    for (int k = 0; k < kVectorSize; ++k) {
        e[k] = g * kShapeCodebook[shape][k];
        energy += e[k] * e[k];
    }
    // Synthesis filter 1/A(z); past[0] is the newest output. Within the
    // vector the filter runs on unlimited values; the finished vector is
    // limited to the output range and kept so in the filter memory.
    for (int k = 0; k < kVectorSize; ++k) {
        double v = e[k];
        for (int i = 1; i <= kSynthesisOrder; ++i) v -= synthesis[i] * past[i - 1];
        std::memmove(past + 1, past, sizeof(double) * (kSynthesisOrder - 1));
        past[0] = v;
    }
    for (int k = 0; k < kVectorSize; ++k) {
        sq[k] = std::clamp(past[kVectorSize - 1 - k], -kSampleLimit, kSampleLimit);
        past[kVectorSize - 1 - k] = sq[k];
    }
    energy /= kVectorSize;
    if (energy < 1.0) energy = 1.0;
    std::memmove(delta + 1, delta, sizeof(double) * (kGainOrder - 1));
    delta[0] = 10.0 * std::log10(energy) - kGainOffset;
    const size_t slot = static_cast<size_t>(vector % kHistoryVectors);
    std::copy(sq, sq + kVectorSize, sqHistory[slot]);
    ++vector;
}

// ---------------------------------------------------------------------------

Encoder::Encoder() : s_(std::make_unique<CoderState>()) { s_->weighting = true; }
Encoder::~Encoder() = default;

uint16_t Encoder::EncodeVector(const int16_t samples[kVectorSize]) {
    CoderState& s = *s_;
    const int64_t vecBefore = s.vector;
    // Filters may change at this vector: remember the coefficients to see it.
    double synBefore[kSynthesisOrder + 1], wzBefore[kWeightOrder + 1], wpBefore[kWeightOrder + 1];
    std::copy(std::begin(s.synthesis), std::end(s.synthesis), synBefore);
    std::copy(std::begin(s.weightZero), std::end(s.weightZero), wzBefore);
    std::copy(std::begin(s.weightPole), std::end(s.weightPole), wpBefore);
    s.BeginVector();
    if (vecBefore == 0 || !std::equal(std::begin(synBefore), std::end(synBefore), s.synthesis) ||
        !std::equal(std::begin(wzBefore), std::end(wzBefore), s.weightZero) ||
        !std::equal(std::begin(wpBefore), std::end(wpBefore), s.weightPole))
        s.UpdateCodebookResponse();

    double x[kVectorSize];
    for (int k = 0; k < kVectorSize; ++k) x[k] = samples[k] * kInputScale;
    // Perceptually weighted input.
    double v[kVectorSize];
    for (int k = 0; k < kVectorSize; ++k) {
        double acc = x[k];
        for (int i = 1; i <= kWeightOrder; ++i) acc += s.weightZero[i] * s.inPast[i - 1] - s.weightPole[i] * s.inWeighted[i - 1];
        std::memmove(s.inPast + 1, s.inPast, sizeof(double) * (kWeightOrder - 1));
        s.inPast[0] = x[k];
        std::memmove(s.inWeighted + 1, s.inWeighted, sizeof(double) * (kWeightOrder - 1));
        s.inWeighted[0] = acc;
        v[k] = acc;
    }
    // Zero-input response of the weighted synthesis filter.
    double synMem[kSynthesisOrder], wOut[kWeightOrder];
    std::copy(std::begin(s.past), std::end(s.past), synMem);
    std::copy(std::begin(s.ringWeighted), std::end(s.ringWeighted), wOut);
    double target[kVectorSize];
    for (int k = 0; k < kVectorSize; ++k) {
        double y = 0.0;
        for (int i = 1; i <= kSynthesisOrder; ++i) y -= s.synthesis[i] * synMem[i - 1];
        double acc = y;
        for (int i = 1; i <= kWeightOrder; ++i) acc += s.weightZero[i] * synMem[i - 1] - s.weightPole[i] * wOut[i - 1];
        std::memmove(synMem + 1, synMem, sizeof(double) * (kSynthesisOrder - 1));
        synMem[0] = y;
        std::memmove(wOut + 1, wOut, sizeof(double) * (kWeightOrder - 1));
        wOut[0] = acc;
        target[k] = (v[k] - acc) / s.sigma;
    }
    // Backward-filtered target, then the gain-shape search.
    double p[kVectorSize];
    for (int k = 0; k < kVectorSize; ++k) {
        double acc = 0.0;
        for (int n = k; n < kVectorSize; ++n) acc += s.impulse[n - k] * target[n];
        p[k] = acc;
    }
    double best = 0.0;
    int bestShape = 0, bestGain = 0;
    bool first = true;
    for (int j = 0; j < 128; ++j) {
        double cor = 0.0;
        for (int k = 0; k < kVectorSize; ++k) cor += kShapeCodebook[j][k] * p[k];
        const double energy = s.shapeEnergy[j];
        int sign = 0;
        if (cor <= 0.0) {  // no correlation: the negative gains
            sign = 4;
            cor = -cor;
        }
        int mag = 0;
        if (cor > kGainBoundaries[0] * energy) mag = 1;
        if (cor > kGainBoundaries[1] * energy) mag = 2;
        if (cor > kGainBoundaries[2] * energy) mag = 3;
        const double g = kGainCodebook[mag];
        const double d = -2.0 * g * cor + g * g * energy;
        if (first || d < best) {
            first = false;
            best = d;
            bestShape = j;
            bestGain = mag + sign;
        }
    }
    // Input history for the weighting filter's analysis.
    std::copy(x, x + kVectorSize, s.inHistory[static_cast<size_t>(s.vector % kHistoryVectors)]);
    double sq[kVectorSize];
    s.EndVector(bestShape, bestGain, sq);
    // Weighting-filter memory of the ringing path (past[] now holds the new outputs).
    for (int k = 0; k < kVectorSize; ++k) {
        const int age = kVectorSize - 1 - k;  // sq[k] sits at past[age]
        double acc = s.past[age];
        for (int i = 1; i <= kWeightOrder; ++i) acc += s.weightZero[i] * s.past[age + i] - s.weightPole[i] * s.ringWeighted[i - 1];
        std::memmove(s.ringWeighted + 1, s.ringWeighted, sizeof(double) * (kWeightOrder - 1));
        s.ringWeighted[0] = acc;
    }
    return static_cast<uint16_t>((bestShape << 3) | bestGain);
}

void CoderState::UpdateCodebookResponse() {
    double f[kVectorSize];
    for (int k = 0; k < kVectorSize; ++k) {
        double v = k == 0 ? 1.0 : 0.0;
        for (int i = 1; i <= k; ++i) v -= synthesis[i] * f[k - i];
        f[k] = v;
    }
    for (int k = 0; k < kVectorSize; ++k) {
        double v = f[k];
        for (int i = 1; i <= k; ++i) v += weightZero[i] * f[k - i] - weightPole[i] * impulse[k - i];
        impulse[k] = v;
    }
    for (int j = 0; j < 128; ++j) {
        double e = 0.0;
        for (int k = 0; k < kVectorSize; ++k) {
            double c = 0.0;
            for (int i = 0; i <= k; ++i) c += impulse[k - i] * kShapeCodebook[j][i];
            e += c * c;
        }
        shapeEnergy[j] = e;
    }
}

// ---------------------------------------------------------------------------

Decoder::Decoder(bool postfilter) : s_(std::make_unique<CoderState>()) {
    if (postfilter) pf_ = std::make_unique<PostfilterState>();
}
Decoder::~Decoder() = default;

void Decoder::DecodeVector(uint16_t codeword, int16_t samples[kVectorSize]) {
    CoderState& s = *s_;
    const bool synthesisChange = static_cast<int>(s.vector % kVectorsPerFrame) == s.timing.synthesisPhase;
    s.BeginVector();
    double sq[kVectorSize];
    s.EndVector((codeword >> 3) & 127, codeword & 7, sq);
    if (pf_) {
        double out[kVectorSize];
        pf_->Run(s, synthesisChange, sq, out);
        for (int k = 0; k < kVectorSize; ++k) samples[k] = ToSample(out[k]);
    } else {
        for (int k = 0; k < kVectorSize; ++k) samples[k] = ToSample(sq[k]);
    }
}

std::vector<uint16_t> Encode(const int16_t* in, int64_t count) {
    std::vector<uint16_t> out;
    if (count <= 0) return out;
    out.reserve(static_cast<size_t>((count + kVectorSize - 1) / kVectorSize));
    Encoder enc;
    for (int64_t i = 0; i < count; i += kVectorSize) {
        int16_t v[kVectorSize] = {0, 0, 0, 0, 0};
        std::copy(in + i, in + std::min<int64_t>(count, i + kVectorSize), v);
        out.push_back(enc.EncodeVector(v));
    }
    return out;
}

std::vector<int16_t> Decode(const uint16_t* codewords, int64_t n, bool postfilter) {
    std::vector<int16_t> out(static_cast<size_t>(std::max<int64_t>(n, 0)) * kVectorSize);
    Decoder dec(postfilter);
    for (int64_t i = 0; i < n; ++i) dec.DecodeVector(codewords[i], out.data() + i * kVectorSize);
    return out;
}

}  // namespace g728
