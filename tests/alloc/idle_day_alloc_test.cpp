// An idle day allocates nothing a frame once it runs: counted at malloc level for the whole
// process (libraries included), so this binary has its own allocator hook and runs alone.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/alloc/BootedDay.h"
#include "tests/support/AllocCounter.h"

namespace {

struct IdleDay : ::testing::TestWithParam<bool> {
    BootedDay day{"bw_alloc_day_"};
    eng::World& world = day.world;
    eng::HeadlessPlatform& headless = day.headless;

    void SetUp() override { day.Open(GetParam()); }
    void TearDown() override { day.Close(); }
};

TEST_P(IdleDay, FramesAfterTheOpeningAllocateNothing) {
    // Ten idle seconds: the opening looks settle and the move hint has come up once.
    eng::Handle<Game> d = day.StartDay1(600);
    ASSERT_TRUE(OpenToMoves(d.Get()));
    world.RunFrames(60, 1.f / 60);  // what the answers started has run its course

    constexpr int kFrames = 600;
    int framesThatAllocated = 0;
    uint64_t total = 0;
    for (int i = 0; i < kFrames; ++i) {
        const uint64_t before = AllocCount();
        world.Frame(1.f / 60);
        const uint64_t made = AllocCount() - before;
        total += made;
        framesThatAllocated += made > 0;
    }
    EXPECT_EQ(total, 0u) << framesThatAllocated << " of " << kFrames << " idle frames allocated";
    if (GetParam()) {
        EXPECT_GT(headless.Null().LastFrameDrawCalls(), 0);  // the frames really drew
    }
}

INSTANTIATE_TEST_SUITE_P(Headless, IdleDay, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Drawing" : "NotDrawing"; });

}  // namespace
