#include "core/render/WindowPlacement.h"

#include <gtest/gtest.h>

using window_placement::Box;
using window_placement::KeepInside;

TEST(WindowPlacement, KeepsWindowsInsideTheWorkspaceWhereTheyFit) {
    struct Case {
        const char* name;
        Box box;
        int areaWidth, areaHeight;
        Box expected;
    };
    const Case cases[] = {
        {"inside already", {20, 30, 400, 300}, 1000, 800, {20, 30, 400, 300}},
        {"touching the corner", {600, 500, 400, 300}, 1000, 800, {600, 500, 400, 300}},
        {"beyond the right edge", {700, 30, 400, 300}, 1000, 800, {600, 30, 400, 300}},
        {"beyond the bottom", {20, 640, 400, 300}, 1000, 800, {20, 500, 400, 300}},
        {"beyond both", {900, 900, 400, 300}, 1000, 800, {600, 500, 400, 300}},
        {"before the corner", {-50, -10, 400, 300}, 1000, 800, {0, 0, 400, 300}},
        {"wider than the workspace", {300, 640, 1200, 300}, 1000, 800, {0, 500, 1200, 300}},
        {"taller than the workspace", {700, 100, 400, 900}, 1000, 800, {600, 0, 400, 900}},
        {"no workspace", {40, 40, 400, 300}, 0, 0, {0, 0, 400, 300}},
    };
    for (const Case& c : cases) EXPECT_EQ(KeepInside(c.box, c.areaWidth, c.areaHeight), c.expected) << c.name;
}

TEST(WindowPlacement, AWindowLargerThanTheWorkspaceIsMadeToFitDownToItsLeastSize) {
    using window_placement::FitInside;
    struct Case {
        const char* name;
        Box box;
        int areaWidth, areaHeight, minWidth, minHeight;
        Box expected;
    };
    const Case cases[] = {
        {"fits already", {20, 30, 400, 300}, 1000, 800, 0, 0, {20, 30, 400, 300}},
        {"moved, not shrunk", {700, 600, 400, 300}, 1000, 800, 0, 0, {600, 500, 400, 300}},
        {"wider than the workspace", {300, 40, 1200, 300}, 1000, 800, 0, 0, {0, 40, 1000, 300}},
        {"taller than the workspace", {100, 100, 400, 900}, 1000, 800, 0, 0, {100, 0, 400, 800}},
        {"no smaller than it can be", {300, 40, 1200, 300}, 1000, 800, 1100, 200, {0, 40, 1100, 300}},
        {"grown to its least size", {10, 10, 50, 40}, 1000, 800, 120, 90, {10, 10, 120, 90}},
        {"no workspace yet", {40, 40, 400, 300}, 0, 0, 0, 0, {0, 0, 400, 300}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitInside(c.box, c.areaWidth, c.areaHeight, c.minWidth, c.minHeight), c.expected) << c.name;
}

TEST(WindowPlacement, SourcesCascadeFromTheCornerToTheFirstFreePlace) {
    using window_placement::Cascade;
    const Box window{0, 0, 400, 300};
    auto at = [](int k, int width = 400, int height = 300) { return Box{20 * k, 20 * k, width, height}; };
    // Each new window goes one step further down the diagonal.
    EXPECT_EQ(Cascade(window, {}, 20, 20, 1000, 800), at(0));
    EXPECT_EQ(Cascade(window, {at(0)}, 20, 20, 1000, 800), at(1));
    EXPECT_EQ(Cascade(window, {at(0), at(1)}, 20, 20, 1000, 800), at(2));
    // A place a closed window left free is taken again; windows elsewhere
    // (derived ones below) take no place.
    EXPECT_EQ(Cascade(window, {at(0), at(2), Box{20, 340, 400, 300}}, 20, 20, 1000, 800), at(1));
    // Ten places; then the cascade starts again at the corner.
    std::vector<Box> ten;
    for (int k = 0; k < 10; ++k) ten.push_back(at(k));
    EXPECT_EQ(Cascade(window, ten, 20, 20, 1000, 800), at(0));
    ten.push_back(at(0));
    EXPECT_EQ(Cascade(window, ten, 20, 20, 1000, 800), at(1));

    // A window as large as the workspace steps aside all the same, made
    // smaller by the step, as long as it keeps its least size.
    EXPECT_EQ(Cascade({0, 0, 1200, 900}, {}, 20, 20, 1000, 800, 900, 700), at(0, 1000, 800));
    EXPECT_EQ(Cascade({0, 0, 1200, 900}, {at(0, 1000, 800)}, 20, 20, 1000, 800, 900, 700), at(1, 980, 780));
    EXPECT_EQ(Cascade({0, 0, 1200, 900}, {at(0), at(1), at(2), at(3), at(4)}, 20, 20, 1000, 800, 900, 700),
              at(5, 900, 700));
    EXPECT_EQ(Cascade({0, 0, 1200, 900}, {at(0), at(1), at(2), at(3), at(4), at(5)}, 20, 20, 1000, 800, 900, 700),
              at(0, 1000, 800));
    // A workspace not laid out yet: the corner, the size unchanged.
    EXPECT_EQ(Cascade(window, {at(0)}, 20, 20, 0, 0), at(0));
}

TEST(WindowPlacement, ANewWindowsCaptionLiesOverNoCaptionInView) {
    using window_placement::Cascade;
    using window_placement::CaptionsMeet;
    const Box window{0, 0, 400, 300};
    const int caption = 20;
    auto at = [](int k, int width = 400, int height = 300) { return Box{20 * k, 20 * k, width, height}; };
    struct Case {
        const char* name;
        std::vector<Box> visible;
        int areaWidth, areaHeight, minWidth;
        Box expected;
    };
    const Case cases[] = {
        // The windows at places 1 and 2 were moved back inside a narrower
        // workspace, a few pixels left of their places.
        {"moved left of their places", {at(0), Box{3, 20, 400, 300}, Box{13, 40, 400, 300}}, 1000, 800, 0, at(3)},
        // Place 1 is 20 pixels right of a window at the same height.
        {"a window left of a place at its height", {at(0), Box{0, 20, 400, 300}}, 1000, 800, 0, at(2)},
        // A title bar half a caption above or below meets it all the same.
        {"a window between two places", {Box{5, 10, 400, 300}, Box{60, 50, 400, 300}}, 1000, 800, 0, at(4)},
        // A window further right at a place's height.
        {"a window right of a place", {at(0), Box{300, 20, 400, 300}}, 1000, 800, 0, at(2)},
        // Below each other (a derived window under its source) title bars
        // lie apart, and so do those left and right of each other.
        {"windows elsewhere", {at(0), Box{0, 300, 400, 300}, Box{420, 20, 400, 300}}, 1000, 800, 0, at(1)},
        // A workspace narrower than the window and the step: the places go on
        // straight down, the window kept inside.
        {"narrow workspace", {Box{0, 0, 410, 300}, Box{0, 300, 410, 300}}, 410, 800, 400,
         Box{10, 20, 400, 300}},
        {"narrower than the least width", {Box{0, 0, 400, 300}}, 380, 800, 400, Box{0, 20, 400, 300}},
    };
    for (const Case& c : cases) {
        const Box placed = Cascade(window, c.visible, 20, caption, c.areaWidth, c.areaHeight, c.minWidth);
        EXPECT_EQ(placed, c.expected) << c.name;
        for (const Box& v : c.visible) EXPECT_FALSE(CaptionsMeet(placed, v, caption)) << c.name;
    }

    // Every place covered: the one whose title bar lies over the fewest,
    // the earliest of them; so the cascade takes up again at the corner.
    // (Five places in a workspace 380 high for windows at least 300 high.)
    std::vector<Box> covered = {Box{5, 0, 400, 300}, Box{5, 20, 400, 300}, Box{5, 40, 400, 300},
                                Box{5, 60, 400, 300}, Box{5, 80, 400, 300}};
    EXPECT_EQ(Cascade(window, covered, 20, caption, 1000, 380, 0, 300), at(0, 400, 300));
    covered.push_back(Box{30, 0, 400, 300});
    covered.push_back(Box{30, 30, 400, 300});  // over places 1 and 2
    EXPECT_EQ(Cascade(window, covered, 20, caption, 1000, 380, 0, 300), at(3, 400, 300));
    // A step smaller than the title bar is taken as its height.
    EXPECT_EQ(Cascade(window, {Box{0, 0, 400, 300}}, 10, 24, 1000, 800), (Box{24, 24, 400, 300}));
}
