/*
 * Keeps child-window boxes inside the workspace and picks cascade places for new windows.
 * FitLength first bounds a size, then the per-axis KeepInside clamp moves the box; FitInside and
 * each place tried by Cascade both end this way. Cascade tries its diagonal places in order and
 * scores each by counting, with CaptionsMeet, the visible windows whose title bars it would
 * overlap.
 */
#include "core/render/WindowPlacement.h"

#include <algorithm>

namespace window_placement {

namespace {

int KeepInside(int start, int length, int available) {
    // The upper bound never drops below 0, so a box longer than the area starts at 0. For example,
    // with 500 available and a length of 600, the start is clamped to 0.
    return std::clamp(start, 0, std::max(available - length, 0));
}

// The length made no larger than what is available, nor smaller than least.
int FitLength(int length, int available, int least) {
    // An area that has not been laid out leaves the size unchanged.
    if (available <= 0) return length;
    // The least size wins over the room available. For example, 300 available with a least of 400
    // gives 400.
    return std::max(std::min(length, available), least);
}

}  // namespace

Box KeepInside(Box box, int areaWidth, int areaHeight) {
    box.left = KeepInside(box.left, box.width, areaWidth);
    box.top = KeepInside(box.top, box.height, areaHeight);
    return box;
}

Box FitInside(Box box, int areaWidth, int areaHeight, int minWidth, int minHeight) {
    box.width = FitLength(box.width, areaWidth, minWidth);
    box.height = FitLength(box.height, areaHeight, minHeight);
    return KeepInside(box, areaWidth, areaHeight);
}

bool CaptionsMeet(const Box& a, const Box& b, int captionHeight) {
    // A caption height of at least 1 still lets boxes meet along a single row.
    const int height = std::max(captionHeight, 1);
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + height &&
           b.top < a.top + height;
}

Box Cascade(Box box, const std::vector<Box>& visible, int step, int captionHeight, int areaWidth, int areaHeight,
            int minWidth, int minHeight, int maxPlaces) {
    step = std::max({step, captionHeight, 1});
    int places = 1;
    while (places < maxPlaces && places * step + minHeight <= areaHeight) ++places;
    auto placeAt = [&](int k) {
        Box placed = box;
        placed.left = k * step;
        placed.top = k * step;
        placed.width = FitLength(box.width, areaWidth - placed.left, minWidth);
        placed.height = FitLength(box.height, areaHeight - placed.top, minHeight);
        return KeepInside(placed, areaWidth, areaHeight);
    };
    // The place whose title bar lies over the fewest others: the first free one.
    Box best = placeAt(0);
    // The starting value is above any possible count, so place 0 is always scored, and the loop
    // stops at the first place that overlaps nothing.
    size_t bestCovered = visible.size() + 1;
    for (int k = 0; k < places && bestCovered != 0; ++k) {
        const Box placed = placeAt(k);
        const auto covered = static_cast<size_t>(std::count_if(
            visible.begin(), visible.end(), [&](const Box& v) { return CaptionsMeet(placed, v, captionHeight); }));
        // The strict comparison keeps the earliest place on a tie.
        if (covered < bestCovered) {
            best = placed;
            bestCovered = covered;
        }
    }
    return best;
}

}  // namespace window_placement
