// Perceptual evaluation of speech quality after ITU-T P.862: the raw score
// (-0.5 .. 4.5) of a degraded speech signal against its reference, with the
// narrow-band listening model, at 8000 or 16000 Hz.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pesq {

struct PesqScore {
    bool ok = false;
    double raw = 0.0;   // the P.862 raw score when ok
    std::string error;  // why there is no score otherwise
};

// One utterance of the time alignment. Blocks count from the start of the
// signal as laid out for the alignment (75 blocks of zeros before the first
// sample); delays are in samples, positive when the degraded signal is late.
struct Utterance {
    long searchStart = 0, searchEnd = 0;  // blocks of the reference searched for it
    long start = 0, end = 0;              // blocks of the reference it covers
    long delayEstimate = 0;               // envelope delay in samples
    long delay = 0;                       // fine delay in samples (degraded index - reference index)
    double confidence = 0;
};

// A break point of an utterance (block) with both parts' envelope and fine
// delays and confidences.
struct SplitPoint {
    long point = 0;
    long estimate1 = 0, delay1 = 0, estimate2 = 0, delay2 = 0;
    double confidence1 = 0, confidence2 = 0;
};

// One utterance tried for a split: its bounds, the bounds of its speech, and
// the best break point found (taken only when both parts are more confident
// than the whole).
struct SplitTrial {
    long index = 0;  // position of the utterance in the list at the time
    long start = 0, speechStart = 0, speechEnd = 0, end = 0;
    long delayEstimate = 0;
    double confidence = 0;
    bool found = false;  // a break point qualified; best is set only then
    SplitPoint best;
    // The lengths of the envelope cross-correlations of every break point's
    // two parts, in the order they were computed, and the first values of
    // the frames' window that the longest of them replaced (empty when none
    // reached the window).
    std::vector<long> envelopeLengths;
    std::vector<double> windowHead;
};

// A run of badly matching frames [firstFrame, lastFrame] and the further
// delay (samples) at which it was assessed again.
struct BadInterval {
    long firstFrame = 0, lastFrame = 0;
    long delay = 0;
};

// A pair of frames of the fine time alignment: where the reference and the
// degraded frame start (samples, lead-in included), 0.99 of the largest
// absolute cross-correlation of the windowed frames (a sum of products) and
// the lags whose correlation exceeds it. Index i is the lag i, or i - n from
// n/2 on (n: the frame length).
struct FineFrame {
    long refStart = 0, degStart = 0;
    double level = 0;
    std::vector<int> lags;
    double refEnergy = 0, degEnergy = 0;  // sums of squares of the windowed frames
    // The split search (its number in the record's splitTrials) whose own
    // window weighted the frames, or -1 for the Hann window; how many of that
    // window's first values the envelope correlations replaced, and the sums
    // of squares of the frames' samples there.
    long splitSearch = -1;
    int headValues = 0;
    double refHeadEnergy = 0, degHeadEnergy = 0;
};

// A histogram of the fine time alignment: of a located utterance, or in the
// split search of the part before (first) or after (second) a break point.
struct FineHistogram {
    enum Kind { kUtterance, kSplitFirst, kSplitSecond };
    Kind kind = kUtterance;
    long utterance = 0;             // the located utterance's number (kUtterance)
    long start = 0, end = 0;        // split: blocks of the utterance tried
    long breakIndex = 0;            // split: the break point's number in the trial
    long breakPoint = 0;            // split: its block
    long estimate = 0;              // the envelope delay that placed the frames
    long firstRef = 0, firstDeg = 0;  // the first frame's starts
    long frames = 0;                // frames analysed
    double weight = 0;              // the sum of all votes' weights
    long lag = 0;                   // the winning lag
    double confidence = 0;
};

// What the engine computed on the way, step by step, for a caller who wants
// to follow it. Frames count from the first frame after the lead-in.
struct PesqRecord {
    long crudeDelay = 0;                                 // whole-signal envelope delay, samples
    std::vector<double> referenceActivity, degradedActivity;  // voice activity per block (0: no speech)
    std::vector<Utterance> located;     // each utterance's search window and delays, before its bounds are set
    std::vector<Utterance> utterances;  // with bounds, before splitting
    std::vector<SplitTrial> splitTrials;
    std::vector<Utterance> finalUtterances;  // after splitting
    std::vector<FineFrame> fineFrames;          // every pair of frames analysed, each once per window
    std::vector<FineHistogram> fineHistograms;  // in the order they were made
    long startFrame = 0, stopFrame = 0;
    std::vector<char> silent;                            // per frame 0 .. stopFrame
    std::vector<double> symmetricFirst, asymmetricFirst;  // disturbances before the bad intervals are realigned
    bool anyBadFrame = false;
    std::vector<double> symmetric, asymmetric;  // final: realigned, divided by the loudness weight, capped
    std::vector<double> timeWeight;
    std::vector<BadInterval> badIntervals;
    double symmetricIndicator = 0, asymmetricIndicator = 0;
    double raw = 0;
};

// reference and degraded hold mono samples on the 16-bit scale (-32768 ..
// 32767) at sampleRate (8000 or 16000). They may differ in length; both must
// hold at least a quarter of a second.
// record, when given, gets the values of every step.
PesqScore ComputePesq(const float* reference, size_t referenceCount, const float* degraded, size_t degradedCount,
                      int sampleRate, PesqRecord* record = nullptr);

}  // namespace pesq
