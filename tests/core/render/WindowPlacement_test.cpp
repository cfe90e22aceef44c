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
