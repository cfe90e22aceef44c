#include "core/render/WindowPlacement.h"

#include <algorithm>

namespace window_placement {

namespace {

int KeepInside(int start, int length, int available) {
    return std::clamp(start, 0, std::max(available - length, 0));
}

}  // namespace

Box KeepInside(Box box, int areaWidth, int areaHeight) {
    box.left = KeepInside(box.left, box.width, areaWidth);
    box.top = KeepInside(box.top, box.height, areaHeight);
    return box;
}

}  // namespace window_placement
