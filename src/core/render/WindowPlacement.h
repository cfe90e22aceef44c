// Where a new child window goes in the workspace: inside the part that can be
// seen, where it fits.
#pragma once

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

}  // namespace window_placement
