#include <benchmark/benchmark.h>

#include "engine/core/Log.h"
#include "game/data/DataManager.h"
#include "game/data/FileTableSource.h"
#include "game/data/MemoryTableSource.h"

// Loading the six shipped tables: from the files (as at start-up) and from memory (parsing and
// building alone).
namespace {

const char* const kTables[] = {"Localization", "Level", "Skill", "Talent", "Scene", "Prop"};

void BM_DataManagerInitFromFiles(benchmark::State& state) {
    eng::Log::SetQuiet(true);
    FileTableSource src(BW_SOURCE_DIR "/content/data");
    for (auto _ : state) {
        bool ok = DataManager::Init(src);
        if (!ok) state.SkipWithError(DataManager::LastError().c_str());
        benchmark::DoNotOptimize(ok);
    }
    DataManager::ResetForTests();
}
BENCHMARK(BM_DataManagerInitFromFiles)->Unit(benchmark::kMicrosecond);

void BM_DataManagerInitFromMemory(benchmark::State& state) {
    eng::Log::SetQuiet(true);
    FileTableSource files(BW_SOURCE_DIR "/content/data");
    MemoryTableSource src;
    size_t bytes = 0;
    for (const char* name : kTables) {
        std::string text = files.ReadTable(name).value_or("");
        bytes += text.size();
        src.Set(name, std::move(text));
    }
    for (auto _ : state) {
        bool ok = DataManager::Init(src);
        if (!ok) state.SkipWithError(DataManager::LastError().c_str());
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    DataManager::ResetForTests();
}
BENCHMARK(BM_DataManagerInitFromMemory)->Unit(benchmark::kMicrosecond);

}  // namespace
