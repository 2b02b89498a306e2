// An idle day allocates nothing a frame once it runs: counted at malloc level for the whole
// process (libraries included), so this binary has its own allocator hook and runs alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/scene/World.h"
#include "game/app/GameApp.h"
#include "game/board/Game.h"
#include "game/online/BackendManager.h"
#include "tests/support/AllocCounter.h"
#include "tests/support/AppServices.h"

namespace fs = std::filesystem;

namespace {

bool OpenToMoves(const Game* b) {
    return b && b->CurGameStatus == Game::GameStatus::Gaming && b->CurCtrlStatus == Game::ControlStatus::Enable;
}

struct IdleDay : ::testing::TestWithParam<bool> {
    fs::path data = fs::temp_directory_path() / ("bw_alloc_day_" + std::to_string(::getpid()));
    eng::World world;
    eng::HeadlessPlatform headless;
    std::unique_ptr<GameApp> app;

    void SetUp() override {
        eng::Log::SetQuiet(true);
        ResetAppServices();
        headless.drawEnabled = GetParam();
        world.SetPlatform(&headless);
        app = std::make_unique<GameApp>(world);
    }
    void TearDown() override {
        app.reset();
        world.SetPlatform(nullptr);
        ResetAppServices();
        std::error_code ec;
        fs::remove_all(data, ec);
    }
};

TEST_P(IdleDay, FramesAfterTheOpeningAllocateNothing) {
    ASSERT_TRUE(app->Boot({BW_SHIPPED_DIR, data.string()}));
    eng::Random::Seed(1);
    eng::Handle<Game> day(app->StartDay(1));
    for (int i = 0; i < 600 && !OpenToMoves(day.Get()); ++i) world.Frame(1.f / 60);
    ASSERT_TRUE(OpenToMoves(day.Get()));
    // Ten idle seconds: the opening looks settle and the move hint has come up once.
    world.RunFrames(600, 1.f / 60);
    ASSERT_TRUE(OpenToMoves(day.Get()));
    // The backend answers on its own thread in wall time: its login and the profile sync that
    // follows are over before counting, or their work would land in the counted frames.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((!BackendManager::IsLoggedIn() || BackendManager::PendingReplies() > 0) && std::chrono::steady_clock::now() < until) {
        world.Frame(1.f / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(BackendManager::IsLoggedIn());
    ASSERT_EQ(BackendManager::PendingReplies(), 0u);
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
