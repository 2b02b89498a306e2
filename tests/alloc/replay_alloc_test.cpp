// Logging the day's inputs takes nothing from the heap, on the frame's side or the writer's, once
// the log's buffers are warm: counted at malloc level for the whole process.
#include <gtest/gtest.h>

#include <cstdint>

#include "game/run/ReplayRecorder.h"
#include "tests/alloc/BootedDay.h"
#include "tests/support/AllocCounter.h"

namespace {

TEST(ReplayLog, LoggedInputsAndTheirWritesAllocateNothing) {
    BootedDay booted{"bw_alloc_replay_"};
    booted.Open(false);
    eng::Handle<Game> day = booted.StartDay1(60);
    ASSERT_TRUE(OpenToMoves(day.Get()));
    ASSERT_TRUE(ReplayRecorder::Recording());
    ReplayInput in{.kind = ReplayInput::Kind::Swipe, .step = 100, .from = {3, 3}, .to = {3, 4}, .state = 1};
    // Warm: the first write makes the writer's own buffers.
    ReplayRecorder::Input(in);
    ReplayRecorder::Flush();

    const uint64_t before = AllocCount();
    for (int k = 0; k < 200; ++k) {
        in.step += 7;
        in.kind = k % 2 ? ReplayInput::Kind::Tap : ReplayInput::Kind::Swipe;
        ReplayRecorder::Input(in);
        if (k % 20 == 0) ReplayRecorder::Flush();  // written while inputs go on, and caught up
    }
    ReplayRecorder::Flush();
    booted.world.RunFrames(30, 1.f / 60);
    EXPECT_EQ(AllocCount() - before, 0u);
    EXPECT_EQ(ReplayRecorder::InputCount(), 201);
    booted.Close();
}

}  // namespace
