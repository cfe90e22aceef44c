// Where a new child window goes in the workspace: inside the part that can be
// seen, where it fits, and for a window that opens on its own (a source
// signal) the next free place of a cascade from the workspace's corner.
#pragma once

#include <vector>

namespace window_placement {

struct Box {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Box&) const = default;
};

// The box moved, in each direction by as little as it takes, to lie within a
// workspace of areaWidth x areaHeight pixels whose corner is (0, 0). In a
// direction in which it is larger than the workspace it starts at 0. Its
// size never changes.
Box KeepInside(Box box, int areaWidth, int areaHeight);

// The box made no larger than the workspace (but not smaller than
// minWidth x minHeight, the least size the window can take), then kept inside
// it as KeepInside does. A workspace without width or height (not laid out
// yet) changes nothing of the size.
Box FitInside(Box box, int areaWidth, int areaHeight, int minWidth = 0, int minHeight = 0);

// The place of a window of the box's size in a cascade from the workspace's
// corner: places k = 0, 1, ... lie at (k * step, k * step), as many as keep
// the window inside the workspace (at least the first). The first place at
// which no window of `taken` has its top-left corner is chosen; when all are
// taken, the cascade starts again from the corner, going on after as many
// places as windows are taken. The box is fitted into the workspace first
// (FitInside).
Box Cascade(Box box, const std::vector<Box>& taken, int step, int areaWidth, int areaHeight, int minWidth = 0,
            int minHeight = 0);

}  // namespace window_placement
