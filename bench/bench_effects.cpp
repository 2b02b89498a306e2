#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/AllocCounter.h"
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
// "p99_frame_us", "max_frame_us", "allocs" heap allocations (operator new), "flights" the most
// flights alive, "frames" measured frames per cascade.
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
    std::vector<double> samples;  // every measured frame, seconds (room made before measuring)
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
                if (samples.size() < samples.capacity()) samples.push_back(s);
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
    b.samples.clear();
    b.samples.reserve(size_t(state.max_iterations) * 600);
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
    if (!b.samples.empty()) {
        std::sort(b.samples.begin(), b.samples.end());
        state.counters["p99_frame_us"] = benchmark::Counter(b.samples[b.samples.size() * 99 / 100] * 1e6);
    }
    state.counters["allocs"] = benchmark::Counter(double(total.allocs) / frames);
    state.counters["flights"] = benchmark::Counter(double(total.flights));
    state.counters["frames"] = benchmark::Counter(frames / double(state.iterations()));
}
// The flights alone: 40 disappear flights leave 40 cells in one frame and fly to the target counter
// on the same board, nothing else moving. Once the pool is warm a frame allocates nothing.
void BM_FortyFlightsFrame(benchmark::State& state) {
    Busiest b;
    if (!b.ok) {
        state.SkipWithError("no shipped content or no board");
        return;
    }
    Game* g = b.g;
    auto launch = [&] {
        g->CurTargetNum += 40;  // the logic counted them: every particle lowers the shown target
        for (int k = 0; k < 40; ++k) {
            eng::Node* fx = FxPool::Instance->GetFx(FxPool::FxType::FxUnitDisappear, g->FxParent.Get());
            fx->SetWorldPosition(g->TsCellPos[size_t(k / 7)][size_t(k % 7)]->WorldPosition());
            fx->Get<ParticleMoveToTarget>()->Init(&g->TextTarget->GetNode(), 1, true,
                                                  Unit::UnitClearParticleColor[size_t(k % 4)]);
            fx->SetActive(true);
        }
    };
    auto fly = [&](uint64_t* allocs, double* seconds, int* frames) {
        for (int i = 0; i < 600 && !g->GameFxManager->IsAllOver(); ++i) {
            const uint64_t a0 = AllocCount();
            const auto t0 = std::chrono::steady_clock::now();
            b.world.Frame(kDt);
            if (seconds) *seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (allocs) *allocs += AllocCount() - a0;
            if (frames) ++*frames;
        }
        b.world.RunFor(0.5f, kDt);
    };
    // The very first round on a fresh pool: what the warming at pool build leaves to grow.
    uint64_t firstAllocs = 0;
    const uint64_t f0 = AllocCount();
    launch();
    firstAllocs = AllocCount() - f0;
    fly(&firstAllocs, nullptr, nullptr);
    for (int k = 0; k < 2; ++k) {
        launch();
        fly(nullptr, nullptr, nullptr);
    }
    uint64_t allocs = 0, launchAllocs = 0;
    double seconds = 0;
    int frames = 0;
    for (auto _ : state) {
        const uint64_t a0 = AllocCount();
        launch();
        launchAllocs += AllocCount() - a0;
        double s = 0;
        int n = 0;
        fly(&allocs, &s, &n);
        seconds += s;
        frames += n;
        state.SetIterationTime(n ? s / n : 0);
    }
    const double f = frames ? double(frames) : 1;
    state.counters["frame_us"] = benchmark::Counter(seconds / f * 1e6);
    state.counters["allocs"] = benchmark::Counter(double(allocs) / f);
    state.counters["launch_allocs"] = benchmark::Counter(double(launchAllocs) / double(state.iterations()));
    state.counters["frames"] = benchmark::Counter(f / double(state.iterations()));
    state.counters["first_round_allocs"] = benchmark::Counter(double(firstAllocs));
}
BENCHMARK(BM_FortyFlightsFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

BENCHMARK(BM_BusiestBoardFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace
