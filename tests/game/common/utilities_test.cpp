/*
 * Checks three small helpers: removal of repeats from a list, a component that destroys its node
 * after a delay, and a component that sets the mask mode of pictures below it. The delay tests
 * hold a handle to the node, which reads as null once the node is gone. They run frames of 0.1 s,
 * and a new object's first frame starts the component without counting time.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/scene/World.h"
#include "engine/ui/Picture.h"
#include "game/common/AutoDestroy.h"
#include "game/common/ListEx.h"
#include "game/common/MaskVisibleGroup.h"

namespace {

TEST(ListExTest, RemoveRepeatKeepsFirstOccurrencesInTheSameList) {
    struct Case {
        std::vector<int> in, out;
    } cases[] = {
        {{7, 12, 7, 3, 12}, {7, 12, 3}},
        {{}, {}},
        {{1, 2, 3}, {1, 2, 3}},
        {{4, 4, 4, 4}, {4}},
        {{5, 1, 5, 1, 2, 1}, {5, 1, 2}},
    };
    for (auto& c : cases) {
        std::vector<int> t = c.in;
        // The function edits the list it is given and returns a reference to it, which the address
        // check confirms. For {5, 1, 5, 1, 2, 1} the first 5, 1 and 2 stay in order and the later
        // copies go.
        std::vector<int>& r = ListEx::RemoveRepeat(t);
        EXPECT_EQ(&r, &t);
        EXPECT_EQ(t, c.out);
    }
}

struct AutoDestroyTest : ::testing::Test {
    eng::World world;
    // The fields are set after Add but before the first frame, in time for the component's start.
    eng::Node* MakeObject(float delay, bool manual, bool reset, bool unscaled = false) {
        eng::Node* n = world.CreateNode("fx");
        auto& a = n->Add<AutoDestroy>();
        a.Delay = delay;
        a.IsByManual = manual;
        a.IsResetWhenShown = reset;
        a.IsUnscaledTime = unscaled;
        return n;
    }
};

TEST_F(AutoDestroyTest, DestroysAfterDelayCountedFromStart) {
    eng::Handle<eng::Node> h = MakeObject(0.5f, false, false)->Self();
    world.RunFrames(5, 0.1f);  // start frame + 0.4 s
    EXPECT_TRUE(h.Get());
    // The sixth frame brings the count to 0.5 s. Reaching the delay is enough here, it need not be
    // exceeded.
    world.Frame(0.1f);
    EXPECT_FALSE(h.Get());
}

TEST_F(AutoDestroyTest, UnscaledTimeIgnoresTimeScale) {
    eng::Handle<eng::Node> scaled = MakeObject(0.3f, false, false)->Self();
    eng::Handle<eng::Node> real = MakeObject(0.3f, false, false, true)->Self();
    world.GetTime().timeScale = 0;
    world.RunFrames(10, 0.1f);
    EXPECT_TRUE(scaled.Get());
    EXPECT_FALSE(real.Get());
}

TEST_F(AutoDestroyTest, ManualObjectLivesUntilCallDestroy) {
    eng::Node* n = MakeObject(0.1f, true, true);
    eng::Handle<eng::Node> h = n->Self();
    world.RunFrames(30, 0.1f);
    // Reset on showing is also set for this object, so hiding and showing it checks that the
    // manual flag wins over that path too.
    n->SetActive(false);
    n->SetActive(true);
    world.RunFrames(30, 0.1f);
    ASSERT_TRUE(h.Get());
    h.Get()->Get<AutoDestroy>()->CallDestroy();
    EXPECT_FALSE(h.Get());
}

TEST_F(AutoDestroyTest, ResetWhenShownCountsFromTheLastShowing) {
    eng::Node* n = MakeObject(0.5f, false, true);
    eng::Handle<eng::Node> h = n->Self();
    world.RunFrames(4, 0.1f);  // 0.3 s counted
    n->SetActive(false);
    // A full second while hidden, twice the delay, must not destroy the node.
    world.RunFrames(10, 0.1f);
    ASSERT_TRUE(h.Get());
    n->SetActive(true);        // full delay again
    // After a second showing there is no start frame, so four frames count 0.4 s and the fifth
    // destroys the node.
    world.RunFrames(4, 0.1f);
    ASSERT_TRUE(h.Get());
    world.Frame(0.1f);  // 0.5 s after showing
    EXPECT_FALSE(h.Get());
}

TEST_F(AutoDestroyTest, HiddenWithoutResetStaysUntilDestroyedOtherwise) {
    eng::Node* n = MakeObject(0.5f, false, false);
    eng::Handle<eng::Node> h = n->Self();
    world.RunFrames(3, 0.1f);
    // Hiding ends the count at 0.2 s, and without the reset flag showing does not start it again.
    // The node is then still there after another 3 s.
    n->SetActive(false);
    n->SetActive(true);
    world.RunFrames(30, 0.1f);
    EXPECT_TRUE(h.Get());
}

TEST(MaskVisibleGroupTest, SetsModeOnActivePicturesBelowWhenMade) {
    eng::World world;
    eng::Node* root = world.CreateNode("root");
    auto& own = root->Add<eng::Picture>();
    auto& child = root->AddChild("a")->Add<eng::Picture>();
    eng::Node* hidden = root->AddChild("hidden");
    hidden->SetActive(false);
    auto& inactive = hidden->Add<eng::Picture>();
    // Added last because the group sets the mode once, when it is made, on the pictures it finds
    // then. Its own node's picture is included, while one under an inactive node keeps its mode.
    auto& group = root->Add<MaskVisibleGroup>();
    (void)group;
    EXPECT_EQ(own.Mask, eng::MaskInteraction::VisibleInsideMask);
    EXPECT_EQ(child.Mask, eng::MaskInteraction::VisibleInsideMask);
    EXPECT_EQ(inactive.Mask, eng::MaskInteraction::None);
}

}  // namespace
