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
// minWidth x minHeight), then kept inside the workspace, so that in a narrow
// workspace it moves back left and the places go on straight down. There are
// as many places (at most maxPlaces, at least one) as leave a window of the
// least height inside the workspace.
//
// `visible` holds the windows that show in the workspace; each has a title
// bar captionHeight pixels high across its top (the step is no smaller, so
// that the title bars of neighbouring places lie apart). The first place at
// which the new window's title bar lies over none of theirs is chosen. When
// there is none, the place whose title bar lies over the fewest of theirs is,
// the earliest on a tie: once every place of the cascade is taken, the
// cascade so starts again from the corner. A workspace without width or
// height (not laid out yet) gives the corner and changes nothing of the size.
Box Cascade(Box box, const std::vector<Box>& visible, int step, int captionHeight, int areaWidth, int areaHeight,
            int minWidth = 0, int minHeight = 0, int maxPlaces = 10);

// Whether the title bars, captionHeight pixels high across the top of each
// box, share any pixel.
bool CaptionsMeet(const Box& a, const Box& b, int captionHeight);

}  // namespace window_placement
