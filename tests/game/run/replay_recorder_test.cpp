// The move logs on disk: a run's days in its folder, each file whole, the last 50 runs kept.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/core/Log.h"
#include "game/run/ReplayRecorder.h"

namespace {
namespace fs = std::filesystem;

// A scratch folder under the system's temp directory. mkdtemp fills in the X's within the string
// itself, so the string then names the new folder; when it fails, path stays empty and the test
// stops at its first assertion.
struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "bw_recorder_test_XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~TempFolder() {
        // The recorder is shut down before its folder goes, and the error_code overload keeps a
        // failed removal from throwing out of the destructor.
        ReplayRecorder::Shutdown();
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// The scene list gets one entry per day, so day 2 carries {8, 8}, the same list the successful
// Resumable call below passes.
DayReplay Header(int day) {
    DayReplay r;
    r.gameVersion = r.contentVersion = "1.0.0";
    r.contentDigest = std::string(64, 'b');
    r.day = r.run.Level = day;
    r.run.PassedLevelSceneIds.assign(size_t(day), 8);
    return r;
}

TEST(ReplayRecorder, ARunsDaysAreKeptTogetherAndOnlyTheLastFiftyRuns) {
    eng::Log::SetQuiet(true);
    TempFolder t;
    ASSERT_FALSE(t.path.empty());
    const fs::path replays = t.path / "replays";
    // The folders run from 3 to 53, so the new run becomes 54. That makes 52 in all, and keeping
    // 50 drops the two oldest, 3 and 4.
    for (int n = 3; n < 3 + ReplayRecorder::KEEP_RUNS + 1; ++n) {  // 51 runs of an earlier launch
        char name[16];
        std::snprintf(name, sizeof name, "run-%06d", n);
        fs::create_directories(replays / name);
    }
    ReplayRecorder::SetFolder(t.path.string());
    ReplayRecorder::BeginRun();
    ReplayRecorder::BeginDay(Header(1));
    ReplayRecorder::Input({.kind = ReplayInput::Kind::Tap, .step = 5, .from = {2, 3}, .state = 9});
    ReplayRecorder::EndDay({"Win", 300, 4, 60, 60, 40});
    ReplayRecorder::BeginDay(Header(2));  // the next day begins while the last is being written
    ReplayRecorder::Input({.kind = ReplayInput::Kind::Skill, .step = 7, .skill = 1, .state = 10});
    // The files are read back below, so pending writes have to be finished first.
    ReplayRecorder::Flush();

    EXPECT_EQ(ReplayRecorder::CurrentFile(), "replays/run-000054/day-02.jsonl");
    int runs = 0;
    for (const auto& e : fs::directory_iterator(replays)) runs += e.is_directory();
    EXPECT_EQ(runs, ReplayRecorder::KEEP_RUNS);
    EXPECT_FALSE(fs::exists(replays / "run-000003"));
    EXPECT_FALSE(fs::exists(replays / "run-000004"));
    EXPECT_TRUE(fs::exists(replays / "run-000005"));

    DayReplay day1, day2;
    std::string why;
    ASSERT_TRUE(ReadReplayFile((replays / "run-000054" / "day-01.jsonl").string(), day1, why)) << why;
    ASSERT_TRUE(day1.end.has_value());
    EXPECT_EQ(day1.end->score, 300);
    ASSERT_EQ(day1.inputs.size(), 1u);
    ASSERT_TRUE(ReadReplayFile((replays / "run-000054" / "day-02.jsonl").string(), day2, why)) << why;
    // Day 2 never got an EndDay, so its file holds the input but no result.
    EXPECT_FALSE(day2.end.has_value());
    EXPECT_EQ(day2.inputs.size(), 1u);
    for (const auto& e : fs::directory_iterator(replays / "run-000054"))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();

    // The day being played is the one a continued run picks up; once the run ends there is none.
    DayReplay resumable;
    EXPECT_TRUE(ReplayRecorder::Resumable({.Level = 2, .PassedLevelSceneIds = {8, 8}}, resumable, why)) << why;
    EXPECT_FALSE(ReplayRecorder::Resumable({.Level = 3, .PassedLevelSceneIds = {8, 8, 8}}, resumable, why));
    ReplayRecorder::EndRun();
    ReplayRecorder::Flush();
    // The same arguments that matched above now find nothing, because the run has ended.
    EXPECT_FALSE(ReplayRecorder::Resumable({.Level = 2, .PassedLevelSceneIds = {8, 8}}, resumable, why));
}

}  // namespace
