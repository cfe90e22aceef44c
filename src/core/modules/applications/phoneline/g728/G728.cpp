// The G.728 encoder and decoder, following the floating-point G.728 coder
// of the ITU-T Software Tool Library (src/g728/g728float, see G728.h)
// routine by routine:
//   HybridWindow::Analyse -> g728_hybridw, Durbin::Run -> g728_durbin,
//   Codebooks -> the derived tables of g728rominit, PredictLogGain ->
//   g728_lgpred (without the limit after a frame erasure),
//   ZeroInputResponse -> g728_zirlpcf, AddZeroStateResponse and the weighted
//   ringing update of EncodeVector -> g728_synmem and g728_synmemrx,
//   WeightingFilter -> g728_wfilter, UpdateWeighting -> the weighting-filter
//   update of g728encode with g728_impres, UpdateEnergies -> g728_normsq,
//   the gain-shape search of EncodeVector -> g728_cbsearch16, EncodeVector
//   -> the vector loop of g728encode, DecodeVector -> that of g728decode
//   (without frame erasures), EndVector -> their background adaptation.
//
// The reference's notice, from its source files and the STL's LICENSE.md
// for G.728; by its own words it applies to the software "and all of its
// derivations", this code as well as the tables:
//   (c) Copyright 1990-2007 AT&T Intellectual Property.
//   All rights reserved.
//
//   NOTICE:
//   This software source code ("Software"), and all of its derivations,
//   is subject to the "ITU-T General Public License". It can be viewed
//   in the distribution disk, or in the ITU-T Recommendation G.191 on
//   "SOFTWARE TOOLS FOR SPEECH AND AUDIO CODING STANDARDS".
//
//   The availability of this "Software" does not provide any license by
//   implication, estoppel, or otherwise under any patent rights owned or
//   controlled by AT&T Inc. or others covering any use of the Software
//   herein.
#include "core/modules/applications/phoneline/g728/G728.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/modules/applications/phoneline/g728/G728Adapt.h"
#include "core/modules/applications/phoneline/g728/G728Tables.h"

namespace g728 {

namespace {

constexpr double kWhiteNoiseCorrection = 257.0 / 256.0;
constexpr double kMaxLogGain = 28.0;  // 60 dB above the floor of -32

// A coder value scaled to 16 bits, rounded half away from zero and saturated.
int16_t ToSample(double v) {
    if (v > 32767.0) return 32767;
    if (v < -32768.0) return -32768;
    return static_cast<int16_t>(v > 0.0 ? v + 0.5 : v - 0.5);
}

double GainFromLog(double logGain) { return std::pow(10.0, (logGain + kGainOffset) * 0.05); }

// Pole-zero weighting filter W(z) = A(z/0.9) / A(z/0.6) over one vector:
// in[0..4] the new input (newest first) with its past in in[5..14]; out
// holds the filter's past outputs and gets the five new ones in front.
void WeightingFilter(const double* zero, const double* pole, const double* in, double* out) {
    for (int i = 0; i < kVectorSize; ++i) {
        const double* x = in + kVectorSize - 1 - i;
        ShiftIn(out, kWeightOrder, x[0] + Dot(zero, x + 1, kWeightOrder) - Dot(pole, out, kWeightOrder));
    }
}

}  // namespace

void PushFront(std::vector<double>& history, const double* newestFirst, int n) {
    std::memmove(history.data() + n, history.data(), sizeof(double) * (history.size() - static_cast<size_t>(n)));
    std::copy(newestFirst, newestFirst + n, history.data());
}

// ---------------------------------------------------------------------------

HybridWindow::HybridWindow(int order, int block, int nonRecursive, const double* window, double decay)
    : order_(order), block_(block), nonRecursive_(nonRecursive), decay_(decay), window_(window),
      history_(static_cast<size_t>(order + block + nonRecursive), 0.0), recursive_(static_cast<size_t>(order + 1), 0.0) {}

bool HybridWindow::Analyse(double* r) {
    const int total = order_ + block_ + nonRecursive_;
    double w[kLongestWindow];
    for (int i = 0; i < total; ++i) w[i] = history_[static_cast<size_t>(i)] * window_[i];
    for (int k = 0; k <= order_; ++k) {
        double& rec = recursive_[static_cast<size_t>(k)];
        rec = decay_ * rec + Dot(w + nonRecursive_, w + nonRecursive_ + k, block_);
        r[k] = rec + Dot(w, w + k, nonRecursive_);
    }
    r[0] *= kWhiteNoiseCorrection;
    return r[order_] != 0.0;
}

bool Durbin::Run(const double* r, int to) {
    if (order == 0) error = r[0];
    for (; order < to && error > 0.0; ++order) {
        const double t = r[order + 1] + DotReversed(a, r + 1, order);
        const double rc = -t / error;
        a[order] = rc;
        if (order == 0) firstReflection = rc;
        error += rc * t;
        for (int j = 0, k = order - 1; j <= k; ++j, --k) {
            const double aj = a[j] + rc * a[k];
            a[k] += rc * a[j];
            a[j] = aj;
        }
    }
    return error > 0.0;
}

const CodebookTables& Codebooks() {
    static const CodebookTables tables = [] {
        CodebookTables t{};
        for (int j = 0; j < kShapes; ++j) {
            for (int k = 0; k < kVectorSize; ++k) t.shape[j][k] = kShapeCodebook[j][kVectorSize - 1 - k];
            t.shapeDb[j] = 10.0 * std::log10(Dot(t.shape[j], t.shape[j], kVectorSize) / kVectorSize);
        }
        for (int i = 0; i < kGains; ++i) {
            const double g = kGainCodebook[i];
            t.gainDb[i] = 10.0 * std::log10(g * g);
            t.gainTwice[i] = -(g * 2.0);
            t.gainSquared[i] = g * g;
        }
        for (int i = 0; i < 3; ++i) t.boundary[i] = (kGainCodebook[i] + kGainCodebook[i + 1]) / 2.0;
        return t;
    }();
    return tables;
}

// ---------------------------------------------------------------------------

CoderState::CoderState()
    : synthesisWindow(kSynthesisOrder, kCycleSamples, kSynthesisNonRecursive, kWindowSynthesis, 0.75),
      gainWindow(kGainOrder, kVectorsPerCycle, kGainNonRecursive, kWindowLogGain, 0.75) {
    // Until the first analysis the predicted log gain is the last one, and
    // the last three read as 0 dB.
    gainPredictor[0] = -1.0;
    const double start[3] = {-kGainOffset, -kGainOffset, -kGainOffset};
    gainWindow.Push(start, 3);
}

int CoderState::BeginVector() {
    phase = (phase + 1) % kVectorsPerCycle;
    return phase;
}

double CoderState::PredictLogGain() const {
    const double t = -Dot(gainPredictor, gainWindow.History(), kGainOrder);
    return std::clamp(t, -kGainOffset, kMaxLogGain);
}

void CoderState::ZeroInputResponse(double* mem) const {
    std::copy(synthesisWindow.History(), synthesisWindow.History() + kSynthesisOrder, mem + kVectorSize);
    for (int i = 0; i < kVectorSize; ++i) {
        const int at = kVectorSize - 1 - i;
        mem[at] = -Dot(mem + at + 1, synthesis, kSynthesisOrder);
    }
}

void CoderState::AddZeroStateResponse(const double* excitation, double* mem, double* zsr) const {
    for (int i = 0; i < kVectorSize; ++i) {
        const int at = kVectorSize - 1 - i;
        zsr[at] = excitation[at] - Dot(synthesis, zsr + at + 1, i);
        mem[at] = std::clamp(mem[at] + zsr[at], -kSampleLimit, kSampleLimit);
    }
}

void CoderState::EndVector(const double* speech, int shape, int gain, double predictedLogGain) {
    const CodebookTables& cb = Codebooks();
    const double logGain = std::max(cb.gainDb[gain] + cb.shapeDb[shape] + predictedLogGain, -kGainOffset);
    gainWindow.Push(&logGain, 1);
    synthesisWindow.Push(speech, kVectorSize);
    double r[kSynthesisOrder + 1];
    switch (phase) {
    case kSynthesisAnalysis: {
        // The decoder's postfilter takes the order-10 stage as it is; the
        // synthesis filter takes the full order two vectors later.
        nextSynthesisValid = shortTermValid = false;
        Durbin d;
        if (synthesisWindow.Analyse(r) && d.Run(r, kPostfilterOrder)) {
            shortTermValid = true;
            std::copy(d.a, d.a + kPostfilterOrder, shortTerm);
            firstReflection = d.firstReflection;
            if (d.Run(r, kSynthesisOrder)) {
                for (int i = 0; i < kSynthesisOrder; ++i) nextSynthesis[i] = d.a[i] * kBweSynthesis[i];
                nextSynthesisValid = true;
            }
        }
        break;
    }
    case kFilterSwitch:
        if (nextSynthesisValid) std::copy(std::begin(nextSynthesis), std::end(nextSynthesis), synthesis);
        break;
    case kGainUpdate: {
        Durbin d;
        if (gainWindow.Analyse(r) && d.Run(r, kGainOrder))
            for (int i = 0; i < kGainOrder; ++i) gainPredictor[i] = d.a[i] * kBweLogGain[i];
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------

struct EncoderState : CoderState {
    EncoderState() : inputWindow(kWeightOrder, kCycleSamples, kWeightNonRecursive, kWindowWeighting, 0.5) {
        impulse[kVectorSize - 1] = 1.0;
        UpdateEnergies();
    }
    void UpdateWeighting();
    void UpdateEnergies();

    HybridWindow inputWindow;  // also the weighting filter's input memory
    double weightZero[kWeightOrder] = {}, weightPole[kWeightOrder] = {};
    double impulse[kVectorSize] = {};  // of the weighted synthesis filter, first sample last
    double energy[kShapes] = {};       // of each shape through that filter
    double weightedInput[kWeightOrder] = {}, weightedSpeech[kWeightOrder] = {};
};

void EncoderState::UpdateWeighting() {
    double r[kWeightOrder + 1];
    Durbin d;
    if (inputWindow.Analyse(r) && d.Run(r, kWeightOrder)) {
        for (int i = 0; i < kWeightOrder; ++i) {
            weightPole[i] = d.a[i] * kBweWeightingPole[i];
            weightZero[i] = d.a[i] * kBweWeightingZero[i];
        }
    }
    // Impulse response of the weighted synthesis filter over one vector.
    double f[kVectorSize];
    f[kVectorSize - 1] = impulse[kVectorSize - 1] = 1.0;
    for (int i = 1; i < kVectorSize; ++i) {
        const int at = kVectorSize - 1 - i;
        f[at] = -Dot(synthesis, f + at + 1, i);
        impulse[at] = f[at] + Dot(weightZero, f + at + 1, i) - Dot(weightPole, impulse + at + 1, i);
    }
    UpdateEnergies();
}

void EncoderState::UpdateEnergies() {
    const CodebookTables& cb = Codebooks();
    for (int j = 0; j < kShapes; ++j) {
        double e = 0.0;
        for (int k = 0; k < kVectorSize; ++k) {
            const double c = DotReversed(cb.shape[j] + k, impulse + k, kVectorSize - k);
            e += c * c;
        }
        energy[j] = e;
    }
}

Encoder::Encoder() : s_(std::make_unique<EncoderState>()) {}
Encoder::~Encoder() = default;

uint16_t Encoder::EncodeVector(const int16_t samples[kVectorSize]) {
    EncoderState& s = *s_;
    const CodebookTables& cb = Codebooks();
    const int phase = s.BeginVector();
    double x[kVectorSize];
    for (int k = 0; k < kVectorSize; ++k) x[kVectorSize - 1 - k] = samples[k] * kInputScale;
    s.inputWindow.Push(x, kVectorSize);
    const double logGain = s.PredictLogGain();
    const double gain = GainFromLog(logGain);

    // Target: the weighted input less the weighted ringing of the synthesis
    // filter, normalised by the predicted gain.
    double mem[kSynthesisOrder + kVectorSize];
    s.ZeroInputResponse(mem);
    WeightingFilter(s.weightZero, s.weightPole, mem, s.weightedSpeech);
    WeightingFilter(s.weightZero, s.weightPole, s.inputWindow.History(), s.weightedInput);
    const double norm = 1.0 / gain;
    double target[kVectorSize];
    for (int k = 0; k < kVectorSize; ++k) target[k] = norm * (s.weightedInput[k] - s.weightedSpeech[k]);

    // Gain-shape search on the backward-filtered target.
    double back[kVectorSize];
    for (int j = 0; j < kVectorSize; ++j) back[j] = Dot(s.impulse + kVectorSize - 1 - j, target, j + 1);
    double best = 1e30;
    int bestShape = 0, bestGain = 0;
    for (int j = 0; j < kShapes; ++j) {
        const double cor = Dot(back, cb.shape[j], kVectorSize);
        const double ratio = std::fabs(cor / s.energy[j]);
        int g = 0;
        while (g < 3 && !(ratio < cb.boundary[g])) ++g;
        if (cor <= 0.0) g += 4;  // no correlation: the negative gains
        const double d = cb.gainTwice[g] * cor + cb.gainSquared[g] * s.energy[j];
        if (d < best) {
            best = d;
            bestShape = j;
            bestGain = g;
        }
    }

    double excitation[kVectorSize], zsr[kVectorSize], weighted[kVectorSize];
    const double scale = gain * kGainCodebook[bestGain];
    for (int k = 0; k < kVectorSize; ++k) excitation[k] = scale * cb.shape[bestShape][k];
    s.AddZeroStateResponse(excitation, mem, zsr);
    // The weighted ringing memory takes the weighted zero-state response.
    for (int i = 0; i < kVectorSize; ++i) {
        const int at = kVectorSize - 1 - i;
        weighted[at] = zsr[at] + Dot(s.weightZero, zsr + at + 1, i) - Dot(s.weightPole, weighted + at + 1, i);
        s.weightedSpeech[at] += weighted[at];
    }
    s.EndVector(mem, bestShape, bestGain, logGain);
    if (phase == kFilterSwitch) s.UpdateWeighting();
    return static_cast<uint16_t>((bestShape << 3) | bestGain);
}

// ---------------------------------------------------------------------------

Decoder::Decoder(bool postfilter) : s_(std::make_unique<CoderState>()) {
    if (postfilter) pf_ = std::make_unique<PostfilterState>();
}
Decoder::~Decoder() = default;

void Decoder::DecodeVector(uint16_t codeword, int16_t samples[kVectorSize]) {
    CoderState& s = *s_;
    const CodebookTables& cb = Codebooks();
    const int phase = s.BeginVector();
    const int shape = (codeword >> 3) & (kShapes - 1), gainIndex = codeword & (kGains - 1);
    double mem[kSynthesisOrder + kVectorSize];
    s.ZeroInputResponse(mem);
    const double logGain = s.PredictLogGain();
    const double scale = GainFromLog(logGain) * kGainCodebook[gainIndex];
    double excitation[kVectorSize], zsr[kVectorSize];
    for (int k = 0; k < kVectorSize; ++k) excitation[k] = scale * cb.shape[shape][k];
    s.AddZeroStateResponse(excitation, mem, zsr);
    double out[kVectorSize];
    if (pf_)
        pf_->Run(mem, phase, out);
    else
        std::copy(mem, mem + kVectorSize, out);
    for (int k = 0; k < kVectorSize; ++k) samples[k] = ToSample(out[kVectorSize - 1 - k] * kOutputScale);
    s.EndVector(mem, shape, gainIndex, logGain);
    if (pf_ && phase == kSynthesisAnalysis && s.shortTermValid) pf_->NewShortTerm(s.shortTerm, s.firstReflection);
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
