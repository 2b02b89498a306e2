/*
 * Moves pieces with SetPos, MovePos and the hint wiggle, and checks the MathEx geometry
 * separately. A test starts a motion, advances the world in frames and compares position, opacity
 * and IsMoving with the expected times, leaving some slack because motion advances per frame. Two
 * fixture records tell a finished motion from a stopped one: `checks` counts the settle checks
 * asked for by arriving slides, and `cleared` lists the pieces that reported their removal.
 */
#include <cmath>

#include "game/pieces/MathEx.h"
#include "tests/game/pieces/PieceFixtures.h"

namespace piecetest {
namespace {

// What SetPos adds to its returned time for a bounce: 0.14 s is the time per cell and 35 the
// bounce depth measured in the slide test. The real arrival comes one more kBounce later, so a
// caller that waits for the returned time resumes before MoveOver has run.
constexpr float kBounce = 0.14f * 35 / 180 * 2;  // 0.054444 s

using UnitMotion = PieceWorld;

TEST_F(UnitMotion, PlacementWithoutAnimationIsImmediateAndNeverRunsTheAction) {
    BuildPools();
    Unit* u = Take(UnitType::Frog, {1, 1});
    ASSERT_NE(u, nullptr);
    int actions = 0;
    const eng::Vec3 to = CellPos({4, 5});
    // The callback is dropped, not postponed: the test still runs 0.5 s before it finds the count
    // at 0.
    EXPECT_EQ(u->SetPos(4, 5, to, false, false, false, [&] { ++actions; }), 0.f);
    EXPECT_EQ(u->Pos, Int2(4, 5));
    EXPECT_EQ(u->GetNode().LocalPosition(), to);
    EXPECT_FALSE(u->IsMoving);
    Run(0.5f);
    EXPECT_EQ(actions, 0);
    EXPECT_EQ(checks, 0);
}

TEST_F(UnitMotion, FadeInPlacementGoesFromTransparentToOpaqueIn0_2s) {
    BuildPools();
    Unit* u = Take(UnitType::Bear);
    // The returned time covers motion, not the fade: it is 0 although the piece is still invisible
    // and needs 0.2 s to appear.
    EXPECT_EQ(u->SetPos(2, 2, CellPos({2, 2}), false, true), 0.f);
    EXPECT_EQ(u->GetNode().Opacity(), 0.f);
    const float t = TimeUntil([&] { return u->GetNode().Opacity() >= 1.f; });
    EXPECT_GE(t, 0.2f - 1e-4f);
    EXPECT_LT(t, 0.2f + kDt + 1e-4f);
    world.Frame(kDt);
    world.Frame(kDt);
    EXPECT_NEAR(u->GetNode().Opacity(), 1.f, 1e-6f);
}

// The returned time, when the piece stands on its cell again and when it reports its arrival.
TEST_F(UnitMotion, SlidesTakeTheirDistanceTimesThePerCellTimeAndBouncesAddTheirTime) {
    BuildPools();
    // A slide lasts its straight-line distance in cells times 0.14 s: two rows take 2 x 0.14 =
    // 0.28 s, and the diagonal from 0,0 to 1,1 takes 1.414 x 0.14 = 0.198 s, not the 0.28 s of two
    // separate steps.
    struct Case {
        Int2 from, to;
        bool bounce;
        float returned;  // what SetPos reports
        float arrival;   // when MoveOver runs (a bounce lasts twice its reported time)
    } cases[] = {
        {{3, 2}, {5, 2}, false, 0.28f, 0.28f},
        {{3, 2}, {3, 3}, false, 0.14f, 0.14f},
        {{0, 0}, {1, 1}, false, std::sqrt(2.f) * 0.14f, std::sqrt(2.f) * 0.14f},
        {{3, 2}, {5, 2}, true, 0.28f + kBounce, 0.28f + 2 * kBounce},
        // A refill piece: three cells above row 0, falling onto row 0 (3 x 0.14 + 0.0544 s).
        {{-3, 4}, {0, 4}, true, 3 * 0.14f + kBounce, 3 * 0.14f + 2 * kBounce},
        {{2, 2}, {2, 2}, false, 0.f, 0.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y
                                        << (c.bounce ? " bounce" : ""));
        Unit* u = Take(UnitType::Chick, c.from);
        ASSERT_NE(u, nullptr);
        checks = 0;
        int actions = 0;
        const eng::Vec3 to = CellPos(c.to);
        const float t = u->SetPos(c.to.x, c.to.y, to, true, false, c.bounce, [&] { ++actions; });
        EXPECT_NEAR(t, c.returned, 1e-5f);
        EXPECT_EQ(u->Pos, c.to);
        // Holds for the case of no distance too: the arrival is handled in a later frame, not
        // inside SetPos, so the callback cannot run before the caller has its return value.
        EXPECT_EQ(u->IsMoving, true);
        float deepest = to.y;
        const float arrived = TimeUntil([&] {
            deepest = std::min(deepest, u->GetNode().LocalPosition().y);
            return actions > 0;
        });
        // Each tween lands in the first frame that reaches its length; a chained bounce starts fresh.
        EXPECT_GE(arrived, c.arrival - 1e-4f);
        EXPECT_LE(arrived, c.arrival + 2 * kDt + 1e-4f);
        EXPECT_EQ(actions, 1);
        EXPECT_EQ(checks, 1);  // the arrival asks the board for a settle check
        EXPECT_FALSE(u->IsMoving);
        EXPECT_NEAR(u->GetNode().LocalPosition().x, to.x, 1e-3f);
        EXPECT_NEAR(u->GetNode().LocalPosition().y, to.y, 1e-3f);
        if (c.bounce) {
            // The height is sampled once per frame, so the true bottom can fall between two
            // samples; hence the wide tolerance.
            EXPECT_NEAR(deepest, to.y - 35, 1.5f);  // down by the bounce depth and back
        } else {
            // Without a bounce the piece must not dip below the lower end of its path.
            EXPECT_GE(deepest, std::min(to.y, CellPos(c.from).y) - 1e-3f);
        }
        u->ReturnToPool();
    }
}

TEST_F(UnitMotion, MovePosKeepsTheCellAndRemovesThePieceWhenAsked) {
    BuildPools();
    Unit* keep = Take(UnitType::Rabbit, {2, 2});
    Unit* gone = Take(UnitType::Rabbit, {2, 3});
    // The cell passed here gives the distance (two rows, 0.28 s) but is not written to Pos, unlike
    // with SetPos.
    const float t1 = keep->MovePos(4, 2, CellPos({4, 2}), false);
    const float t2 = gone->MovePos(2, 2, CellPos({2, 2}), true);
    EXPECT_NEAR(t1, 0.28f, 1e-6f);
    EXPECT_NEAR(t2, 0.14f, 1e-6f);
    EXPECT_TRUE(keep->IsMoving && gone->IsMoving);
    // Between the two move times: the 0.14 s move has ended and removed its piece, the 0.28 s move
    // is still under way.
    Run(0.16f);
    // The merged piece reported itself for the cell it left and went back to its pool.
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ(cleared[0].Get(), gone);
    EXPECT_EQ(gone->Pos, Int2(2, 3));
    EXPECT_FALSE(gone->IsUsingOutOfPool);
    EXPECT_FALSE(gone->GetNode().ActiveSelf());
    EXPECT_EQ(gone->GetNode().Parent(), &pool->GetNode());
    Run(0.2f);
    EXPECT_EQ(keep->Pos, Int2(2, 2));
    EXPECT_FALSE(keep->IsMoving);
    EXPECT_EQ(keep->GetNode().LocalPosition(), CellPos({4, 2}));
    EXPECT_EQ(cleared.size(), 1u);
    EXPECT_EQ(checks, 0);  // MovePos is not a SetPos slide: no arrival notice
}

TEST_F(UnitMotion, HintWiggleNudgesTenUnitsAndStopsBackOnTheCell) {
    BuildPools();
    struct Case {
        Direction::Type dir;
        eng::Vec3 offset;
    } cases[] = {{Direction::Type::Up, {0, 10, 0}},
                 {Direction::Type::Down, {0, -10, 0}},
                 {Direction::Type::Left, {-10, 0, 0}},
                 {Direction::Type::Right, {10, 0, 0}},
                 {Direction::Type::None, {0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.dir));
        Unit* u = Take(UnitType::Chick, {3, 3});
        const eng::Vec3 home = CellPos({3, 3});
        u->PlayHintAni(c.dir);
        world.Frame(kDt);
        Run(0.4f);  // one way: at the far end
        EXPECT_NEAR(u->GetNode().LocalPosition().x, home.x + c.offset.x, 0.05f);
        EXPECT_NEAR(u->GetNode().LocalPosition().y, home.y + c.offset.y, 0.05f);
        Run(0.4f);  // and back: it goes on
        EXPECT_NEAR(u->GetNode().LocalPosition().x, home.x, 0.05f);
        // Leaves the piece partway through its next swing, so ClearHintAni has an offset to undo.
        // The exact comparison after it shows a jump home, and the further 0.5 s shows that the
        // loop has ended.
        Run(0.25f);
        u->ClearHintAni();
        EXPECT_EQ(u->GetNode().LocalPosition(), home);
        Run(0.5f);
        EXPECT_EQ(u->GetNode().LocalPosition(), home);
        u->ReturnToPool();
    }
}

TEST_F(UnitMotion, ClearHintAniStopsASlideWhereItIs) {
    BuildPools();
    Unit* u = Take(UnitType::Frog, {3, 0});
    u->SetPos(3, 4, CellPos({3, 4}), true);
    world.Frame(kDt);
    Run(0.2f);
    // A slide is not put back the way a wiggle is. Four cells need 4 x 0.14 = 0.56 s, so after
    // about 0.2 s the piece halts between two cells, and its arrival never reaches the board.
    u->ClearHintAni();
    const eng::Vec3 stopped = u->GetNode().LocalPosition();
    EXPECT_GT(stopped.x, CellPos({3, 0}).x);
    EXPECT_LT(stopped.x, CellPos({3, 4}).x);
    Run(1);
    EXPECT_EQ(u->GetNode().LocalPosition(), stopped);
    EXPECT_EQ(checks, 0);
}

TEST_F(UnitMotion, ReturningToThePoolStopsMotionButNotTheFade) {
    BuildPools();
    Unit* u = Take(UnitType::Bear, {1, 1});
    u->SetPos(5, 1, CellPos({5, 1}), true, false, true);
    u->GetNode().SetOpacity(1);
    // Started directly on the node and still running when the piece goes back to its pool. The
    // slide over four cells is cut off there, while this fade carries on to 0.
    eng::Tweens::Fade(u->GetNode(), 0, 0.2f).SetEase(eng::Ease::Linear);
    world.Frame(kDt);
    Run(0.05f);
    u->ReturnToPool();
    const eng::Vec3 at = u->GetNode().LocalPosition();
    Run(0.5f);
    EXPECT_EQ(u->GetNode().LocalPosition(), at);
    EXPECT_EQ(u->GetNode().Opacity(), 0.f);
    EXPECT_EQ(checks, 0);
}

TEST(MathEx, GeometryHelpers) {
    using eng::Vec3;
    // The angle is that of `from` as seen from `to`. Directions below the horizontal come out
    // negative: {0, -10} gives -90, not 270.
    struct AngleCase {
        Vec3 from, to;
        float deg;
    } angles[] = {
        {{10, 0}, {0, 0}, 0}, {{0, 10}, {0, 0}, 90},    {{-10, 0}, {0, 0}, 180},  {{0, -10}, {0, 0}, -90},
        {{5, 5}, {0, 0}, 45}, {{-5, -5}, {0, 0}, -135}, {{100, 40}, {100, 40}, 0}};  // no direction: 0, not NaN
    for (const AngleCase& c : angles) {
        SCOPED_TRACE(c.deg);
        EXPECT_NEAR(MathEx::GetAngle360(c.from, c.to), c.deg, 1e-3f);
    }
    const Vec3 e = MathEx::GetEndPointByTrigonometric(90, {10, 20, 7}, 200);
    EXPECT_NEAR(e.x, 10, 1e-3f);
    EXPECT_NEAR(e.y, 220, 1e-3f);
    EXPECT_EQ(e.z, 7);
    const Vec3 s{0, 0, 0}, p{0, 200, 0}, t{400, 200, 0};
    EXPECT_EQ(MathEx::CalculateCubicBezierPoint(0, s, p, t), s);
    EXPECT_EQ(MathEx::CalculateCubicBezierPoint(1, s, p, t), t);
    // Three points make this a quadratic curve in spite of the method's name. At 0.5 the y value
    // is 0.5 x 200 + 0.25 x 200 = 150.
    const Vec3 mid = MathEx::CalculateCubicBezierPoint(0.5f, s, p, t);
    EXPECT_NEAR(mid.x, 100, 1e-3f);  // 0.25 s + 0.5 p + 0.25 t
    EXPECT_NEAR(mid.y, 150, 1e-3f);
    // Returns whichever of the first two values lies farther from the third: 5 is 5 away from 0, 1
    // is 1 away.
    EXPECT_EQ(MathEx::GetFarFloat(1, 5, 0), 5);
    EXPECT_EQ(MathEx::GetFarFloat(-9, 5, 0), -9);
    EXPECT_EQ(MathEx::GetFarFloat(2, -2, 0), -2);  // a tie gives y
}

}  // namespace
}  // namespace piecetest
