// Finding the synchronisation offset of a derived signal against its parent
// by cross-correlation.
//
// A 40 ms excerpt of the derived signal (at its own rate, left channel,
// 16-bit) is correlated against a stretch of the parent (resampled to the
// derived signal's rate, left channel, 16-bit) at every lag of the searched
// range. The offset is positive when the derived signal lags behind its
// parent: a signal that is the parent delayed by D samples gives D.
//
// The peak is searched the way a 16-bit correlation with a scale factor
// would find it: each lag sum is scaled down by 2^sf (rounded to nearest,
// halves to even) and saturated to 16 bits; sf starts at 16 and grows by one
// (up to 31) while the largest scaled value is above 29999; the first lag
// holding the largest scaled value wins. The sums themselves are computed
// once; only the scaling is repeated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Wav;

// The value DetectSyncOffset returns after an error box.
constexpr int kOffsetDetectFailed = 32767;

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
// frames (with a negative maxOffset, 40 ms), the parent the searched stretch
// plus 10 frames at its own rate. When the child's excerpt or the parent's
// stretch is all zeros every lag correlates alike and no offset can be told:
// Silent.
OffsetDetection FindSyncOffset(const Wav* child, const Wav* parent, int minOffset, int maxOffset);

// As FindSyncOffset, but an error shows its box (warning, caption
// "Wavelore") and gives kOffsetDetectFailed.
int DetectSyncOffset(const Wav* child, const Wav* parent, int minOffset, int maxOffset);

// ---- the lag search, on 16-bit excerpts ----

// sums[n] = sum over k < na of a[k] * b[k + n] for n = 0 .. lags - 1; a b
// index at or beyond nb counts as 0.
std::vector<int64_t> CrossCorrelationSums(const int16_t* a, size_t na, const int16_t* b, size_t nb, size_t lags);

// A lag sum scaled down by 2^scaleFactor (nearest, halves to even) and
// saturated to -32768 .. 32767.
int16_t ScaleLagSum(int64_t sum, int scaleFactor);

// The index of the peak as described above; 0 for no sums.
size_t PeakLagIndex(const std::vector<int64_t>& sums);
