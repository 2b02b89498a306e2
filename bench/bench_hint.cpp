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
#include "game/board/GameHint.h"
#include "game/run/SkillManager.h"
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

// The move hint's scan against the naive search on many boards, and frames with a skill effect
// playing, on the shipped board with the shipped tables and templates on a headless platform.
namespace {

using HintBench = BoardBench;

// The search without the hint's walks: every exchange of two neighbouring movable animals of
// different kinds, tried on the board and looked at by the settle check's full line search.
int NaiveSearch(Game& g) {
    int found = 0;
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 7; ++c)
            for (Int2 d : {Int2{0, 1}, Int2{1, 0}}) {
                const Int2 q{r + d.x, c + d.y};
                if (!Game::CheckPosVaild(q)) continue;
                Unit* a = g.GridUnits[r][c].Get();
                Unit* b = g.GridUnits[q.x][q.y].Get();
                if (!g.IsMovable(a) || !g.IsMovable(b) || a->Type == b->Type) continue;
                std::swap(g.GridUnits[r][c], g.GridUnits[q.x][q.y]);
                if (!g.CheckClear(true).empty()) ++found;
                std::swap(g.GridUnits[r][c], g.GridUnits[q.x][q.y]);
            }
    return found;
}

// The hint's scan (read the board, walk each cell's four neighbours) and the naive search over the
// same 1,000 seeded boards, interleaved in one run. "ratio": scan time / naive time.
void BM_HintScanVsNaive(benchmark::State& state) {
    HintBench b;
    if (!b.g || !b.g->gameHint) {
        state.SkipWithError("tables or templates missing");
        return;
    }
    const auto boards = SeededBoards(1000);
    using Clock = std::chrono::steady_clock;
    double scan = 0, naive = 0;
    uint64_t n = 0, allocs = 0, found = 0;
    for (const auto& kinds : boards) {  // warm
        b.SetKinds(kinds);
        NaiveSearch(*b.g);
    }
    for (auto _ : state) {
        for (const auto& kinds : boards) {
            b.SetKinds(kinds);
            const auto t0 = Clock::now();
            const uint64_t a0 = AllocCount();
            const GameHint::Move m = BoardModel::FindBest(b.g->gameHint->ReadCells());
            allocs += AllocCount() - a0;
            const auto t1 = Clock::now();
            const int k = NaiveSearch(*b.g);
            const auto t2 = Clock::now();
            benchmark::DoNotOptimize(m);
            benchmark::DoNotOptimize(k);
            found += m.Count > 0;
            scan += std::chrono::duration<double>(t1 - t0).count();
            naive += std::chrono::duration<double>(t2 - t1).count();
            ++n;
        }
        state.SetIterationTime(scan + naive);
    }
    state.counters["scan_us_per_board"] = scan * 1e6 / double(n ? n : 1);
    state.counters["naive_us_per_board"] = naive * 1e6 / double(n ? n : 1);
    state.counters["ratio"] = naive > 0 ? scan / naive : 0;
    state.counters["scan_allocs_per_board"] = double(allocs) / double(n ? n : 1);
    state.counters["boards_with_a_move"] = double(found) / double(n ? n : 1);
}
BENCHMARK(BM_HintScanVsNaive)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The chick's egg bomb fired again and again at a merged piece on a quiet board: the frames while
// its effect plays up to its hit frame (the effect from the pool, its animation, its particles),
// apart from the effect's first frame, and the frames after the hit until the board is at rest (the
// cleared pieces' flights and the refill too). Counted once the pools are warm (after two uses).
void BM_SkillEffectFrame(benchmark::State& state) {
    HintBench b;
    if (!b.g) {
        state.SkipWithError("tables or templates missing");
        return;
    }
    const std::array<UnitType, 49> quiet = [] {
        std::array<UnitType, 49> k{};
        for (int i = 0; i < 49; ++i) k[size_t(i)] = UnitType((i % 7 + 2 * (i / 7)) % 4);
        return k;
    }();
    using Clock = std::chrono::steady_clock;
    uint64_t playFrames = 0, playAllocs = 0, afterFrames = 0, afterAllocs = 0, firstAllocs = 0, fires = 0;
    double playTime = 0;
    auto fire = [&](bool count) {
        b.Place(quiet);
        b.g->CurChance = 100;
        b.g->CurTargetTotal = 1000000;
        for (int f = 0; f < 30; ++f) b.world.Frame(1.f / 60);  // the new pieces' own start
        Unit* target = b.g->GridUnits[3][3].Get();
        target->AddNum(1);
        GameController::SkillManager->GetInfo(UnitType::Chick).CurCount = 1000;
        b.g->RefreshSkillUI();
        b.g->OnSkill(0);
        b.g->DoSkill(*target);
        bool hit = false;
        for (int f = 0; f < 600 && !(hit && b.AtRest()); ++f) {
            const uint64_t a0 = AllocCount();
            const auto t0 = Clock::now();
            b.world.Frame(1.f / 60);
            const auto t1 = Clock::now();
            const uint64_t da = AllocCount() - a0;
            const bool wasHit = hit;
            hit = hit || b.g->GridUnits[3][2].Get() == nullptr || b.g->GridUnits[3][2].Get()->IsMoving;
            if (!count) continue;
            if (!hit && f == 0) {
                firstAllocs += da;  // the effect's start: its clip's first state and its emitters
            } else if (!hit) {
                ++playFrames;
                playAllocs += da;
                playTime += std::chrono::duration<double>(t1 - t0).count();
            } else if (wasHit) {
                ++afterFrames;
                afterAllocs += da;
            }
        }
    };
    fire(false);  // warms the pools, the buffers and the sounds
    fire(false);
    for (auto _ : state) {
        const double before = playTime;
        fire(true);
        ++fires;
        state.SetIterationTime(playTime - before);
    }
    state.counters["effect_frames"] = double(playFrames);
    state.counters["us_per_effect_frame"] = playTime * 1e6 / double(playFrames ? playFrames : 1);
    state.counters["allocs_per_effect_frame"] = double(playAllocs) / double(playFrames ? playFrames : 1);
    state.counters["allocs_first_frame"] = double(firstAllocs) / double(fires ? fires : 1);
    state.counters["allocs_per_frame_after_hit"] = double(afterAllocs) / double(afterFrames ? afterFrames : 1);
}
BENCHMARK(BM_SkillEffectFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(10);

}  // namespace
