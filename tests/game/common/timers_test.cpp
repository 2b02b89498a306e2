/*
 * Checks the timer manager, whose static table of timers is advanced by a driver component in the
 * world. A new timer first waits in a separate list, LatePass moves it to the active table, and
 * UpdatePass adds the frame time and runs callbacks. Some tests run whole world frames to cover
 * the real order of passes, while others call the two passes by hand to control the exact time
 * added. When doing so, LatePass must come first or the timer does not count yet.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/scene/World.h"
#include "game/common/TimerManager.h"

namespace {

// A world whose frames drive the timer driver component, as in the game.
struct TimersTest : ::testing::Test {
    eng::World world;
    void SetUp() override {
        // The timer tables are static and outlive the world, so they are emptied before and after
        // a test.
        TimerManager::ResetForTests();
        world.CreateNode("Timers")->Add<TimerManager>();
        world.Frame(0.01f);  // driver started
    }
    void TearDown() override { TimerManager::ResetForTests(); }
    int64_t Frame() const { return world.GetTime().frameCount; }
};

TEST_F(TimersTest, TimeoutMadeBeforeLatePassStartsCountingNextFrame) {
    int64_t firedAt = -1;
    // With N frames run so far, this is N+1, the frame that starts the maker. The timer is set in
    // N+2, joins in that frame's late pass and fires in N+3, which is made + 2.
    const int64_t made = Frame() + 1;
    // Made during an update pass of frame `made` (a component's Update runs before the late pass).
    struct Maker : eng::Component {
        std::function<void()> f;
        void Update() override {
            if (f) {
                f();
                // Cleared after the call, so one assignment makes one timer and later updates do
                // nothing.
                f = nullptr;
            }
        }
    };
    auto& m = world.CreateNode("maker")->Add<Maker>();
    world.Frame(0.01f);  // maker started; its first Update runs in this frame
    m.f = [&] { TimerManager::SetTimeout(0, [&] { firedAt = Frame(); }); };
    world.Frame(0.01f);  // frame made+1: made here
    EXPECT_EQ(firedAt, -1);
    world.Frame(0.01f);
    EXPECT_EQ(firedAt, made + 2);
}

TEST_F(TimersTest, OneShotNeedsAccumulatedTimeStrictlyGreaterThanDelay) {
    struct Case {
        float delay, dt;
        int framesAfterJoin;  // frames of accumulation until it fires
    } cases[] = {
        {0.25f, 0.125f, 3},  // 0.125, 0.25 (equal: waits), 0.375
        {0.1f, 0.03f, 4},    // 0.03 0.06 0.09 0.12
        {0.f, 0.01f, 1},
        {TimerManager::ONE_FRAME_DELAY, 1.f / 60, 1},  // below 100 fps: the next frame
        {TimerManager::ONE_FRAME_DELAY, 1.f / 240, 3}, // above: as many frames as needed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        int fired = 0;
        TimerManager::SetTimeout(c.delay, [&] { ++fired; });
        TimerManager::LatePass();  // joins the active table
        // Runs one pass fewer than needed. For delay 0.25 and dt 0.125 that is two passes, a total
        // of 0.25, which equals the delay and must not fire yet.
        for (int i = 1; i < c.framesAfterJoin; ++i) TimerManager::UpdatePass(c.dt, c.dt);
        EXPECT_EQ(fired, 0);
        TimerManager::UpdatePass(c.dt, c.dt);
        EXPECT_EQ(fired, 1);
        // Two more passes show that a finished one-shot is not run again, and that it has left the
        // table before the next case.
        TimerManager::UpdatePass(c.dt, c.dt);
        TimerManager::UpdatePass(c.dt, c.dt);
        EXPECT_EQ(fired, 1);  // exactly once, never advanced again
        EXPECT_EQ(TimerManager::ActiveCount(), 0u);
    }
}

TEST_F(TimersTest, StoppedGameTimeHoldsScaledTimersButNotUnscaledOnes) {
    int scaled = 0, unscaled = 0;
    TimerManager::SetWaitOneFrame([&] { ++scaled; });
    TimerManager::SetTimeout(0.05f, true, [&] { ++unscaled; });
    world.GetTime().timeScale = 0;
    // Ten frames give 0.2 s of real time but no game time. The unscaled timer passes its 0.05 s,
    // while the one-frame wait counts game time and stays held until the scale is 1 again.
    world.RunFrames(10, 0.02f);
    EXPECT_EQ(scaled, 0);
    EXPECT_EQ(unscaled, 1);
    world.GetTime().timeScale = 1;
    world.Frame(0.02f);
    EXPECT_EQ(scaled, 1);
}

TEST_F(TimersTest, IntervalTimerCountsSeveralIntervalsInOneFrameWithOneCallback) {
    int intervals = 0, completes = 0;
    // The delay is in seconds but the interval in milliseconds: 0.5 s, then 5 intervals of 100 ms.
    // The completion callback comes before the interval callback in the argument list.
    auto t = TimerManager::SetInterval(0.5f, 5, 100, false, [&] { ++completes; }, [&] { ++intervals; });
    TimerManager::LatePass();
    TimerManager::UpdatePass(0.55f, 0.55f);  // 0.05 past the delay: no interval yet
    EXPECT_EQ(t->currentCount, 0);
    TimerManager::UpdatePass(0.3f, 0.3f);  // 0.35 past: three intervals, 0.05 carried
    EXPECT_EQ(t->currentCount, 3);
    EXPECT_EQ(intervals, 1);
    // The time stands at 0.85 s. Three intervals of 0.1 s are taken off it, which leaves the delay
    // plus the 0.05 s not yet used.
    EXPECT_NEAR(t->fTimer, 0.5f + 0.05f, 1e-4);
    // 0.55 + 0.16 is 0.71, so 0.21 past the delay and two more intervals. The count reaches 5, and
    // the interval callback and the completion both run in this pass.
    TimerManager::UpdatePass(0.16f, 0.16f);  // 0.21 past: two more, reaches 5
    EXPECT_EQ(t->currentCount, 5);
    EXPECT_EQ(intervals, 2);
    EXPECT_EQ(completes, 1);
}

TEST_F(TimersTest, IntervalsUnderAMillisecondCountAsOneMillisecond) {
    for (float interval : {0.f, 0.25f}) {
        SCOPED_TRACE(interval);
        int intervals = 0;
        auto t = TimerManager::SetInterval(0, 0, interval, false, nullptr, [&] { ++intervals; });
        TimerManager::LatePass();
        // 1/64 s frames: 15.625 ms each, so 15 steps a frame and the rest carried over.
        for (int i = 0; i < 20000; ++i) TimerManager::UpdatePass(1.f / 64, 1.f / 64);
        // A frame covers 15 or 16 steps but makes one callback. The steps themselves show in
        // currentCount, about 312500 after 20000 frames.
        EXPECT_EQ(intervals, 20000);
        EXPECT_NEAR(t->currentCount, 20000 * 15.625, 2);
        EXPECT_LT(t->fTimer, 0.002f);
        TimerManager::ClearTimer(t->id, false);
        // A cleared timer is taken out during a pass. This one adds no time and empties the table
        // for the next interval value.
        TimerManager::UpdatePass(0, 0);
    }
}

TEST_F(TimersTest, EndlessIntervalOnlyCompletesWhenClearedWithInvoke) {
    // Both 0 and -1 mean no limit on the count.
    for (int repeat : {0, -1}) {
        int completes = 0, intervals = 0;
        auto t = TimerManager::SetInterval(0, repeat, 10, false, [&] { ++completes; }, [&] { ++intervals; });
        TimerManager::LatePass();
        for (int i = 0; i < 100; ++i) TimerManager::UpdatePass(0.02f, 0.02f);
        // A 20 ms frame holds two 10 ms intervals, yet there is one callback a frame, so 100 and
        // not 200.
        EXPECT_EQ(intervals, 100);
        EXPECT_EQ(completes, 0);
        // The completion runs inside this call, not in a later pass. The timer stays in the table
        // until the next pass, which is why a second clear can still meet it.
        TimerManager::ClearTimer(t->id, true);
        TimerManager::ClearTimer(t->id, true);  // already on its way out: no second completion
        EXPECT_EQ(completes, 1);
        TimerManager::UpdatePass(0.02f, 0.02f);
        EXPECT_EQ(intervals, 100);
        EXPECT_EQ(TimerManager::ActiveCount(), 0u);
    }
}

TEST_F(TimersTest, ClearingATimerStillWaitingToBeAddedDoesNothing) {
    int fired = 0;
    auto t = TimerManager::SetTimeout(0, [&] { ++fired; });
    // No late pass has run, so the timer is in the waiting list, where clearing by id does not
    // reach it. It is neither completed nor cancelled and fires as usual later.
    TimerManager::ClearTimer(t->id, true);
    EXPECT_EQ(fired, 0);
    world.RunFrames(3, 0.02f);
    EXPECT_EQ(fired, 1);
}

TEST_F(TimersTest, IdsCountFromOneAndAreNeverReused) {
    TimerManager::ResetForTests();
    std::vector<int> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(TimerManager::SetTimeout(0, [] {})->id);
    // The first three timers join, fire and leave the table, yet the next id is 4, so ids do not
    // depend on how many timers are left.
    TimerManager::LatePass();
    TimerManager::UpdatePass(0.1f, 0.1f);
    TimerManager::UpdatePass(0.1f, 0.1f);
    ids.push_back(TimerManager::SetTimeout(0, [] {})->id);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(TimersTest, StopKeepsAccumulatedTimeStartResumesResetRestarts) {
    int fired = 0;
    auto t = TimerManager::SetTimeout(0.1f, [&] { ++fired; });
    TimerManager::LatePass();
    TimerManager::UpdatePass(0.06f, 0.06f);
    TimerManager::Stop(t->id);
    // A whole second passes while the timer is stopped. Its time must stay at 0.06, so the pause
    // is not made up for later.
    TimerManager::UpdatePass(1.f, 1.f);
    EXPECT_EQ(fired, 0);
    EXPECT_FLOAT_EQ(t->fTimer, 0.06f);
    TimerManager::Start(t->id);
    // Without the reset the next pass would reach 0.12, over the 0.1 delay, and fire. From zero it
    // takes two passes.
    TimerManager::Reset(t->id);
    TimerManager::UpdatePass(0.06f, 0.06f);
    EXPECT_EQ(fired, 0);
    TimerManager::UpdatePass(0.06f, 0.06f);
    EXPECT_EQ(fired, 1);
}

TEST_F(TimersTest, CallbacksMayMakeAndClearTimersDuringTheWalk) {
    std::vector<std::string> log;
    TimerManager::SetTimeout(0, [&] {
        log.push_back("a");
        // The child made in the callback goes to the waiting list, not into the table being
        // walked. The clear that follows therefore spares it, but it does hit b, whose turn in
        // this walk is still to come.
        TimerManager::SetTimeout(0, [&] { log.push_back("child"); });
        TimerManager::ClearAllTimer(false);
    });
    TimerManager::SetTimeout(0, [&] { log.push_back("b"); });
    TimerManager::LatePass();
    TimerManager::UpdatePass(0.02f, 0.02f);
    EXPECT_EQ(log, (std::vector<std::string>{"a"}));  // b was cleared by a
    TimerManager::LatePass();
    TimerManager::UpdatePass(0.02f, 0.02f);
    TimerManager::UpdatePass(0.02f, 0.02f);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "child"}));
}

TEST_F(TimersTest, DriverAndPendingTimersSurviveASceneChange) {
    int fired = 0;
    TimerManager::SetTimeout(0.05f, [&] { ++fired; });
    // One frame lets the timer join the active table, so the scene change meets it there and not
    // in the waiting list.
    world.Frame(0.02f);
    world.RegisterScene("Next", [](eng::World&, eng::Node&) {});
    world.LoadSceneNow("Next");
    // The driver's node was made with a plain CreateNode, so its survival comes from the component
    // and not from how the test built it.
    ASSERT_NE(world.Find("Timers"), nullptr);
    world.RunFrames(5, 0.02f);
    EXPECT_EQ(fired, 1);
}

TEST_F(TimersTest, DestroyingTheDriverDropsEveryPendingCallback) {
    int fired = 0;
    TimerManager::SetTimeout(0.05f, [&] { ++fired; });
    world.Frame(0.01f);
    // The first timer has joined the active table by now and this one is still waiting, so both
    // lists hold something when the driver goes.
    TimerManager::SetTimeout(0.05f, [&] { ++fired; });
    world.Find("Timers")->DestroyImmediate();
    EXPECT_EQ(TimerManager::ActiveCount(), 0u);
    EXPECT_EQ(TimerManager::WaitingAddCount(), 0u);
    // A new driver runs on the same static tables. A callback left behind by the old one would
    // fire in the frames below.
    world.CreateNode("Timers2")->Add<TimerManager>();
    world.RunFrames(10, 0.02f);
    EXPECT_EQ(fired, 0);

    // Destroyed by the completion of the last active timer, in the middle of the walk.
    TimerManager::SetTimeout(0, [&] {
        ++fired;
        // The callback destroys its own driver while the pass is still walking the table, so the
        // walk must cope with the table being emptied under it.
        world.Find("Timers2")->DestroyImmediate();
    });
    world.RunFrames(3, 0.02f);
    EXPECT_EQ(fired, 1);
    world.CreateNode("Timers3")->Add<TimerManager>();
    world.Frame(0.02f);
    EXPECT_EQ(TimerManager::ActiveCount(), 0u);  // nothing left behind in the active table
}

}  // namespace
