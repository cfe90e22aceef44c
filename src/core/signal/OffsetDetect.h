// Finding the synchronisation offset of a derived signal against its parent
// by cross-correlation.
//
// A 40 ms excerpt of the derived signal (at its own rate, left channel,
// 16-bit) is correlated against a stretch of the parent (resampled to the
// derived signal's rate, left channel, 16-bit) at every lag of the searched
// range. The offset is positive when the derived signal lags behind its
// parent: a signal that is the parent delayed by D samples gives D.
//
// The excerpt is taken at sample maxOffset (0 with a negative maxOffset)
// unless that 40 ms block is silent; then the first following 40 ms block
// that carries signal is taken (a block carries signal when it holds at least
// 1/1000 of the energy of the loudest block that can be measured), and the
// parent's stretch moves with it.
//
// Each lag's sum is weighed by the energy of the parent's stretch under the
// excerpt (normalised cross-correlation: sum / sqrt(energy)), so that a loud
// stretch of the parent does not win over the matching one. Lags whose
// stretch is all zeros are left out; of scores equal but for rounding the
// lag of the offset nearest 0 wins (with two equally near, the positive one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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
// plus 10 frames at its own rate. When every block of the child that can be
// measured is all zeros, or the parent's stretch under the excerpt is, no
// offset can be told: Silent.
OffsetDetection FindSyncOffset(const Wav* child, const Wav* parent, int minOffset, int maxOffset);

// As FindSyncOffset, but an error shows its box (warning, caption
// "Wavelore") and gives kOffsetDetectFailed.
int DetectSyncOffset(const Wav* child, const Wav* parent, int minOffset, int maxOffset);

// ---- the lag search, on 16-bit excerpts ----

// sums[n] = sum over k < na of a[k] * b[k + n] for n = 0 .. lags - 1; a b
// index at or beyond nb counts as 0.
std::vector<int64_t> CrossCorrelationSums(const int16_t* a, size_t na, const int16_t* b, size_t nb, size_t lags);

// energies[n] = sum over k < na of b[k + n]^2 for n = 0 .. lags - 1 (the
// stretch of b under an excerpt of na samples at lag n), by a running sum; a
// b index at or beyond nb counts as 0.
std::vector<int64_t> StretchEnergies(const int16_t* b, size_t nb, size_t na, size_t lags);

// The lag with the largest sums[n] / sqrt(energies[n]), leaving out lags of
// zero energy; of scores equal within a relative 1e-9 the one nearest
// `preferred` (of two equally near, the lower). None when every energy is 0.
std::optional<size_t> NormalisedPeakLag(const std::vector<int64_t>& sums, const std::vector<int64_t>& energies,
                                        size_t preferred);
