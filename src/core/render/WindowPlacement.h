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

// The place of a new window in a cascade from the workspace's corner:
// place k lies at (k * step, k * step), and the window there is made no
// larger than the room right of and below that corner (nor smaller than
// minWidth x minHeight). There are as many places (at most maxPlaces, at
// least one) as leave a window of the least size inside the workspace. The
// first place at which no window of `taken` has its top-left corner is chosen;
// when all are taken, the cascade starts again from the corner, going on after
// as many places as windows are taken. A workspace without width or height
// (not laid out yet) gives the corner and changes nothing of the size.
Box Cascade(Box box, const std::vector<Box>& taken, int step, int areaWidth, int areaHeight, int minWidth = 0,
            int minHeight = 0, int maxPlaces = 10);

}  // namespace window_placement
