// The move log's costs. BM_ReplayLogDay: one day's logging, its header and 60 inputs posted to
// the writer (the copy to the writer included, the disk not): per input it is what a frame with a
// move pays, and a frame without one pays nothing. BM_ReplayResume: a continued day of 40 moves
// (shipped day 41, seed 1, best moves) played fast before its first frame, against the same day
// started fresh; "extra_ms" is the resumed first frame's delay over the fresh one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/scene/World.h"
#include "game/app/GameApp.h"
#include "game/board/BoardModel.h"
#include "game/board/Game.h"
#include "game/board/GameHint.h"
#include "game/board/ReplayPlayback.h"
#include "game/driver/ReplayVerifier.h"
#include "game/run/GameController.h"
#include "game/run/ReplayRecorder.h"
#include "tests/support/AllocCounter.h"
#include "tests/support/AppServices.h"

namespace {
namespace fs = std::filesystem;

void BM_ReplayLogDay(benchmark::State& state) {
    const fs::path data = fs::temp_directory_path() / ("bw_bench_replay_" + std::to_string(::getpid()));
    eng::Log::SetQuiet(true);
    ReplayRecorder::SetFolder(data.string());
    ReplayRecorder::BeginRun();
    DayReplay header;
    header.gameVersion = header.contentVersion = "1.0.0";
    header.contentDigest = std::string(64, '0');
    header.run.Level = 1;
    header.run.PassedLevelSceneIds = {8};
    header.talents = {0, 0, 0, 0, 0};
    ReplayInput in{.kind = ReplayInput::Kind::Swipe, .from = {3, 3}, .to = {3, 4}, .state = 0x1234567890abcdefull};
    uint64_t allocs = 0;
    for (auto _ : state) {
        ReplayRecorder::BeginDay(header);
        const uint64_t before = AllocCount();
        for (int k = 0; k < 60; ++k) {
            in.step = 100 + 90 * k;
            ReplayRecorder::Input(in);
        }
        allocs += AllocCount() - before;
        state.PauseTiming();
        ReplayRecorder::Flush();
        state.ResumeTiming();
    }
    state.counters["per_input_us"] =
        benchmark::Counter(double(state.iterations()) * 60, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_input"] = double(allocs) / (double(state.iterations()) * 60);
    ReplayRecorder::Shutdown();
    std::error_code ec;
    fs::remove_all(data, ec);
}
BENCHMARK(BM_ReplayLogDay)->Iterations(300)->Unit(benchmark::kMicrosecond);  // each day is written to disk between runs

bool Open(const Game* b) {
    return b && b->CurGameStatus == Game::GameStatus::Gaming && b->CurCtrlStatus == Game::ControlStatus::Enable;
}

struct ResumeWorld {
    fs::path data = fs::temp_directory_path() / ("bw_bench_resume_" + std::to_string(::getpid()));
    eng::World world;
    eng::HeadlessPlatform headless;
    std::unique_ptr<GameApp> app;
    DayReplay log;  // 40 moves
    DayReplay start;  // the same day, no input
    std::string error;

    ResumeWorld() {
        eng::Log::SetQuiet(true);
        ResetAppServices();
        headless.drawEnabled = false;
        world.SetPlatform(&headless);
        app = std::make_unique<GameApp>(world);
        if (!app->Boot({BW_SHIPPED_DIR, data.string()})) {
            error = "the game did not boot";
            return;
        }
        start.gameVersion = "1.0.0";
        start.seed = 1;
        start.day = start.run.Level = 41;
        start.run.LeftChance = 40;  // room for 40 moves
        start.run.TurntableTimes = 1;
        start.run.PassedLevelSceneIds.assign(41, 2);
        GameController* gc = GameController::Instance;
        Game* g = gc ? static_cast<Game*>(gc->StartReplayRun(start)) : nullptr;
        for (int i = 0; i < 900 && !Open(g); ++i) world.Frame(1.f / 60);
        if (!Open(g)) {
            error = "day 41 did not open";
            return;
        }
        for (int move = 0; move < 40 && Open(g); ++move) {
            const GameHint::Move m = g->gameHint ? BoardModel::FindBest(g->gameHint->ReadCells()) : GameHint::Move{};
            if (m.Count == 0) break;
            ReplayInput in{.kind = ReplayInput::Kind::Swipe, .from = {m.From.x, m.From.y}, .to = {m.From.x, m.From.y}};
            switch (m.Dir) {
                case Direction::Type::Up: --in.to[0]; break;
                case Direction::Type::Down: ++in.to[0]; break;
                case Direction::Type::Left: --in.to[1]; break;
                case Direction::Type::Right: ++in.to[1]; break;
                case Direction::Type::None: break;
            }
            g->ApplyReplayInput(in);
            for (int i = 0; i < 1200; ++i) {
                world.Frame(1.f / 60);
                if (i > 10 && (Open(g) || g->CurGameStatus == Game::GameStatus::Over)) break;
            }
        }
        ReplayRecorder::Flush();
        std::string why;
        if (!ReadReplayFile((data / ReplayRecorder::CurrentFile()).string(), log, why)) {
            error = why;
            return;
        }
        if (log.inputs.size() < 40) error = "only " + std::to_string(log.inputs.size()) + " moves were made";
        log.inputs.resize(40);
        start = log;
        start.inputs.clear();
        ReplayRecorder::SetPaused(true);
    }
    ~ResumeWorld() {
        app.reset();
        world.SetPlatform(nullptr);
        ResetAppServices();
        std::error_code ec;
        fs::remove_all(data, ec);
    }

    // A fresh run on the log's day, played fast or not; the milliseconds until its first frame ends.
    double FirstFrame(const DayReplay& r, bool fast) {
        const auto t0 = std::chrono::steady_clock::now();
        GameController* gc = GameController::Instance;
        Game* g = static_cast<Game*>(gc->StartReplayRun(r));
        if (fast) ReplayPlayback::Play(*g, std::make_shared<const DayReplay>(r), true);
        world.Frame(1.f / 60);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
};

void BM_ReplayResume(benchmark::State& state) {
    ResumeWorld w;
    if (!w.error.empty()) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    double fresh = 0, resumed = 0;
    bool same = true;
    for (auto _ : state) {
        // In turns, so that the machine's noise falls on both.
        fresh += w.FirstFrame(w.start, false);
        resumed += w.FirstFrame(w.log, true);
        const ReplayPlayback* p = w.app->CurrentGame()->GetNode().Get<ReplayPlayback>();
        same = same && p && p->State() == ReplayPlayback::Result::Done;
    }
    const double n = double(state.iterations());
    state.counters["fresh_ms"] = fresh / n;
    state.counters["resumed_ms"] = resumed / n;
    state.counters["extra_ms"] = (resumed - fresh) / n;
    if (!same) state.SkipWithError("the resumed day did not reach the log's end");
}
BENCHMARK(BM_ReplayResume)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
