// One frame of a running day: the shipped content, day 1 on seed 1, after the animals ran in and
// the board opened to moves. Headless with drawing (the null renderer: every draw call is made
// and counted), headless without drawing (what the driver does without --screenshot), and the
// software renderer drawing every frame, and the screenshot path's own platform (which draws a
// frame only when it is read: "drawn_frames" counts the frames it drew); each idle and with 500
// particles alive.
// "allocs" counts malloc-level allocations a frame (libraries included); on the software path
// "present_allocs" is the share made inside the renderer's present.
// Instruction counts: bench/frame_instructions.sh runs BM_DayFrameCounted (a fixed number of
// frames, so that callgrind's total divides exactly) and prints instructions a frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/platform/sdl/SoftwarePlatform.h"
#include "engine/render/Camera2D.h"
#include "engine/render/ParticleEmitter.h"
#include "engine/render/SceneDrawer.h"
#include "engine/scene/World.h"
#include "game/app/GameApp.h"
#include "game/board/Game.h"
#include "game/board/BoardModel.h"
#include "game/board/GameHint.h"
#include "game/common/TimerManager.h"
#include "game/online/BackendManager.h"
#include "game/pieces/Unit.h"
#include "tests/support/AllocCounter.h"
#include "tests/support/AppServices.h"

// Kept out of line so that callgrind can count exactly the frames (--toggle-collect).
extern "C" __attribute__((noinline)) void BwBenchFrame(eng::World& w, float dt) { w.Frame(dt); }

namespace {
namespace fs = std::filesystem;

enum class Backend { HeadlessDrawing, HeadlessNoDraw, Software, Offscreen };

// The software path, drawing split from the present so that their allocations are told apart.
class SplitSoftware : public eng::Platform {
public:
    eng::SoftwarePlatform inner{{540, 1170}};
    uint64_t presentAllocs = 0;
    void PollInput(eng::World& w) override { inner.PollInput(w); }
    void Draw(eng::World& w) override {
        eng::Renderer* r = inner.GetRenderer();
        if (!r) return;
        eng::SceneDrawer::Draw(w, *r);
        const uint64_t before = AllocCount();
        r->Present();
        presentAllocs += AllocCount() - before;
    }
    eng::Renderer* GetRenderer() override { return inner.GetRenderer(); }
};


struct RunningDay {
    fs::path data = fs::temp_directory_path() / ("bw_bench_day_" + std::to_string(::getpid()));
    eng::World world;
    eng::HeadlessPlatform headless;
    std::unique_ptr<SplitSoftware> software;
    std::unique_ptr<eng::SoftwarePlatform> offscreen;
    std::unique_ptr<GameApp> app;
    bool ok = false;

    RunningDay(Backend backend, int particles) {
        eng::Log::SetQuiet(true);
        ResetAppServices();
        if (backend == Backend::Software) {
            software = std::make_unique<SplitSoftware>();
            world.SetPlatform(software.get());
        } else if (backend == Backend::Offscreen) {
            offscreen = std::make_unique<eng::SoftwarePlatform>(eng::Vec2{540, 1170});
            world.SetPlatform(offscreen.get());
        } else {
            headless.drawEnabled = backend == Backend::HeadlessDrawing;
            world.SetPlatform(&headless);
        }
        app = std::make_unique<GameApp>(world);
        if (!app->Boot({BW_SHIPPED_DIR, data.string()})) return;
        eng::Random::Seed(1);
        eng::Handle<Game> g(app->StartDay(1));
        for (int i = 0; i < 600 && !Open(g); ++i) world.Frame(1.f / 60);
        if (!Open(g)) return;
        world.RunFrames(180, 1.f / 60);  // the opening looks settle
        if (particles > 0) {
            // Long-lived, slow particles over the board, as a burst of flights would leave.
            eng::Node* n = g->GetNode().AddChild("BenchParticles");
            auto& e = n->Add<eng::ParticleEmitter>();
            e.Bursts = "0:" + std::to_string(particles);
            e.Duration = 1;
            e.MaxParticles = particles;
            e.StartLifetimeMin = e.StartLifetimeMax = 1e6f;
            e.StartSpeedMin = 5;
            e.StartSpeedMax = 20;
            e.StartSizeMin = e.StartSizeMax = 24;
            e.ShapeRadius = 400;
            e.Play();
            world.RunFrames(30, 1.f / 60);
            if (e.ParticleCount() != particles) return;
        }
        ok = Open(g);
    }
    ~RunningDay() {
        app.reset();
        world.SetPlatform(nullptr);
        ResetAppServices();
        std::error_code ec;
        fs::remove_all(data, ec);
    }
    static bool Open(const eng::Handle<Game>& h) {
        const Game* b = h.Get();
        return b && b->CurGameStatus == Game::GameStatus::Gaming && b->CurCtrlStatus == Game::ControlStatus::Enable;
    }
};

void BM_DayFrame(benchmark::State& state) {
    const auto backend = Backend(state.range(0));
    const int particles = int(state.range(1));
    RunningDay day(backend, particles);
    if (!day.ok) {
        state.SkipWithError("the shipped day 1 did not open to moves");
        return;
    }
    if (day.software) day.software->presentAllocs = 0;
    const uint64_t before = AllocCount();
    for (auto _ : state) BwBenchFrame(day.world, 1.f / 60);
    const double frames = double(state.iterations());
    state.counters["allocs"] = double(AllocCount() - before) / frames;
    if (day.software) state.counters["present_allocs"] = double(day.software->presentAllocs) / frames;
    if (day.offscreen) state.counters["drawn_frames"] = day.offscreen->DrawnFrames();
}
BENCHMARK(BM_DayFrame)
    ->ArgNames({"backend", "particles"})
    ->Args({int(Backend::HeadlessDrawing), 0})
    ->Args({int(Backend::HeadlessNoDraw), 0})
    ->Args({int(Backend::Software), 0})
    ->Args({int(Backend::Offscreen), 0})
    ->Args({int(Backend::HeadlessDrawing), 500})
    ->Args({int(Backend::HeadlessNoDraw), 500})
    ->Args({int(Backend::Software), 500})
    ->Args({int(Backend::Offscreen), 500})
    ->Unit(benchmark::kMicrosecond);

// The same frames, a fixed count of them (no estimation runs): for callgrind. 100 frames stay
// clear of the move hint, which comes after five idle seconds.
constexpr int kCountedFrames = 100;
BENCHMARK(BM_DayFrame)
    ->Name("BM_DayFrameCounted")
    ->ArgNames({"backend", "particles"})
    ->ArgsProduct({{int(Backend::HeadlessDrawing), int(Backend::HeadlessNoDraw), int(Backend::Software),
                    int(Backend::Offscreen)},
                   {0, 500}})
    ->Iterations(kCountedFrames)
    ->Unit(benchmark::kMicrosecond);

// The first cascade after the load: the opening board's best line-making move on the shipped
// day 1 (seed 1), from the swipe until the board is at rest again, headless (arg 1: drawn to the
// null renderer, arg 0: not drawn). "allocs" counts malloc-level allocations over the whole
// cascade, once per process start; the budget is none (pools, glyphs, pictures and sounds warmed
// at load). One iteration: a second cascade would be a warm one.
bool AtRest(const Game& g) {
    if (g.CurCtrlStatus != Game::ControlStatus::Enable) return false;
    for (const auto& row : g.GridUnits)
        for (const auto& cell : row)
            if (!cell.Get() || cell.Get()->IsMoving) return false;
    return TimerManager::ActiveCount() == 0 && TimerManager::WaitingAddCount() == 0;
}

void BM_FirstCascade(benchmark::State& state) {
    RunningDay day(state.range(0) ? Backend::HeadlessDrawing : Backend::HeadlessNoDraw, 0);
    if (!day.ok) {
        state.SkipWithError("the shipped day 1 did not open to moves");
        return;
    }
    // The backend answers on its own thread in wall time: its login and sync are over first.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((!BackendManager::IsLoggedIn() || BackendManager::PendingReplies() > 0) && std::chrono::steady_clock::now() < until) {
        day.world.Frame(1.f / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    day.world.RunFrames(30, 1.f / 60);
    Game* g = day.app->CurrentGame();
    eng::Camera2D* cam = eng::SceneDrawer::FindCamera(day.world);
    const GameHint::Move m = g && g->gameHint ? BoardModel::FindBest(g->gameHint->ReadCells()) : GameHint::Move{};
    if (!g || !cam || m.Count == 0 || !AtRest(*g)) {
        state.SkipWithError("no line-making move on a board at rest");
        return;
    }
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
    uint64_t allocs = 0;
    int frames = 0;
    for (auto _ : state) {
        const uint64_t before = AllocCount();
        g->OnSwipe(a.x, a.y, b.x, b.y, 0, 0);
        for (; frames < 1200; ++frames) {
            day.world.Frame(1.f / 60);
            if (frames > 10 && AtRest(*g)) break;
        }
        allocs = AllocCount() - before;
    }
    if (g->CurScore == score) state.SkipWithError("the move cleared nothing");
    state.counters["allocs"] = double(allocs);
    state.counters["frames"] = frames;
}
BENCHMARK(BM_FirstCascade)->ArgName("drawing")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
