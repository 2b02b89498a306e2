#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "AllocCounter.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/scene/World.h"
#include "game/app/GameApp.h"
#include "game/board/Game.h"
#include "game/common/AssetPackManager.h"
#include "game/common/EventManager.h"
#include "game/common/SoundManager.h"
#include "game/common/TimerManager.h"
#include "game/common/VersionManager.h"
#include "game/effects/FxPool.h"
#include "game/effects/GameFxManager.h"
#include "game/effects/ParticleMoveToTarget.h"
#include "game/pieces/Unit.h"
#include "game/pieces/UnitsPool.h"
#include "game/run/GameController.h"

// The busiest frames of a day: a settle check finds four groups of eleven (an L of each kind in
// each corner), keeps one piece of each and sends the other 40 off, each vanished piece sending its
// particle flight to the target counter, while the refill falls in. The shipped content, the real
// board template, headless: what a frame costs in game logic and scene update (no drawing).
// Counters per measured frame (frames while at least one flight is alive): "frame_us" mean,
// "max_frame_us", "allocs" heap allocations (operator new), "flights" the most flights alive.
namespace {

constexpr float kDt = 1.f / 60;

// Rows 0 to 6; four groups of 11: chick top left, frog top right, rabbit bottom left, bear bottom right.
constexpr const char* kBoard[7] = {
    "CCCCFFF", "CCCFFFF", "CCCRFFF", "CRBFRBF", "RRRCBBB", "RRRRBBB", "RRRBBBB",
};

UnitType Kind(char c) {
    switch (c) {
        case 'C': return UnitType::Chick;
        case 'F': return UnitType::Frog;
        case 'R': return UnitType::Rabbit;
        default: return UnitType::Bear;
    }
}

struct Busiest {
    eng::World world;
    GameApp app{world};
    std::string dataDir;
    Game* g = nullptr;
    bool ok = false;

    Busiest() {
        eng::Log::SetQuiet(true);
        char tmpl[] = "/tmp/bw_bench_fx_XXXXXX";
        if (const char* d = mkdtemp(tmpl)) dataDir = d;
        GameApp::Options o;
        o.dataDir = dataDir;
        if (!app.Boot(o)) return;
        eng::Random::Seed(7);
        g = app.StartDay(1);
        for (int i = 0; i < 600 && g && g->CurGameStatus != Game::GameStatus::Gaming; ++i) world.Frame(kDt);
        ok = g && g->CurGameStatus == Game::GameStatus::Gaming && FxPool::Instance;
        // Never decided: the cascades are measured again and again on the same day.
        if (g) {
            g->CurTargetTotal = g->CurTargetUINum = 1000000;
            g->CurChance = 1000000;
        }
    }
    ~Busiest() {
        if (GameController* gc = GameController::Instance) gc->ClearGame();
        world.Frame(kDt);
        std::error_code ec;
        if (!dataDir.empty()) std::filesystem::remove_all(dataDir, ec);
    }

    void Place() {
        g->ReturnUnitsToPool();
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 7; ++j) {
                Unit* u = UnitsPool::Instance->GetObj(Kind(kBoard[i][j]));
                const eng::Vec3 pos = g->PutOnBoard(i, j, *u);
                u->GetNode().SetOpacity(1);
                u->SetPos(i, j, pos, false, false, false, nullptr);
            }
        world.Frame(kDt);
    }

    struct Figures {
        int frames = 0;
        double seconds = 0, maxSeconds = 0;
        uint64_t allocs = 0;
        int flights = 0;
    };
    // One cascade from the settle check to rest; the frames with flights alive are measured.
    Figures Cascade() {
        Figures f;
        Place();
        eng::Random::Seed(7);
        g->DoCheckStatus();
        for (int i = 0; i < 600; ++i) {
            const uint64_t a0 = AllocCount();
            const auto t0 = std::chrono::steady_clock::now();
            world.Frame(kDt);
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            const uint64_t a = AllocCount() - a0;
            const int alive = g->GameFxManager ? g->GameFxManager->FlightCount() : 0;
            if (alive > 0) {
                ++f.frames;
                f.seconds += s;
                f.maxSeconds = std::max(f.maxSeconds, s);
                f.allocs += a;
                f.flights = std::max(f.flights, alive);
            } else if (f.frames > 0 && g->CurCtrlStatus == Game::ControlStatus::Enable) {
                break;
            }
        }
        world.RunFor(1, kDt);  // the last fades, banners and roll-ups end
        return f;
    }
};

void BM_BusiestBoardFrame(benchmark::State& state) {
    Busiest b;
    if (!b.ok) {
        state.SkipWithError("no shipped content or no board");
        return;
    }
    // Warm-up: the first cascades grow what a fresh world and fresh pieces grow once (tween pool,
    // timer blocks, the counters' and pieces' first animation parameters).
    for (int k = 0; k < 3; ++k) b.Cascade();
    Busiest::Figures total;
    for (auto _ : state) {
        const Busiest::Figures f = b.Cascade();
        state.SetIterationTime(f.frames ? f.seconds / f.frames : 0);
        total.frames += f.frames;
        total.seconds += f.seconds;
        total.maxSeconds = std::max(total.maxSeconds, f.maxSeconds);
        total.allocs += f.allocs;
        total.flights = std::max(total.flights, f.flights);
    }
    const double frames = total.frames ? double(total.frames) : 1;
    state.counters["frame_us"] = benchmark::Counter(total.seconds / frames * 1e6);
    state.counters["max_frame_us"] = benchmark::Counter(total.maxSeconds * 1e6);
    state.counters["allocs"] = benchmark::Counter(double(total.allocs) / frames);
    state.counters["flights"] = benchmark::Counter(double(total.flights));
    state.counters["frames"] = benchmark::Counter(frames / double(state.iterations()));
}
BENCHMARK(BM_BusiestBoardFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace
