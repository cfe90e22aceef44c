#include "core/render/WindowPlacement.h"

#include <algorithm>

namespace window_placement {

namespace {

int KeepInside(int start, int length, int available) {
    return std::clamp(start, 0, std::max(available - length, 0));
}

// The length made no larger than what is available, nor smaller than least.
int FitLength(int length, int available, int least) {
    if (available <= 0) return length;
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

Box Cascade(Box box, const std::vector<Box>& taken, int step, int areaWidth, int areaHeight, int minWidth,
            int minHeight, int maxPlaces) {
    step = std::max(step, 1);
    int places = 1;
    while (places < maxPlaces && places * step + minWidth <= areaWidth && places * step + minHeight <= areaHeight)
        ++places;
    auto isTaken = [&](int k) {
        return std::any_of(taken.begin(), taken.end(),
                           [&](const Box& t) { return t.left == k * step && t.top == k * step; });
    };
    int k = 0;
    while (k < places && isTaken(k)) ++k;
    if (k == places) k = static_cast<int>(taken.size() % static_cast<size_t>(places));
    box.left = k * step;
    box.top = k * step;
    box.width = FitLength(box.width, areaWidth - box.left, minWidth);
    box.height = FitLength(box.height, areaHeight - box.top, minHeight);
    return KeepInside(box, areaWidth, areaHeight);
}

}  // namespace window_placement
