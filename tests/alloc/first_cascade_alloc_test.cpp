// The first cascade after the load allocates within its budget: the opening board's best
// line-making move on the shipped day 1 (seed 1), from the swipe until the board is at rest,
// headless and not drawn. Counted at malloc level for the whole process, once per process: a
// second cascade would be a warm one, so this binary runs each test alone.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/render/Camera2D.h"
#include "engine/render/SceneDrawer.h"
#include "game/board/BoardModel.h"
#include "game/board/GameHint.h"
#include "game/common/TimerManager.h"
#include "game/pieces/Unit.h"
#include "tests/alloc/BootedDay.h"
#include "tests/support/AllocCounter.h"

namespace {

// The count popups, the sounds, the board's lists and the drawing scratch are all made at load.
constexpr uint64_t kFirstCascadeAllocBudget = 0;

bool AtRest(const Game& g) {
    if (g.CurCtrlStatus != Game::ControlStatus::Enable) return false;
    for (const auto& row : g.GridUnits)
        for (const auto& cell : row)
            if (!cell.Get() || cell.Get()->IsMoving) return false;
    return TimerManager::ActiveCount() == 0 && TimerManager::WaitingAddCount() == 0;
}

struct FirstCascade : ::testing::Test {
    BootedDay booted{"bw_alloc_cascade_"};
    eng::World& world = booted.world;

    void SetUp() override { booted.Open(false); }
    void TearDown() override { booted.Close(); }
};

TEST_F(FirstCascade, BestOpeningMoveUntilAtRestStaysWithinItsAllocationBudget) {
    eng::Handle<Game> day = booted.StartDay1(180);  // the opening looks settle
    ASSERT_TRUE(OpenToMoves(day.Get()));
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
