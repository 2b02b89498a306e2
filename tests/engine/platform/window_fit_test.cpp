/*
 * Runs wanted window rectangles through eng::FitOnDisplays against one pair of side-by-side
 * displays and compares all four numbers of each result.
 */
#include <gtest/gtest.h>

#include "engine/platform/WindowFit.h"

namespace {

TEST(WindowFit, AStoredPlacementIsKeptOnADisplayThatIsThereNow) {
    using P = eng::WindowPlacement;
    const std::vector<P> two{{0, 0, 1920, 1050}, {1920, 0, 1280, 1000}};
    // The display holding more of the window wins. At x = 1700 a 600 wide window has 220 on the
    // first and 380 on the second, so it moves to 1920; at 1500 it has 420 on the first and is
    // pushed back to 1920 - 600 = 1320. One touching neither is centred on the first: (1920 - 600)
    // / 2 = 660.
    const struct Case {
        const char* what;
        P want, expected;
    } cases[] = {
        {"fits as it is", {100, 80, 600, 900}, {100, 80, 600, 900}},
        {"mostly on the second display", {1700, 100, 600, 900}, {1920, 100, 600, 900}},
        {"on the second display", {2000, 50, 500, 800}, {2000, 50, 500, 800}},
        {"hangs over the right edge", {1500, 100, 600, 900}, {1320, 100, 600, 900}},
        {"above the top", {100, -300, 600, 900}, {100, 0, 600, 900}},
        {"taller than the display", {100, 0, 600, 1400}, {100, 0, 600, 1050}},
        {"on a display unplugged since", {4000, 200, 600, 900}, {660, 75, 600, 900}},
        {"smaller than the least size", {10, 10, 50, 60}, {10, 10, 240, 320}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const P got = eng::FitOnDisplays(c.want, two, 240, 320);
        EXPECT_EQ(got.x, c.expected.x);
        EXPECT_EQ(got.y, c.expected.y);
        EXPECT_EQ(got.w, c.expected.w);
        EXPECT_EQ(got.h, c.expected.h);
    }
    // Without displays to go by, or without a size, nothing is changed.
    EXPECT_EQ(eng::FitOnDisplays({5, 6, 700, 800}, {}, 240, 320).x, 5);
    EXPECT_FALSE(eng::FitOnDisplays({5, 6, 0, 0}, two, 240, 320).Known());
}

}  // namespace
