/*
 * Steps tweens with fixed frame times and checks the value, the completion callback and the number
 * still active in world.Tweens(). The timings rest on one rule: the first frame after a tween is
 * made applies its start value and uses none of its time, so a tween with a length needs that
 * frame plus enough frames to cover its duration. A zero-length tween is the exception and ends in
 * that first frame. Ease::Linear is used where a midway value should be a plain proportion.
 */
#include <gtest/gtest.h>

#include "engine/anim/Tween.h"
#include "engine/anim/TweenAnimation.h"
#include "engine/core/Random.h"
#include "engine/scene/World.h"

using namespace eng;

namespace {

struct TweenTest : ::testing::Test {
    World world;
    Node* n = world.CreateNode("n");
};

TEST_F(TweenTest, LinearMoveLandsExactlyOnEndInFirstFrameReachingDuration) {
    // Frames needed to cover 0.14 s: at 1/60, 8 frames give 0.133 and 9 give 0.15. 7 x 0.02 and 4
    // x 0.035 meet the end only up to rounding, which must not cost an extra frame.
    struct Case {
        float dt;
        int framesToEnd;  // frames after the frame the tween was made in
    } cases[] = {{0.02f, 7}, {1.f / 60, 9}, {0.035f, 4}, {0.14f, 1}, {0.5f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        n->SetLocalPosition({0, 0, 0});
        bool done = false;
        const float d = Tweens::LocalMove(*n, {180, -360, 0}, 0.14f).SetEase(Ease::Linear).OnComplete([&] { done = true; }).Duration();
        EXPECT_FLOAT_EQ(d, 0.14f);
        world.Frame(c.dt);  // the frame it was made in: start applied, no time consumed
        EXPECT_EQ(n->LocalPosition(), Vec3(0, 0, 0));
        // Starts at 1, so it stops one frame short of the end: the tween must be neither done nor
        // at its target yet.
        for (int i = 1; i < c.framesToEnd; ++i) world.Frame(c.dt);
        EXPECT_FALSE(done);
        EXPECT_NE(n->LocalPosition(), Vec3(180, -360, 0));
        world.Frame(c.dt);
        EXPECT_TRUE(done);
        EXPECT_EQ(n->LocalPosition(), Vec3(180, -360, 0));  // exact, not approximately
        EXPECT_EQ(world.Tweens().ActiveCount(), 0u);
    }
}

TEST_F(TweenTest, ZeroLengthTweenEndsInTheFrameItWasMade) {
    bool done = false;
    Tweens::Scale(*n, 2.f, 0).OnComplete([&] { done = true; });
    world.Frame(0.016f);
    EXPECT_TRUE(done);
    EXPECT_EQ(n->LocalScale(), Vec3(2, 2, 2));
}

TEST_F(TweenTest, DelayPostponesTheStartValueCapture) {
    n->SetLocalPosition({0, 0, 0});
    Tweens::LocalMoveX(*n, 100, 0.1f).SetEase(Ease::Linear).SetDelay(0.1f);
    world.Frame(0.05f);
    world.Frame(0.05f);
    n->SetLocalPosition({50, 0, 0});  // moved before the delay ended: the tween starts from here
    world.Frame(0.05f);               // delay reached at 0.1, 0.05 into the tween... of 0.1
    EXPECT_NEAR(n->LocalPosition().x, 50, 1e-3);  // captured now; leftover time was zero
    world.Frame(0.05f);
    // Halfway from the captured 50 to 100. A start captured when the tween was made would give 50
    // here.
    EXPECT_NEAR(n->LocalPosition().x, 75, 1e-3);
    world.Frame(0.05f);
    EXPECT_EQ(n->LocalPosition().x, 100);
}

TEST_F(TweenTest, YoyoLoopsGoBackAndForthAndEndWhereTheLastLoopEnds) {
    n->SetLocalPosition({0, 0, 0});
    int completions = 0;
    Tweens::LocalMoveY(*n, 10, 0.1f).SetEase(Ease::Linear).SetLoops(3, LoopType::Yoyo).OnComplete([&] { ++completions; });
    world.Frame(0.025f);  // the frame it was made in
    // Off the midpoints, so that the way back down reads differently from a restart.
    struct Sample {
        // Time since the previous sample, not since the start.
        float dt;
        float y;
    } samples[] = {{0.025f, 2.5f}, {0.1f, 7.5f}, {0.05f, 2.5f}, {0.05f, 2.5f}, {0.075f, 10}};
    // Sums to 0.025, 0.125, 0.175, 0.225 and 0.3. At 0.125 the second loop is a quarter of the way
    // down from 10, so y is 7.5, where a restart would read 2.5. Three loops end on a way up, at
    // 10.
    float at = 0;
    for (const Sample& s : samples) {
        at += s.dt;
        SCOPED_TRACE(at);
        world.Frame(s.dt);
        EXPECT_NEAR(n->LocalPosition().y, s.y, 1e-3);
    }
    EXPECT_EQ(n->LocalPosition().y, 10);
    EXPECT_EQ(completions, 1);
    world.Frame(0.05f);
    EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, RestartLoopsJumpBackToStart) {
    // A loop count of -1 has no end, so the tween is still active after the frames below.
    Tweens::Rotate(*n, 90, 0.1f).SetEase(Ease::Linear).SetLoops(-1, LoopType::Restart);
    world.Frame(0.01f);
    for (int i = 0; i < 25; ++i) world.Frame(0.01f);  // 2.5 loops
    EXPECT_NEAR(n->LocalRotation(), 45, 1e-2);
    EXPECT_EQ(world.Tweens().ActiveCount(), 1u);
}

TEST_F(TweenTest, KillStopsAllTweensOfTargetOptionallyCompleting) {
    int done = 0;
    Tweens::LocalMove(*n, {10, 0, 0}, 1).OnComplete([&] { ++done; });
    Tweens::Scale(*n, 3.f, 1).OnComplete([&] { ++done; });
    Node* other = world.CreateNode("other");
    Tweens::Fade(*other, 0, 1);
    world.Frame(0.1f);
    // Counts the tweens stopped on this node alone. Without completion their callbacks do not run,
    // and the fade on the other node goes on.
    EXPECT_EQ(Tweens::Kill(*n, false), 2);
    world.Frame(0.1f);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(world.Tweens().ActiveCount(), 1u);

    Tweens::LocalMove(*n, {10, 0, 0}, 1).OnComplete([&] { ++done; });
    world.Frame(0.1f);
    // Completing happens inside the call: the end value and the callback are there before another
    // frame runs.
    EXPECT_EQ(Tweens::Kill(*n, true), 1);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(n->LocalPosition(), Vec3(10, 0, 0));
}

TEST_F(TweenTest, DestroyedTargetEndsItsTweensWithoutCallbacks) {
    bool done = false;
    Tweens::LocalMove(*n, {10, 0, 0}, 0.1f).OnComplete([&] { done = true; });
    world.Frame(0.01f);
    n->Destroy();
    // 0.2 s is twice the tween's length, so a completion that was going to run would have done so.
    world.RunFrames(20, 0.01f);
    EXPECT_FALSE(done);
    EXPECT_EQ(world.Tweens().ActiveCount(), 0u);
}

TEST_F(TweenTest, CompletionCanChainWithoutAFrameGap) {
    n->SetLocalPosition({0, 0, 0});
    Tweens::LocalMoveX(*n, 10, 0.1f).SetEase(Ease::Linear).OnComplete([this] {
        Tweens::LocalMoveX(*n, 20, 0.1f).SetEase(Ease::Linear);
    });
    world.Frame(0.05f);
    world.Frame(0.05f);
    world.Frame(0.05f);  // first ends at 0.10; second starts then, and this frame's extra time is not carried
    world.Frame(0.05f);
    // The second tween uses its start frame up in the frame that ended the first, so this frame
    // already moves it halfway from 10 to 20. A gap would leave it at 10.
    EXPECT_NEAR(n->LocalPosition().x, 15, 1e-3);
}

TEST_F(TweenTest, FloatTweenThroughGetterAndSetter) {
    float v = 2;
    // The start value comes from the getter. Both lambdas refer to the local, so the tween has to
    // be over before the test returns.
    Tweens::Float([&] { return v; }, [&](float x) { v = x; }, 4, 0.2f).SetEase(Ease::OutSine);
    world.Frame(0.1f);
    world.Frame(0.1f);
    // Halfway through the 0.2 s, on the eased curve from 2 to 4.
    EXPECT_NEAR(v, 2 + 2 * std::sin(kPi / 4), 1e-4);
    world.Frame(0.1f);
    EXPECT_EQ(v, 4);
}

TEST_F(TweenTest, ShakeMovesAroundAndReturnsToOrigin) {
    // A fixed seed makes the shake the same on each run.
    Random::Seed(3);
    n->SetLocalPosition({5, 5, 0});
    Tweens::ShakePosition(*n, 0.5f, {20, 20, 0}, 10, 90, true, true);
    world.Frame(0.05f);
    float maxOff = 0;
    for (int i = 0; i < 9; ++i) {
        world.Frame(0.05f);
        const Vec3 p = n->LocalPosition();
        maxOff = std::max(maxOff, (p - Vec3(5, 5, 0)).Length());
        // The origin is a whole number, so snapped positions are whole as well.
        EXPECT_EQ(p.x, std::round(p.x));  // snapping
        EXPECT_LE(std::fabs(p.x - 5), 20.f);
    }
    EXPECT_GT(maxOff, 1.f);
    // The tenth frame of 0.05 s reaches the 0.5 s duration, and the node must be back exactly, not
    // nearly.
    world.Frame(0.05f);
    EXPECT_EQ(n->LocalPosition(), Vec3(5, 5, 0));
}

TEST_F(TweenTest, EasesAreExactAtTheEnds) {
    for (Ease e : {Ease::Linear, Ease::InSine, Ease::OutSine, Ease::InOutSine, Ease::OutQuad, Ease::OutBack}) {
        // Compared exactly: a tween can land on its end value only if the curve gives exactly 1
        // there.
        EXPECT_EQ(Evaluate(e, 0), 0);
        EXPECT_EQ(Evaluate(e, 1), 1);
    }
    EXPECT_NEAR(Evaluate(Ease::InSine, 0.5f), 1 - std::cos(kPi / 4), 1e-6);
    EXPECT_NEAR(Evaluate(Ease::OutSine, 0.5f), std::sin(kPi / 4), 1e-6);
}

TEST_F(TweenTest, PreparedAnimationPlaysForwardBackwardAndRestarts) {
    n->SetLocalPosition({0, 0, 0});
    auto& a = n->Add<TweenAnimation>();
    a.Type = TweenAnimation::Kind::LocalMoveX;
    a.EndValue = {100, 0, 0};
    a.Duration = 0.2f;
    a.EaseType = Ease::Linear;
    // Set before the first frame, so the component has not started to play by itself.
    a.AutoPlay = false;
    world.RunFrames(3, 0.1f);
    EXPECT_EQ(n->LocalPosition().x, 0);  // not auto-played
    a.PlayForward();
    world.RunFrames(3, 0.1f);
    EXPECT_EQ(n->LocalPosition().x, 100);
    a.PlayBackwards();
    world.Frame(0.1f);
    // The first frame backwards already counts in full: 100 to 50, then 0.
    EXPECT_NEAR(n->LocalPosition().x, 50, 1e-3);
    world.Frame(0.1f);
    EXPECT_EQ(n->LocalPosition().x, 0);
    a.Restart();
    world.RunFrames(3, 0.1f);
    EXPECT_EQ(n->LocalPosition().x, 100);
}

}  // namespace
