// Playing a run's replays again, as the server does before it records a run: the cost of one
// verification on one core (the verifier process's work, without its start).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "game/driver/RunVerifier.h"
#include "game/run/RunReplays.h"

namespace {
namespace fs = std::filesystem;

// A run played through the game binary (tests/scripts/verified_run.txt: day 1 won in 30 moves,
// day 2 left), recorded once.
const std::string& RecordedRun() {
    static const std::string bundle = [] {
        std::string pattern = (fs::temp_directory_path() / "bw_bench_run_XXXXXX").string();
        if (!mkdtemp(pattern.data())) return std::string();
        const fs::path dir = pattern;
        const std::string cmd = "'" BW_GAME_BINARY "' --headless --data-dir '" + (dir / "data").string() + "' --script '" +
                                BW_SOURCE_DIR "/tests/scripts/verified_run.txt' >/dev/null 2>&1";
        std::vector<std::string> days;
        if (std::system(cmd.c_str()) == 0)
            for (const char* d : {"day-01.jsonl", "day-02.jsonl"}) {
                std::ifstream in(dir / "data/replays/run-000000" / d, std::ios::binary);
                std::stringstream text;
                text << in.rdbuf();
                days.push_back(text.str());
            }
        std::error_code ec;
        fs::remove_all(dir, ec);
        return days.size() == 2 ? BundleRunReplays(days) : std::string();
    }();
    return bundle;
}

void BM_VerifyRecordedRun(benchmark::State& state) {
    eng::Log::SetQuiet(true);
    const std::string& bundle = RecordedRun();
    if (bundle.empty()) {
        state.SkipWithError("the run could not be recorded");
        return;
    }
    RunVerifier v(BW_SHIPPED_DIR);
    if (!v.Ok()) {
        state.SkipWithError(v.Error().c_str());
        return;
    }
    for (auto _ : state) {
        bws::RunVerdict r = v.Verify(bundle);
        if (!r.ok) {
            state.SkipWithError(r.message.c_str());
            return;
        }
        benchmark::DoNotOptimize(r.score);
    }
    state.counters["days"] = 2;
}
BENCHMARK(BM_VerifyRecordedRun)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
