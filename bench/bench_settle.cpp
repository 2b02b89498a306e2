#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/AllocCounter.h"
#include "BoardBench.h"
#include "engine/content/Template.h"
#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/render/Camera2D.h"
#include "engine/render/SceneDrawer.h"
#include "engine/scene/EngineComponents.h"
#include "engine/scene/World.h"
#include "game/board/BoardComponents.h"
#include "game/board/Game.h"
#include "game/common/EventManager.h"
#include "game/common/SoundManager.h"
#include "game/common/TimerManager.h"
#include "game/data/DataManager.h"
#include "game/data/FileTableSource.h"
#include "game/effects/EffectComponents.h"
#include "game/effects/FxPool.h"
#include "game/pieces/PieceComponents.h"
#include "game/pieces/Unit.h"
#include "game/pieces/UnitTemplateSource.h"
#include "game/pieces/UnitsPool.h"
#include "game/pieces/UnitsPropPool.h"
#include "game/run/GameController.h"
#include "game/story/StoryComponents.h"

// The settle rules on the shipped board: finding lines on many boards, and whole shots from the
// player's move until the board is at rest again, with the shipped tables, piece, effect and board
// templates on a headless platform.
namespace {

using ShotBench = BoardBench;

// Arg 0: the dry run of an exchange (lines as found); arg 1: the settle check's full search (the
// lines joined into clear groups; the clear sound's request included). Time per board.
void BM_CheckClear(benchmark::State& state) {
    ShotBench b;
    if (!b.g) {
        state.SkipWithError("tables or templates missing");
        return;
    }
    const bool justCheck = state.range(0) == 0;
    const auto boards = SeededBoards(1000);
    for (size_t i = 0; i < boards.size(); ++i) {  // warm: the lists reach their largest sizes
        b.SetKinds(boards[i]);
        b.g->CheckClear(justCheck);
    }
    uint64_t allocs = 0, groups = 0, n = 0;
    for (auto _ : state) {
        // One pass over the set; giving a board its kinds is 49 stores.
        for (const auto& kinds : boards) {
            b.SetKinds(kinds);
            const uint64_t before = AllocCount();
            const auto& found = b.g->CheckClear(justCheck);
            allocs += AllocCount() - before;
            groups += found.size();
            benchmark::DoNotOptimize(found.data());
            ++n;
        }
    }
    state.counters["per_board"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["groups_per_board"] = double(groups) / double(n ? n : 1);
    state.counters["allocs_per_board"] = double(allocs) / double(n ? n : 1);
}
BENCHMARK(BM_CheckClear)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A whole shot through the gesture handler: the player's exchange makes a line, the line clears,
// the board refills (cascades count into the same shot), particles fly, until the board is at rest
// and every scheduled check has come. Frames of 1/60 s, headless. "wall_ms_per_game_s": wall time
// spent per second of game time. Arg 1: each frame is drawn to the null renderer (as the scripted
// driver's frames are); arg 0: nothing is drawn.
void BM_ShotToRest(benchmark::State& state) {
    ShotBench b;
    if (!b.g) {
        state.SkipWithError("tables or templates missing");
        return;
    }
    b.platform.drawEnabled = state.range(0) == 1;
    using U = UnitType;
    const U C = U::Chick, F = U::Frog, R = U::Rabbit, B = U::Bear;
    // Row 0 becomes three chicks when (0, 2) and (1, 2) exchange.
    // clang-format off
    const std::array<UnitType, 49> board = {
        C, C, F, R, B, F, R,
        F, R, C, B, R, C, B,
        R, B, R, C, F, R, C,
        C, F, C, R, B, F, R,
        B, R, B, F, C, B, F,
        F, C, F, B, R, C, B,
        R, B, R, C, F, R, C,
    };
    // clang-format on
    eng::Camera2D* cam = eng::SceneDrawer::FindCamera(b.world);
    b.g->CurTargetTotal = 1 << 30;  // the day is never decided by these shots
    double wall = 0, game = 0;
    int64_t shots = 0;
    uint32_t seed = 1;
    for (auto _ : state) {
        state.PauseTiming();
        eng::Random::Seed(seed++);
        b.Place(board);
        b.g->CurChance = 20;
        b.world.Frame(1.f / 60);
        const eng::Vec2 from = cam->WorldToScreen(b.g->TsCellPos[0][2]->WorldPosition());
        const eng::Vec2 to = cam->WorldToScreen(b.g->TsCellPos[1][2]->WorldPosition());
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const double t0 = b.world.GetTime().time;
        b.g->OnSwipe(from.x, from.y, to.x, to.y, 0, 0);
        if (b.g->GridUnits[1][2].Get() == nullptr || b.g->CurChance == 20) {
            state.SkipWithError("the swipe made no move");
            return;
        }
        for (int f = 0; f < 1200; ++f) {
            b.world.Frame(1.f / 60);
            if (b.AtRest()) break;
        }
        game += b.world.GetTime().time - t0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++shots;
    }
    state.counters["game_s_per_shot"] = game / double(shots ? shots : 1);
    state.counters["wall_ms_per_game_s"] = game > 0 ? 1000 * wall / game : 0;
}
BENCHMARK(BM_ShotToRest)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
