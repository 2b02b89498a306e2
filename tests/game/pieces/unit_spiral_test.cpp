/*
 * Flies pieces to a target with SpiralToPos and checks the path frame by frame. A near target is
 * approached in a spiral whose radius shrinks by 155 units per second; for a far one, a 0.45 s
 * curve first leads to a point 200 units beside it. The tests advance their own timer together
 * with the world's frames and compute the expected place or distance from it. The second argument
 * asks for removal on arrival, which shows in `cleared` and in the piece's pool state.
 */
#include <cmath>

#include "game/pieces/MathEx.h"
#include "tests/game/pieces/PieceFixtures.h"

namespace piecetest {
namespace {

using UnitSpiral = PieceWorld;

float Dist(eng::Vec3 a, eng::Vec3 b) { return (a - b).Length(); }

TEST_F(UnitSpiral, AShortFlightSpiralsInFromItsDistanceAtConstantSpeed) {
    BuildPools();
    Unit* u = Take(UnitType::Rabbit, {3, 3});
    Take(UnitType::Chick, {3, 4});                                                  // a sibling drawn after it
    // 93 and 124 are 3 x 31 and 4 x 31, so the distance is 5 x 31 = 155 and the flight takes 1 s.
    const eng::Vec3 target = u->GetNode().LocalPosition() + eng::Vec3{93, 124, 0};  // 155 away
    const float t = u->SpiralToPos(target, false);
    EXPECT_NEAR(t, 1.f, 1e-6f);
    EXPECT_TRUE(u->IsMoving);
    EXPECT_EQ(u->GetNode().SiblingIndex(), int(board->ChildCount()) - 1);  // drawn on top
    // The first step runs at once with the last frame's length, then one per frame.
    float timer = kDt;
    EXPECT_NEAR(Dist(u->GetNode().LocalPosition(), target), 155 - 155 * timer, 0.01f);
    float last = 1e9f;
    while (timer + kDt < t - 1e-4f) {
        world.Frame(kDt);
        timer += kDt;
        const float d = Dist(u->GetNode().LocalPosition(), target);
        ASSERT_NEAR(d, 155 * (1 - timer), 0.05f) << "at " << timer;
        ASSERT_LT(d, last);
        last = d;
    }
    Run(3 * kDt);
    EXPECT_FALSE(u->IsMoving);
    // The flight may end a little short of the target, so one and a half frames of travel are
    // allowed.
    EXPECT_LT(Dist(u->GetNode().LocalPosition(), target), 155 * kDt * 1.5f);
    EXPECT_TRUE(u->IsUsingOutOfPool);  // no removal asked
    EXPECT_TRUE(cleared.empty());
}

TEST_F(UnitSpiral, ALongFlightCurvesFirstThenSpiralsInFromRadius200AndEndsOnTheTargetCell) {
    BuildPools();
    Unit* u = Take(UnitType::Rabbit, {3, 0});
    const eng::Vec3 start = u->GetNode().LocalPosition();
    const eng::Vec3 target = start + eng::Vec3{400, 0, 0};
    const float t = u->SpiralToPos(target, true);
    EXPECT_NEAR(t, 1.7403226f, 1e-6f);
    // 200 / 155 = 1.2903 s of spiral plus 0.45 s of curve.
    EXPECT_NEAR(t, 200.f / 155 + 0.45f, 1e-6f);
    // The curve: from the start over the control point 200 units to its side, to 200 units beside the target.
    const eng::Vec3 control = MathEx::GetEndPointByTrigonometric(90, start, 200);
    const eng::Vec3 end = MathEx::GetEndPointByTrigonometric(90, target, 200);
    float timer = kDt;
    float spiralTime = 0;
    bool sawCurve = false, sawSpiral = false;
    while (timer + kDt < t - 1e-4f) {
        world.Frame(kDt);
        timer += kDt;
        const eng::Vec3 p = u->GetNode().LocalPosition();
        // A frame that falls on the change at 0.45 s, within 1e-4, is checked against neither
        // formula.
        if (timer < 0.45f - 1e-4f) {
            const eng::Vec3 on = MathEx::CalculateCubicBezierPoint(timer / 0.45f, start, control, end);
            ASSERT_LT(Dist(p, on), 0.05f) << "at " << timer;
            sawCurve = true;
        } else if (timer > 0.45f + 1e-4f) {
            spiralTime += kDt;
            ASSERT_NEAR(Dist(p, target), 200 - 155 * spiralTime, 0.05f) << "at " << timer;
            sawSpiral = true;
        }
    }
    EXPECT_TRUE(sawCurve && sawSpiral);
    EXPECT_TRUE(cleared.empty());
    Run(3 * kDt);
    // Arrived and removed: reported for its own cell and back in its pool.
    EXPECT_FALSE(u->IsMoving);
    EXPECT_LT(Dist(u->GetNode().LocalPosition(), target), 155 * kDt * 1.5f);
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ(cleared[0].Get(), u);
    EXPECT_EQ(u->Pos, Int2(3, 0));
    EXPECT_FALSE(u->IsUsingOutOfPool);
    EXPECT_FALSE(u->GetNode().ActiveSelf());
}

TEST_F(UnitSpiral, AFlightOfNoDistanceEndsAtOnce) {
    BuildPools();
    Unit* u = Take(UnitType::Bear, {1, 1});
    // No frame is run here: the piece is reported and back in its pool before the call returns, so
    // a caller must not go on using it as a piece in play.
    EXPECT_EQ(u->SpiralToPos(u->GetNode().LocalPosition(), true), 0.f);
    EXPECT_FALSE(u->IsMoving);
    EXPECT_EQ(cleared.size(), 1u);
    EXPECT_FALSE(u->IsUsingOutOfPool);
}

TEST_F(UnitSpiral, ReturningToThePoolStopsAFlight) {
    BuildPools();
    Unit* u = Take(UnitType::Bear, {1, 1});
    // 150 units take 150 / 155 = 0.97 s, so 0.3 s is mid-flight. A flight that outlived the return
    // would end within the later 1.5 s and show up in `cleared`.
    u->SpiralToPos(u->GetNode().LocalPosition() + eng::Vec3{0, 150, 0}, true);
    Run(0.3f);
    u->ReturnToPool();
    const eng::Vec3 at = u->GetNode().LocalPosition();
    Run(1.5f);
    EXPECT_EQ(u->GetNode().LocalPosition(), at);
    EXPECT_TRUE(cleared.empty());
}

}  // namespace
}  // namespace piecetest
