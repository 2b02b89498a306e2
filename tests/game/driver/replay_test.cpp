// Move logs end to end: a day played through the driver leaves one, it replays headless to the
// same end at any frame length (through the library and through --verify), damaged logs are
// refused with a reason, and a run continued after a restart stands where it was left.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/driver/ReplayVerifier.h"
#include "game/run/DayReplay.h"

namespace {
using nlohmann::json;
namespace fs = std::filesystem;

struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "bw_replay_test_XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

std::string Quoted(const std::string& s) { return "'" + s + "'"; }
const std::string kScripts = std::string(BW_SOURCE_DIR) + "/tests/scripts/";

struct GameRun {
    int exit = -1;
    std::vector<json> lines;
    std::string err;
};

// The game binary with `args`; standard output read as JSON lines.
GameRun Game(const std::string& args, const fs::path& scratch) {
    const std::string out = (scratch / "out").string(), err = (scratch / "err").string();
    const int status = std::system((Quoted(BW_GAME_BINARY) + " " + args + " >" + Quoted(out) + " 2>" + Quoted(err)).c_str());
    GameRun r;
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream o(out);
    for (std::string line; std::getline(o, line);) {
        json j = json::parse(line, nullptr, false);
        if (!j.is_discarded()) r.lines.push_back(std::move(j));
    }
    std::ifstream e(err);
    std::stringstream ss;
    ss << e.rdbuf();
    r.err = ss.str();
    return r;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The day played by replay_day.txt, recorded once for the whole suite.
struct Recorded {
    TempFolder dir;
    GameRun run;
    fs::path day1;
    Recorded() {
        run = Game("--headless --data-dir " + Quoted((dir.path / "data").string()) + " --script " +
                       Quoted(kScripts + "replay_day.txt"),
                   dir.path);
        day1 = dir.path / "data" / "replays" / "run-000000" / "day-01.jsonl";
    }
};
const Recorded& Day() {
    static Recorded r;
    return r;
}

TEST(Replay, ARecordedDayReplaysToItsEndAtAnyFrameLength) {
    const Recorded& d = Day();
    ASSERT_EQ(d.run.exit, 0) << d.run.err;
    ASSERT_EQ(d.run.lines.size(), 2u);
    DayReplay log;
    std::string why;
    ASSERT_TRUE(ReadReplayFile(d.day1.string(), log, why)) << why;
    EXPECT_EQ(log.day, 1);
    EXPECT_EQ(log.scene, 8);
    ASSERT_TRUE(log.end.has_value());
    EXPECT_EQ(log.end->result, "Win");
    // The log's end is the run the player carried on with.
    const json& next = d.run.lines[1];
    EXPECT_EQ(log.end->score, next["Run"]["CurScore"]);
    EXPECT_EQ(log.end->chancesLeft, next["Run"]["curLeftChance"]);
    EXPECT_EQ(log.inputs.back().kind, ReplayInput::Kind::Press);  // the collect

    // Through the library, as the bot and the server use it, at three frame lengths (0.3 s: longer
    // than a timed settle check's margin).
    std::vector<json> dumps;
    for (float step : {1.f / 60, 0.05f, 0.3f}) {
        SCOPED_TRACE("step " + std::to_string(step));
        ReplayVerifier v({.contentDir = {}, .step = step, .dump = true});
        ASSERT_TRUE(v.Ok()) << v.Error();
        const ReplayCheck c = v.Verify(log);
        EXPECT_EQ(c.outcome, ReplayCheck::Outcome::Match) << c.message;
        dumps.push_back(json::parse(c.dump));
        // One verifier checks log after log (the bot verifies its days so).
        EXPECT_EQ(v.Verify(log).outcome, ReplayCheck::Outcome::Match);
    }
    for (size_t i = 1; i < dumps.size(); ++i)
        for (const char* key : {"GridUnits", "Skills", "Run", "CurScore", "CurChance", "CurTargetNum"})
            EXPECT_EQ(dumps[0][key], dumps[i][key]) << key << " at frame length " << i;
    EXPECT_EQ(dumps[0]["Run"]["CurScore"], next["Run"]["CurScore"]);
    EXPECT_EQ(dumps[0]["Run"]["passedLevels"], next["Run"]["passedLevels"]);  // the next day's scene too
}

// The driver's `replay` plays the same day: its dump shows the log done and the same run.
TEST(Replay, TheDriverReplaysTheDay) {
    const Recorded& d = Day();
    ASSERT_EQ(d.run.exit, 0) << d.run.err;
    TempFolder t;
    std::ofstream(t.path / "s.txt") << "replay " << d.day1.string() << "\ndump\n";
    const GameRun r = Game("--headless --step 0.04 --script " + Quoted((t.path / "s.txt").string()), t.path);
    ASSERT_EQ(r.exit, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 1u);
    const json& replay = r.lines[0]["Replay"];
    EXPECT_EQ(replay["File"], d.day1.string());
    EXPECT_EQ(replay["Result"], "Done");
    DayReplay log;
    std::string why;
    ASSERT_TRUE(ReadReplayFile(d.day1.string(), log, why)) << why;
    EXPECT_GT(log.inputs.size(), 10u);
    EXPECT_EQ(replay["Inputs"], log.inputs.size()) << "every input of the log went in";
    EXPECT_GT(replay["Steps"].get<int>(), 0);
    EXPECT_EQ(r.lines[0]["Run"]["CurScore"], d.run.lines[1]["Run"]["CurScore"]);
}

// --verify: 0 for the day as recorded, 1 (naming the step) for a log whose moves were changed,
// 2 for one that cannot be read or was played with other content.
TEST(Replay, VerifyExitsByOutcome) {
    const Recorded& d = Day();
    ASSERT_EQ(d.run.exit, 0) << d.run.err;
    TempFolder t;
    const std::string text = ReadAll(d.day1);
    DayReplay log;
    std::string why;
    ASSERT_TRUE(ParseReplay(text, log, why)) << why;

    DayReplay moved = log;  // another seed lays out another board: it differs at the first input
    moved.seed ^= 1;
    DayReplay other = log;
    other.contentVersion = "9.9.9";
    DayReplay unfinished = log;
    unfinished.end.reset();
    // A log from outside that presses the settings' content update: refused there, never pressed.
    DayReplay hostile = log;
    hostile.inputs.clear();
    ReplayInput settings{.kind = ReplayInput::Kind::Press, .step = 60, .path = {}};
    settings.path = "UIManager/Canvas/Game/BtnSetting";
    ReplayInput reset{.kind = ReplayInput::Kind::Press, .step = 90, .path = {}};
    reset.path = "UIManager/CanvasTop/UISetting/Panel/BtnUpdate";
    hostile.inputs = {settings, reset};
    struct Case {
        const char* name;
        std::string text;
        int exit;
        std::string says;
    } cases[] = {
        {"recorded", text, 0, "matches"},
        {"other-seed", FormatReplay(moved), 1, "differs at step " + std::to_string(log.inputs[0].step)},
        {"cut", text.substr(0, text.size() / 2), 2, "cut off"},
        {"other-content", FormatReplay(other), 2, "content 9.9.9"},
        {"unfinished", FormatReplay(unfinished), 2, "no closing line"},
        {"hostile-press", FormatReplay(hostile), 1, "BtnUpdate is not one a day's replay presses"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = t.path / (std::string(c.name) + ".jsonl");
        std::ofstream(file, std::ios::binary) << c.text;
        const GameRun r = Game("--replay " + Quoted(file.string()) + " --verify --step 0.05", t.path);
        const std::string said = ReadAll(t.path / "out") + r.err;
        EXPECT_EQ(r.exit, c.exit) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
}

// Damaged, hostile and oversized logs: each refused with a reason that names what is wrong.
TEST(Replay, DamagedLogsAreRefusedWithAReason) {
    DayReplay r;
    r.gameVersion = "1.0.0";
    r.contentVersion = "1.0.0";
    r.contentDigest = std::string(64, 'a');
    r.seed = 7;
    r.run.Level = 1;
    r.run.PassedLevelSceneIds = {8};
    r.talents = {0, 1, 0, 0, 2};
    r.inputs.push_back({.kind = ReplayInput::Kind::Swipe, .step = 10, .from = {3, 3}, .to = {3, 4}, .path = {}, .state = 42});
    r.inputs.push_back({.kind = ReplayInput::Kind::Tap, .step = 90, .from = {0, 6}, .path = {}, .state = 43});
    r.inputs.push_back({.kind = ReplayInput::Kind::Skill, .step = 95, .skill = 2, .path = {}, .state = 44});
    ReplayInput press{.kind = ReplayInput::Kind::Press, .step = 200, .path = {}, .state = 45};
    press.path = "UIManager/CanvasTop/UILevelResult/ObjSucessed/BtnCollect";
    r.inputs.push_back(press);
    r.end = ReplayEnd{"Win", 310, 7, 61, 60, 210};
    const std::string good = FormatReplay(r);
    DayReplay back;
    std::string why;
    ASSERT_TRUE(ParseReplay(good, back, why)) << why;
    EXPECT_EQ(back, r);

    const std::string header = good.substr(0, good.find('\n') + 1);
    auto withLine = [&](const std::string& line) { return header + line + "\n"; };
    std::string deep = "{\"Step\":1,\"Tap\":" + std::string(40, '[') + std::string(40, ']') + "}";
    struct Case {
        const char* name;
        std::string text;
        std::string says;
    } cases[] = {
        {"empty", "", "empty"},
        {"not json", "hello\n", "line 1: not JSON"},
        {"no end of line", good.substr(0, good.size() - 1), "cut off"},
        {"another file", "{\"Replay\":\"other\"}\n", "not a Brambleway replay"},
        {"newer format", std::string(good).replace(good.find("\"Format\":1"), 10, "\"Format\":2"), "format 2"},
        {"a day out of range", std::string(good).replace(good.find("\"Day\":1"), 7, "\"Day\":0"), "Day is out of range"},
        {"seed of the wrong type", std::string(good).replace(good.find("\"Seed\":7"), 8, "\"Seed\":\"7\""), "Seed"},
        {"steps going back", withLine("{\"Step\":5,\"Tap\":[1,1],\"State\":\"0000000000000001\"}") +
                                 "{\"Step\":4,\"Tap\":[1,1],\"State\":\"0000000000000001\"}\n",
         "line 3: Step is before"},
        {"off the board", withLine("{\"Step\":5,\"Tap\":[7,1],\"State\":\"0000000000000001\"}"), "line 2: Tap is out of range"},
        {"no neighbour", withLine("{\"Step\":5,\"Swipe\":[1,1,3,1],\"State\":\"0000000000000001\"}"), "two neighbours"},
        {"two inputs", withLine("{\"Step\":5,\"Tap\":[1,1],\"Skill\":1,\"State\":\"0000000000000001\"}"), "more than one input"},
        {"no state", withLine("{\"Step\":5,\"Tap\":[1,1]}"), "State"},
        {"a path with a quote", withLine("{\"Step\":5,\"Press\":\"a\\\"b\",\"State\":\"0000000000000001\"}"), "object path"},
        {"too deep", withLine(deep), "not JSON (or nested too deep)"},
        {"a NUL byte", withLine(std::string("{\"Step\":5,") + '\0' + "}"), "NUL"},
        {"a line too long", withLine(std::string(REPLAY_MAX_LINE + 1, ' ')), "longer than"},
        {"after the end", good + "{\"Step\":500,\"Tap\":[1,1],\"State\":\"0000000000000001\"}\n", "after the closing line"},
        {"huge", header + std::string(REPLAY_MAX_BYTES, '\n'), "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DayReplay out;
        why.clear();
        EXPECT_FALSE(ParseReplay(c.text, out, why));
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }
}

// A run left in the middle of a day continues at the same board, counters and skill charges:
// the day's log is played fast before its board is drawn.
TEST(Replay, AContinuedRunStandsWhereItWasLeft) {
    TempFolder t;
    const GameRun r = Game("--headless --data-dir " + Quoted((t.path / "data").string()) + " --script " +
                           Quoted(kScripts + "resume_exact.txt"),
                       t.path);
    ASSERT_EQ(r.exit, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 2u);
    const json& left = r.lines[0];
    const json& back = r.lines[1];
    EXPECT_GT(left["Replay"]["Inputs"].get<int>(), 0);
    for (const char* key : {"CurLevel", "SceneId", "GridUnits", "Skills", "CurChance", "CurTargetNum", "CurScore", "Run"})
        EXPECT_EQ(back[key], left[key]) << key;
    EXPECT_EQ(back["CurGameStatus"], "Gaming");
    EXPECT_EQ(back["CurCtrlStatus"], "Enable");
    // The day goes on being logged in the same file.
    EXPECT_EQ(back["Replay"]["File"], left["Replay"]["File"]);
    EXPECT_EQ(back["Replay"]["Inputs"], left["Replay"]["Inputs"]);
}

}  // namespace
