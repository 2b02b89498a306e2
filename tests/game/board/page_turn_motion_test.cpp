// The board's page turn with and without reduce motion: the same turn, played faster when reduced.
#include <gtest/gtest.h>

#include "ShippedBoardFixture.h"
#include "engine/anim/Animator.h"
#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/render/Camera2D.h"
#include "game/common/PlayerSettings.h"
#include "game/effects/ReduceMotion.h"

namespace boardtest {
namespace {

// Each turn is timed by stepping whole frames until the board reports its page flip over, once per
// setting, on a world given a headless platform and a camera.
struct PageTurn : ShippedBoardWorld {
    eng::HeadlessPlatform platform;
    void SetUp() override {
        ShippedBoardWorld::SetUp();
        world.SetPlatform(&platform);
        world.CreateNode("Camera")->Add<eng::Camera2D>();
    }
    void TearDown() override {
        // The reduce-motion choice is static state and would otherwise carry over into later
        // tests.
        PlayerSettings::ResetForTests();
        // The platform belongs to this fixture and is destroyed before the base's members, so the
        // world drops its pointer first.
        world.SetPlatform(nullptr);
        ShippedBoardWorld::TearDown();
    }
};

TEST_F(PageTurn, ReduceMotionTurnsTheBoardsPageFaster) {
    struct Case {
        bool reduce;
        float seconds;
    } const cases[] = {{false, 1.2f}, {true, 1.2f / PlayerSettings::REDUCED_MOTION_SPEED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reduce);
        PlayerSettings::SetReduceMotion(c.reduce);
        // A handle reads null once the board is destroyed, so the loop and checks below never
        // touch a dead board.
        eng::Handle<Game> g(gc->StartRunAtDay(1, 1));
        ASSERT_TRUE(g.Get());
        world.RunFor(1.5f, kDt);
        ASSERT_TRUE(g.Get());
        eng::Animator* a = g->GetNode().Get<eng::Animator>();
        ASSERT_NE(a, nullptr);
        ReduceMotion::TurnPage(*a);
        float t = 0;
        // The 3 s cap makes a page that never turns fail the test instead of hanging it.
        while (g.Get() && !g->IsPageFlipOver() && t < 3) {
            world.Frame(kDt);
            t += kDt;
        }
        ASSERT_TRUE(g.Get());
        EXPECT_TRUE(g->IsPageFlipOver());
        EXPECT_NEAR(t, c.seconds, 2 * kDt);
        world.RunFor(0.5f, kDt);  // a turn without a story page starts a new run: let it
    }
}

}  // namespace
}  // namespace boardtest
