/*
 * Three benchmarks peel the table load apart: the first times DataManager::Init over a file
 * source, the second has the texts in memory before its loop starts, and the third times pugixml
 * alone on those texts. The differences between their times show what file access and the work
 * beyond parsing cost. The first two fill DataManager's static state, so each resets it after its
 * loop.
 */
#include <benchmark/benchmark.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "game/data/DataManager.h"
#include "game/data/FileTableSource.h"
#include "game/data/MemoryTableSource.h"

// Loading the six shipped tables: from the files (as at start-up), from memory (parsing, checking
// and building), and the bare XML parse of the same documents as the reference for the rest.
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
        // Counted before the move below, which may leave the string empty.
        bytes += text.size();
        src.Set(name, std::move(text));
    }
    for (auto _ : state) {
        bool ok = DataManager::Init(src);
        if (!ok) state.SkipWithError(DataManager::LastError().c_str());
        benchmark::DoNotOptimize(ok);
    }
    // Turns time into throughput: 1,000 iterations over 200,000 bytes count as 200,000,000 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    DataManager::ResetForTests();
}
BENCHMARK(BM_DataManagerInitFromMemory)->Unit(benchmark::kMicrosecond);

void BM_TablesXmlParseOnly(benchmark::State& state) {
    FileTableSource files(BW_SOURCE_DIR "/content/data");
    std::vector<std::string> texts;
    size_t bytes = 0;
    for (const char* name : kTables) {
        texts.push_back(files.ReadTable(name).value_or(""));
        bytes += texts.back().size();
    }
    for (auto _ : state) {
        for (const std::string& text : texts) {
            // A new document for each text, so building and freeing its tree are both timed;
            // load_buffer parses a private copy, leaving the text intact for the next iteration.
            pugi::xml_document doc;
            benchmark::DoNotOptimize(doc.load_buffer(text.data(), text.size()));
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_TablesXmlParseOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
