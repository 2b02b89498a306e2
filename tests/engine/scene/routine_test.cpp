/*
 * Pins down when the scene's coroutines resume. Runner is a component whose routines wait in one
 * particular way and then record that they ran, mostly as a frame number. RoutineTest puts one on
 * a node and runs frame 1 before a test starts, so the first resumption can come in frame 2. The
 * tests then step frames of fixed length and compare the records, or count the routines the world
 * still holds after the owner is hidden or destroyed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/scene/Node.h"
#include "engine/scene/Routine.h"
#include "engine/scene/World.h"

using namespace eng;

namespace {

class Runner : public Component {
public:
    std::vector<int64_t> marks;  // frame numbers at which steps ran
    bool flag = false;
    int64_t Frame() const { return GetWorld().GetTime().frameCount; }

    Routine Frames() {
        marks.push_back(Frame());
        co_await NextFrame();
        marks.push_back(Frame());
        co_await NextFrame();
        marks.push_back(Frame());
    }
    Routine Seconds(float s) {
        co_await WaitSeconds(s);
        marks.push_back(Frame());
    }
    Routine RealSeconds(float s) {
        co_await WaitRealSeconds(s);
        marks.push_back(Frame());
    }
    Routine Until() {
        co_await WaitUntil([this] { return flag; });
        marks.push_back(Frame());
    }
    // log is a reference kept in the suspended routine, so the vector must live until the routine
    // ends. It hides the member of the same name.
    Routine AtEnd(std::vector<std::string>& log) {
        co_await EndOfFrame();
        log.push_back("end");
    }
    Routine Forever() {
        // Has no end of its own; it marks after the wait, so starting it records nothing yet.
        for (;;) {
            co_await NextFrame();
            marks.push_back(Frame());
        }
    }

protected:
    void LateUpdate() override {
        if (log) log->push_back("late");
    }

public:
    std::vector<std::string>* log = nullptr;
};

struct RoutineTest : ::testing::Test {
    World world;
    Runner* r = nullptr;
    void SetUp() override {
        r = &world.CreateNode("n")->Add<Runner>();
        world.Frame(0.01f);  // frame 1: started
    }
};

TEST_F(RoutineTest, RunsToFirstWaitAtOnceThenOneStepPerFrame) {
    r->StartRoutine(r->Frames());
    EXPECT_EQ(r->marks, (std::vector<int64_t>{1}));
    world.RunFrames(3, 0.01f);
    EXPECT_EQ(r->marks, (std::vector<int64_t>{1, 2, 3}));
}

TEST_F(RoutineTest, GameSecondsCountFramesAfterTheWaitBegan) {
    r->StartRoutine(r->Seconds(0.05f));
    world.RunFrames(4, 0.02f);  // 0.02, 0.04, 0.06 reached in frame 4
    EXPECT_EQ(r->marks, (std::vector<int64_t>{4}));
}

TEST_F(RoutineTest, GameSecondsStopWithTimeScaleRealSecondsDoNot) {
    world.GetTime().timeScale = 0;
    r->StartRoutine(r->Seconds(0.03f));
    r->StartRoutine(r->RealSeconds(0.03f));
    world.RunFrames(5, 0.01f);
    EXPECT_EQ(r->marks, (std::vector<int64_t>{4}));  // real: 0.01 x 3 after frame 1
}

TEST_F(RoutineTest, ConditionIsCheckedEachFrame) {
    r->StartRoutine(r->Until());
    world.RunFrames(2, 0.01f);
    EXPECT_TRUE(r->marks.empty());
    r->flag = true;
    world.Frame(0.01f);
    EXPECT_EQ(r->marks, (std::vector<int64_t>{4}));
}

TEST_F(RoutineTest, EndOfFrameResumesAfterLatePass) {
    std::vector<std::string> log;
    r->log = &log;
    r->StartRoutine(r->AtEnd(log));
    world.Frame(0.01f);
    EXPECT_EQ(log, (std::vector<std::string>{"late", "end"}));
}

TEST_F(RoutineTest, HidingOrDestroyingTheOwnerStopsRoutines) {
    r->StartRoutine(r->Forever());
    world.Frame(0.01f);
    EXPECT_EQ(r->marks.size(), 1u);
    r->GetNode().SetActive(false);
    // Hiding must drop the routine at once, without a frame in between.
    EXPECT_EQ(world.Routines().Count(), 0u);
    r->GetNode().SetActive(true);
    world.RunFrames(2, 0.01f);
    EXPECT_EQ(r->marks.size(), 1u);  // not restarted by showing again
    r->StartRoutine(r->Forever());
    r->GetNode().Destroy();
    world.RunFrames(2, 0.01f);
    // The component r pointed to is gone by now, so only the world is asked.
    EXPECT_EQ(world.Routines().Count(), 0u);
}

TEST_F(RoutineTest, HiddenComponentCannotStartRoutine) {
    r->GetNode().SetActive(false);
    // The coroutine object is made even so; its body must not run until it is started, or marks
    // would hold frame 1.
    r->StartRoutine(r->Frames());
    EXPECT_TRUE(r->marks.empty());
    EXPECT_EQ(world.Routines().Count(), 0u);
}

}  // namespace
