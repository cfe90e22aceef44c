// Shared pieces of the PESQ engine: the rate-dependent constants, the padded
// signal buffers and the utterance records that the time alignment fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/dsp/LargeBuffer.h"
#include "core/measures/pesq/Pesq.h"
#include "core/measures/pesq/PesqBands.h"

namespace pesq {

// Rate-dependent constants. The envelope works on blocks of `block` samples
// (4 ms), the fine alignment on frames of `alignFft` samples (64 ms) and the
// perceptual model on frames of `frameLength` samples (32 ms).
struct Config {
    int rate = 8000;
    int block = 32;
    int alignFft = 512;
    int frameLength = 256;
    const BandLayout* bands = nullptr;

    static constexpr int kSearchBlocks = 75;        // silence kept around a signal, in blocks (300 ms)
    static constexpr int kPaddingMs = 320;          // extra zeros after the trailing silence
    static constexpr int kMinUtteranceBlocks = 50;  // an utterance lasts at least 200 ms
    static constexpr int kMaxUtterances = 50;

    static Config ForRate(int rate);
    long Lead() const { return static_cast<long>(kSearchBlocks) * block; }
    long Padding() const { return static_cast<long>(kPaddingMs) * (rate / 1000); }
};

// A signal laid out as the engine expects: Lead() zeros, the samples, Lead()
// zeros (together `length` values), then Padding() zeros more.
using Samples = dsp::LargeVector<double>;
struct Padded {
    Samples x;
    long length = 0;
    long Blocks(const Config& c) const { return length / c.block; }
};

// Voice activity per block: energy where the block belongs to speech, else 0,
// and the log of the energy over the speech threshold (0 where not above).
struct Activity {
    std::vector<double> energy;
    std::vector<double> logEnergy;
};

struct Alignment {
    long crudeDelay = 0;
    std::vector<Utterance> utterances;
};

// Both signals laid out, levelled and filtered for the model (ref, deg) and
// for the time alignment (refAlign, degAlign); sampleRate 8000 or 16000.
// levelled is false when either signal has no power in the speech band.
struct Prepared {
    Config c;
    bool levelled = true;
    Padded ref, deg, refAlign, degAlign;
};
Prepared Prepare(const float* reference, size_t referenceCount, const float* degraded, size_t degradedCount,
                 int sampleRate);

// Pre-processing (PesqFilters.cpp).
// Scales both signals so that their power in the 350 .. 3250 Hz band,
// averaged over maxLength samples less the lead-ins plus the padding, is the
// same fixed level, and filters them with the handset's receive response.
// False (signals unfit for use) when either has no power in that band.
bool LevelAndHear(const Config& c, Padded& ref, Padded& deg, long maxLength);
// The input filter of the time alignment, on both signals.
void ApplyAlignmentFilter(const Config& c, Padded& a, Padded& b);
// Its second-order sections at a rate, each {b0, b1, b2, a1, a2}.
struct SectionTable {
    const float (*rows)[5];
    int count;
};
SectionTable AlignmentSections(int rate);
void RemoveDc(const Config& c, Padded& s);

// Time alignment (PesqAlign.cpp). False when the reference holds no utterance.
Activity DetectActivity(const Config& c, const Padded& s);
// record, when given, gets the alignment's steps.
bool AlignSignals(const Config& c, const Padded& ref, const Padded& deg, Alignment& out, PesqRecord* record = nullptr);

// Further delay (samples) of a degraded stretch against a reference one, from
// their envelopes: ref holds count values, deg count + 2 range values of
// which deg[range + i] lies against ref[i]; lags within +-range. corr gets
// the correlation of |ref| and |deg| at that lag, normalised by the energies
// of both stretches.
long BestEnvelopeLag(const double* ref, const double* deg, long count, long range, double* corr);

// Perceptual model and score (PesqModel.cpp); none when the reference has
// no sound above the silence level.
// record, when given, gets the model's steps.
std::optional<double> PerceptualScore(const Config& c, const Padded& ref, const Padded& deg, const Alignment& a,
                                      PesqRecord* record = nullptr);

}  // namespace pesq
