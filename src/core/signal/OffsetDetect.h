// Finding the synchronisation offset of a derived signal against its parent
// by cross-correlation.
//
// Both signals are compared at the derived signal's rate, on their left
// channels as 16-bit values (the parent resampled). For every offset D of
// the searched range the two signals are laid over each other with the
// derived signal D samples later, and all of the stretch where both have
// samples is measured: the sum of products over that overlap, divided by the
// square root of the product of the two overlapping parts' energies
// (normalised cross-correlation of the whole overlap, -1 .. 1). The offset
// where the signals agree best wins. Because each offset is weighed by the
// energies of exactly the samples it compares, neither a loud stretch of one
// signal nor an offset that compares fewer samples wins for that alone.
// The sums come from FFTs over blocks, the energies from running sums.
//
// A signal that is the parent delayed by D samples gives D: the offset is
// positive when the derived signal lags behind its parent. Of scores equal
// but for rounding, the offset nearest 0 wins (of two equally near, the
// positive one).
//
// A derived signal longer than kLongestMeasured frames is measured over
// that many frames only: the stretch of it (among those that meet the
// parent at some offset) that carries the most energy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class Wav;

// The value DetectSyncOffset returns after an error box.
constexpr int kOffsetDetectFailed = 32767;

// The most frames of the derived signal measured: 2^24, 17.5 minutes at
// 16 kHz. The cost grows with the frames measured (about 6 ms a minute at
// 16 kHz), and a parent at another rate is resampled over the frames
// measured only; longer signals are measured over their most active stretch
// of this length, which keeps an hour at any rate well under a second.
constexpr int64_t kLongestMeasured = int64_t{1} << 24;

enum class OffsetDetectError { None, NoParent, SignalTooShort, ParentTooShort, Memory, Silent };

struct OffsetDetection {
    OffsetDetectError error = OffsetDetectError::None;
    int offset = 0;
};

// The box text of an error ("Error accessing parent", "Signal too short",
// "Parent Signal too short", "Memory error", "The signal is silent where the
// offset is measured"); empty for None.
const char* OffsetDetectMessage(OffsetDetectError error);

// Searches offsets minOffset .. maxOffset (given in either order) of child
// against parent (null: NoParent). The child needs maxOffset + 40 ms of
// frames (with a negative maxOffset, 40 ms), the parent the searched range
// plus 40 ms and 10 frames at its own rate, so that every offset compares at
// least 40 ms. When at no offset both overlapping parts carry signal (one of
// them is all zeros), no offset can be told: Silent.
OffsetDetection FindSyncOffset(const Wav* child, const Wav* parent, int minOffset, int maxOffset);

// FindSyncOffset measuring at most `longest` frames of the child (at least 1).
OffsetDetection FindSyncOffsetWithin(const Wav* child, const Wav* parent, int minOffset, int maxOffset,
                                     int64_t longest);

// As FindSyncOffset, but an error shows its box (warning, caption
// "Wavelore") and gives kOffsetDetectFailed.
int DetectSyncOffset(const Wav* child, const Wav* parent, int minOffset, int maxOffset);

// ---- the parts of the search ----

// Frames [from, to) of one channel of 16-bit samples: samples[0] is frame
// `from`. A signal has no frames outside.
struct SampleSpan {
    const int16_t* samples = nullptr;
    int64_t from = 0, to = 0;
    int64_t At(int64_t frame) const { return samples[frame - from]; }
};

// For offsets D = minOffset .. maxOffset (index D - minOffset): the sum of
// parent(j) * child(j + D) over every j where both have a frame. Computed by
// FFTs over blocks of the child, with the products of the spectra summed
// before one inverse transform.
std::vector<double> OverlapSums(SampleSpan child, SampleSpan parent, int minOffset, int maxOffset);

// For the same offsets: the energies (sums of squares) of the child's and of
// the parent's frames that overlap, by running sums.
struct OverlapEnergies {
    std::vector<int64_t> child, parent;
};
OverlapEnergies OverlapEnergiesOf(SampleSpan child, SampleSpan parent, int minOffset, int maxOffset);

// The offset with the largest sums / sqrt(child energy * parent energy),
// leaving out offsets where either energy is 0; of scores within 1e-9 of
// each other the one nearest 0 (of two equally near, the positive one). None
// when every offset is left out.
std::optional<int> BestNormalisedOffset(const std::vector<double>& sums, const OverlapEnergies& energies,
                                        int minOffset);

// The stretch of at most `longest` frames (at least 1) of x within
// [from, to) to measure: all of it when it is no longer, else the stretch of
// `longest` frames, starting a whole number of 4096-frame blocks after
// `from`, with the most energy (the first of equals).
SampleSpan MostActiveStretch(SampleSpan x, int64_t from, int64_t to, int64_t longest);

// Frames [from, to) of the parent's left channel at `rate`, 16-bit, as
// resampling the whole parent (Wav::Resample) gives them, made from the
// stretch of the parent around them only; the span ends early where the
// resampled parent does. Null when memory runs out or a rate is not
// positive.
std::unique_ptr<Wav> ParentStretchAtRate(const Wav& parent, int rate, int64_t from, int64_t to, SampleSpan& span);
