// The first cascade after the load allocates within its budget: the opening board's best
// line-making move on the shipped day 1 (seed 1), from the swipe until the board is at rest,
// headless and not drawn. Counted at malloc level for the whole process, once per process: a
// second cascade would be a warm one, so this binary runs each test alone.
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
#include "engine/render/Camera2D.h"
#include "engine/render/SceneDrawer.h"
#include "engine/scene/World.h"
#include "game/app/GameApp.h"
#include "game/board/BoardModel.h"
#include "game/board/Game.h"
#include "game/board/GameHint.h"
#include "game/common/TimerManager.h"
#include "game/online/BackendManager.h"
#include "game/pieces/Unit.h"
#include "tests/support/AllocCounter.h"
#include "tests/support/AppServices.h"

namespace fs = std::filesystem;

namespace {

// Allocations still made by the first cascade; the aim is none. Lower it as they go, never raise it.
constexpr uint64_t kFirstCascadeAllocBudget = 126;

bool OpenToMoves(const Game* b) {
    return b && b->CurGameStatus == Game::GameStatus::Gaming && b->CurCtrlStatus == Game::ControlStatus::Enable;
}

bool AtRest(const Game& g) {
    if (g.CurCtrlStatus != Game::ControlStatus::Enable) return false;
    for (const auto& row : g.GridUnits)
        for (const auto& cell : row)
            if (!cell.Get() || cell.Get()->IsMoving) return false;
    return TimerManager::ActiveCount() == 0 && TimerManager::WaitingAddCount() == 0;
}

struct FirstCascade : ::testing::Test {
    fs::path data = fs::temp_directory_path() / ("bw_alloc_cascade_" + std::to_string(::getpid()));
    eng::World world;
    eng::HeadlessPlatform headless;
    std::unique_ptr<GameApp> app;

    void SetUp() override {
        eng::Log::SetQuiet(true);
        ResetAppServices();
        headless.drawEnabled = false;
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

TEST_F(FirstCascade, BestOpeningMoveUntilAtRestStaysWithinItsAllocationBudget) {
    ASSERT_TRUE(app->Boot({BW_SHIPPED_DIR, data.string()}));
    eng::Random::Seed(1);
    eng::Handle<Game> day(app->StartDay(1));
    for (int i = 0; i < 600 && !OpenToMoves(day.Get()); ++i) world.Frame(1.f / 60);
    ASSERT_TRUE(OpenToMoves(day.Get()));
    world.RunFrames(180, 1.f / 60);  // the opening looks settle
    // The backend answers on its own thread in wall time: its login and sync are over first, or
    // their work would land in the counted frames.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((!BackendManager::IsLoggedIn() || BackendManager::PendingReplies() > 0) && std::chrono::steady_clock::now() < until) {
        world.Frame(1.f / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(BackendManager::IsLoggedIn());
    ASSERT_EQ(BackendManager::PendingReplies(), 0u);
    world.RunFrames(30, 1.f / 60);

    Game* g = day.Get();
    ASSERT_NE(g, nullptr);
    eng::Camera2D* cam = eng::SceneDrawer::FindCamera(world);
    ASSERT_NE(cam, nullptr);
    ASSERT_TRUE(g->gameHint);
    ASSERT_TRUE(AtRest(*g));
    const GameHint::Move m = BoardModel::FindBest(g->gameHint->ReadCells());
    ASSERT_GT(m.Count, 0) << "the opening board has no line-making move";
    Int2 to = m.From;
    switch (m.Dir) {
        case Direction::Type::Up: to.x -= 1; break;
        case Direction::Type::Down: to.x += 1; break;
        case Direction::Type::Left: to.y -= 1; break;
        case Direction::Type::Right: to.y += 1; break;
        case Direction::Type::None: break;
    }
    const eng::Vec2 a = cam->WorldToScreen(g->TsCellPos[size_t(m.From.x)][size_t(m.From.y)]->WorldPosition());
    const eng::Vec2 b = cam->WorldToScreen(g->TsCellPos[size_t(to.x)][size_t(to.y)]->WorldPosition());
    const int score = g->CurScore;

    const uint64_t before = AllocCount();
    g->OnSwipe(a.x, a.y, b.x, b.y, 0, 0);
    int frames = 0;
    for (; frames < 1200; ++frames) {
        world.Frame(1.f / 60);
        if (frames > 10 && AtRest(*g)) break;
    }
    const uint64_t made = AllocCount() - before;

    ASSERT_LT(frames, 1200) << "the board did not come to rest";
    ASSERT_GT(g->CurScore, score) << "the move cleared nothing, so nothing was counted";
    EXPECT_LE(made, kFirstCascadeAllocBudget) << "over " << frames << " frames";
}

}  // namespace
