// The scripts of tests/scripts run through the game binary's driver, end to end: each line it
// prints is parsed as JSON and its facts are read by key.
#include <gtest/gtest.h>

#include "engine/render/PictureDecoder.h"
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using namespace nlohmann::literals;
namespace fs = std::filesystem;

struct ScriptRun {
    int exit = -1;
    std::vector<json> lines;          // standard output, one JSON value a line
    std::vector<std::string> errors;  // standard error, one entry a line
};

std::vector<std::string> ReadLines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A folder of the test's own, removed at the end of the test.
struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "bw_driver_test_XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

const std::string kScripts = std::string(BW_SOURCE_DIR) + "/tests/scripts/";

// Runs a shell command; its standard output is read as JSON lines, except a last line `exit=N`
// that a wrapper prints for the game it ran (then N is the exit code).
ScriptRun Capture(const std::string& command) {
    ScriptRun r;
    TempFolder out;
    if (out.path.empty()) {
        ADD_FAILURE() << "no temporary folder";
        return r;
    }
    const std::string cmd = command + " >" + Quoted((out.path / "out").string()) + " 2>" + Quoted((out.path / "err").string());
    const int status = std::system(cmd.c_str());
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::vector<std::string> lines = ReadLines(out.path / "out");
    if (!lines.empty() && lines.back().rfind("exit=", 0) == 0) {
        const std::string code = lines.back().substr(5);
        r.exit = !code.empty() && code.find_first_not_of("0123456789") == std::string::npos ? std::stoi(code) : -1;
        lines.pop_back();
    }
    for (const std::string& line : lines) {
        json j = json::parse(line, nullptr, false);
        if (j.is_discarded()) ADD_FAILURE() << "not JSON: " << line;
        r.lines.push_back(std::move(j));
    }
    r.errors = ReadLines(out.path / "err");
    return r;
}

// Runs `brambleway --headless --script tests/scripts/NAME`; `env` is put before the command
// (`HOME='...'`). Without --data-dir the game uses a fresh temporary data folder of its own.
ScriptRun RunScript(const std::string& name, const std::string& env = "") {
    return Capture(env + " " + Quoted(BW_GAME_BINARY) + " --headless --script " + Quoted(kScripts + name));
}

// Runs a wrapper of tests/scripts that starts a brambleway-server and the game against it.
ScriptRun RunServed(const std::string& wrapper, const std::vector<std::string>& args) {
    std::string cmd = "sh " + Quoted(kScripts + wrapper);
    for (const std::string& a : args) cmd += " " + Quoted(a);
    return Capture(cmd);
}

// The value at a JSON pointer ("/Run/CurLevel"); a missing key fails the test and compares
// equal to nothing.
json At(const json& j, const std::string& pointer) {
    const json::json_pointer p(pointer);
    if (!j.contains(p)) {
        ADD_FAILURE() << "no " << pointer << " in " << j.dump().substr(0, 300);
        return json(json::value_t::discarded);
    }
    return j.at(p);
}

bool IsCell(const json& c) {
    return c.is_array() && c.size() == 2 && c[0].is_number_integer() && c[1].is_number_integer() && c[0] >= 0 &&
           c[0] <= 6 && c[1] >= 0 && c[1] <= 6;
}

bool IsHexId(const json& id) { return id.is_string() && std::regex_match(id.get<std::string>(), std::regex("[0-9A-F]+")); }

TEST(DriverScripts, Day1OpensToMovesAndTakesAHandSetBoard) {
    const ScriptRun r = RunScript("day1.txt");
    EXPECT_EQ(r.exit, 0);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(At(r.lines[0], "/CurGameStatus"), "Gaming");
    const json& placed = r.lines[1];
    EXPECT_EQ(At(placed, "/CurGameStatus"), "Gaming");
    EXPECT_EQ(At(placed, "/CurPropNum"), 1);
    EXPECT_EQ(At(placed, "/GridUnits/6/2"), R"({"Type":"Prop","TypeProp":"PropTombstone","CurBlockTimes":2})"_json);
    EXPECT_EQ(At(placed, "/GridUnits/6/6"), R"({"Type":"Chick","CurNum":3,"IsFrozen":true})"_json);
}

// A script run without --data-dir never writes into the player's own data folder.
TEST(DriverScripts, LeavesPlayerDataAlone) {
    TempFolder home;
    ASSERT_FALSE(home.path.empty());
    const std::string h = home.path.string();
    const ScriptRun r = RunScript("day1.txt", "XDG_DATA_HOME='" + h + "' HOME='" + h + "'");
    EXPECT_EQ(r.exit, 0);
    EXPECT_TRUE(fs::is_empty(home.path));
}

// A malformed script is refused whole, naming its line: nothing runs, exit 2.
TEST(DriverScripts, RefusedScriptsNameTheLineAndExitWith2) {
    const struct Case {
        const char* script;
        const char* error;
    } cases[] = {
        {"malformed.txt", "brambleway: line 3: unknown command 'jump'"},
        {"set_unknown.txt", "brambleway: line 4: set: unknown name 'NoSuchCounter'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const ScriptRun r = RunScript(c.script);
        EXPECT_EQ(r.exit, 2);
        EXPECT_TRUE(r.lines.empty());
        EXPECT_EQ(r.errors, std::vector<std::string>{c.error});
    }
}

TEST(DriverScripts, PressingButtons) {
    const ScriptRun r = RunScript("buttons.txt");
    EXPECT_EQ(r.exit, 1);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(At(r.lines[0], "/CurGameStatus"), "Gaming");
    EXPECT_EQ(r.errors, std::vector<std::string>{"brambleway: line 6: press Boards/NoSuchButton: no button there"});
}

// A won day collected with next: the next day opens with the run carried over.
TEST(DriverScripts, NextDayCarriesTheRun) {
    const ScriptRun r = RunScript("next_day.txt");
    EXPECT_EQ(r.exit, 0);
    ASSERT_EQ(r.lines.size(), 2u);
    const json& won = r.lines[0];
    EXPECT_EQ(At(won, "/CurGameResult"), "Win");
    EXPECT_EQ(At(won, "/Popup"), R"({"Type":"UILevelResult","Panel":"ObjSucessed"})"_json);
    EXPECT_EQ(At(won, "/Decided"), R"({"CurGameStatus":"Over","CurGameResult":"Win"})"_json);
    const json& next = r.lines[1];
    EXPECT_EQ(At(next, "/CurLevel"), 2);
    EXPECT_EQ(At(next, "/CurChance"), 39);
    EXPECT_EQ(At(next, "/Popup"), nullptr);
    EXPECT_EQ(At(next, "/Decided"), nullptr);
    EXPECT_EQ(At(next, "/Turntable"), nullptr);
    EXPECT_EQ(At(next, "/Coins"), 95);
    EXPECT_EQ(At(next, "/Run/CurLevel"), 2);
    EXPECT_EQ(At(next, "/Run/CurScore"), 320);
    EXPECT_EQ(At(next, "/Run/CurRewardCoin"), 95);
    EXPECT_EQ(At(next, "/Run/curLeftChance"), 19);
    const json passed = At(next, "/Run/passedLevels");
    ASSERT_TRUE(passed.is_array());
    ASSERT_EQ(passed.size(), 2u);
    for (const json& scene : passed) EXPECT_TRUE(scene.is_number_unsigned()) << scene;
}

// The share's line in the display language.
TEST(DriverScripts, TheSharedPicturesLineIsInTheDisplayLanguage) {
    TempFolder data;
    ASSERT_FALSE(data.path.empty());
    const ScriptRun r = Capture("sed 's/^lang en$/lang zh/' " + Quoted(kScripts + "story_page.txt") + " | " +
                                Quoted(BW_GAME_BINARY) + " --headless --data-dir " + Quoted(data.path.string()) +
                                " --script -");
    EXPECT_EQ(r.exit, 0);
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(At(r.lines[1], "/Saved"), "已保存到 " + (data.path / "ShareScreen.png").string());
}

// A tap on the turning cover, and on a won day's turning page, ends the turn at once; the prepared
// board starts as after a turn watched to its end.
TEST(DriverScripts, ATapSkipsThePageTurns) {
    const ScriptRun r = RunScript("skip_turns.txt");
    EXPECT_EQ(r.exit, 0) << (r.errors.empty() ? "" : r.errors[0]);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(At(r.lines[0], "/OpenScreens"), "[]"_json);  // the cover has closed
    EXPECT_EQ(At(r.lines[0], "/CurLevel"), 1);
    EXPECT_EQ(At(r.lines[0], "/Run/CurLevel"), 1);
    EXPECT_EQ(At(r.lines[1], "/CurLevel"), 2);  // the turn would still run for most of a second
    EXPECT_EQ(At(r.lines[1], "/CurChance"), 39);  // its own 20 and the 19 carried over, as after next
    EXPECT_EQ(At(r.lines[1], "/Refused"), 0);      // the tap on the turning page was no move
}

// A prop kind met for the first time opens its card before the first move: the move meets the card,
// and once it is closed the profile keeps it seen, also after a restart.
TEST(DriverScripts, APropsFirstCardOpensOnceForTheProfile) {
    const ScriptRun r = RunScript("prop_intro.txt");
    EXPECT_EQ(r.exit, 0) << (r.errors.empty() ? "" : r.errors[0]);
    ASSERT_EQ(r.lines.size(), 4u);
    EXPECT_EQ(At(r.lines[0], "/OpenScreens"), R"(["UIPropIntro"])"_json);
    EXPECT_EQ(At(r.lines[0], "/CurGameStatus"), "Gaming");
    EXPECT_FALSE(r.lines[0]["Profile"].contains("PropIntroSeen"));
    EXPECT_EQ(At(r.lines[1], "/OpenScreens"), R"(["UIPropIntro"])"_json);  // the swipe was the card's
    EXPECT_EQ(At(r.lines[1], "/CurChance"), At(r.lines[0], "/CurChance"));
    EXPECT_EQ(At(r.lines[2], "/OpenScreens"), "[]"_json);
    EXPECT_EQ(At(r.lines[2], "/Profile/PropIntroSeen"), "5");  // the branch
    EXPECT_EQ(At(r.lines[3], "/OpenScreens"), "[]"_json);
}

// A day lost at rest with no help left: next ends the run and turns its page.
TEST(DriverScripts, LostRunEnds) {
    const ScriptRun r = RunScript("lost_run.txt");
    EXPECT_EQ(r.exit, 0);
    ASSERT_EQ(r.lines.size(), 2u);
    const json& lost = r.lines[0];
    EXPECT_EQ(At(lost, "/CurChance"), 0);
    EXPECT_EQ(At(lost, "/Tips"), R"(["OutOfChance"])"_json);
    EXPECT_EQ(At(lost, "/Popup"), R"({"Type":"UILevelResult","Panel":"ObjFailed"})"_json);
    EXPECT_EQ(At(lost, "/Decided"), R"({"CurGameStatus":"Over","CurGameResult":"Fail"})"_json);
    EXPECT_EQ(At(lost, "/Run/CurRewardCoin"), 40);
    EXPECT_EQ(At(lost, "/Run/curLeftChance"), 0);
    EXPECT_EQ(At(lost, "/Run/CurTurnTableChance"), 0);
    EXPECT_EQ(At(lost, "/Run/HasRestoredLife"), true);
    const json passed = At(lost, "/Run/passedLevels");
    ASSERT_TRUE(passed.is_array());
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_TRUE(passed[0].is_number_unsigned());
    const json& ended = r.lines[1];
    EXPECT_EQ(At(ended, "/Popup"), nullptr);
    EXPECT_EQ(At(ended, "/Decided"), R"({"CurGameStatus":"Over","CurGameResult":"Fail"})"_json);
    EXPECT_EQ(At(ended, "/Run/passedLevels"), json::array());
}

// One line of three chicks: the shown target follows the particles of three flights.
TEST(DriverScripts, FlightsLowerTheShownTarget) {
    const ScriptRun r = RunScript("flights.txt");
    EXPECT_EQ(r.exit, 0);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(At(r.lines[0], "/CurTargetNum"), 3);
    EXPECT_EQ(At(r.lines[0], "/CurTargetUINum"), 60);
    EXPECT_EQ(At(r.lines[0], "/Flights"), 3);
    EXPECT_EQ(At(r.lines[1], "/CurTargetNum"), 3);
    EXPECT_EQ(At(r.lines[1], "/CurTargetUINum"), 57);
    EXPECT_EQ(At(r.lines[1], "/Flights"), 0);
}

// Raw gestures aimed with cell, and set: a tap selects, a swipe exchanges into a line that clears.
TEST(DriverScripts, RawGesturesAndSet) {
    const ScriptRun r = RunScript("moves.txt");
    EXPECT_EQ(r.exit, 0);
    EXPECT_TRUE(r.errors.empty());
    ASSERT_EQ(r.lines.size(), 5u);
    EXPECT_EQ(r.lines[0], R"({"X":540,"Y":940.142})"_json);
    EXPECT_EQ(At(r.lines[1], "/CurChance"), 5);
    EXPECT_EQ(At(r.lines[1], "/CurScore"), 40);
    EXPECT_EQ(At(r.lines[1], "/PosSelect"), R"([3,3])"_json);
    EXPECT_EQ(r.lines[2], R"({"X":396.089,"Y":1371.88})"_json);
    const json& moved = r.lines[4];
    EXPECT_EQ(At(moved, "/CurChance"), 4);
    EXPECT_EQ(At(moved, "/CurTargetNum"), 3);
    EXPECT_EQ(At(moved, "/CurScore"), 46);
    EXPECT_EQ(At(moved, "/CurClearShotNum"), 3);
}

// A swipe that starts on the settings popup opened over the board moves nothing; once a tap on its
// dim background has closed it, the same swipe exchanges and clears.
TEST(DriverScripts, OpenPopupKeepsTheBoardsGestures) {
    const ScriptRun r = RunScript("popup_over_board.txt");
    EXPECT_EQ(r.exit, 0);
    ASSERT_EQ(r.lines.size(), 2u);
    const json& under = r.lines[0];
    EXPECT_EQ(At(under, "/CurChance"), 20);
    EXPECT_EQ(At(under, "/CurTargetNum"), 0);
    EXPECT_EQ(At(under, "/GridUnits/0/0/Type"), "Chick");
    EXPECT_EQ(At(under, "/GridUnits/0/1/Type"), "Chick");
    EXPECT_EQ(At(under, "/GridUnits/0/2/Type"), "Frog");
    EXPECT_EQ(At(under, "/OpenScreens"), R"(["UISettings"])"_json);
    const json& closed = r.lines[1];
    EXPECT_EQ(At(closed, "/CurChance"), 19);
    EXPECT_EQ(At(closed, "/CurTargetNum"), 3);
    EXPECT_EQ(At(closed, "/OpenScreens"), json::array());
}

// A lost day through the popup's own controls: the turntable, a skipped advert that gives nothing, a
// watched one that restores a life.
TEST(DriverScripts, LostDayTurntableAndRestoredLife) {
    const ScriptRun r = RunScript("lost_day.txt");
    EXPECT_EQ(r.exit, 0);
    ASSERT_EQ(r.lines.size(), 5u);
    EXPECT_EQ(At(r.lines[0], "/Popup/Panel"), "ObjFailed");

    const json& wheel = r.lines[1];
    EXPECT_EQ(At(wheel, "/Popup/Panel"), "ObjTurntable");
    const json turntable = At(wheel, "/Turntable");
    ASSERT_TRUE(turntable.is_object());
    EXPECT_EQ(turntable.size(), 3u);
    EXPECT_TRUE(At(turntable, "/CurReward").is_string());
    EXPECT_TRUE(std::regex_match(At(turntable, "/CurReward").get<std::string>(), std::regex("[A-Za-z]+")));
    EXPECT_EQ(At(turntable, "/CurTurnTableChance"), 1);
    EXPECT_EQ(At(turntable, "/Turning"), false);

    const json& offer = r.lines[2];
    EXPECT_EQ(At(offer, "/Popup/Panel"), "ObjRestoredLife");
    EXPECT_EQ(At(offer, "/Turntable/CurReward"), "CoinMany");
    EXPECT_EQ(At(offer, "/Turntable/CurTurnTableChance"), 0);
    EXPECT_EQ(At(offer, "/Coins"), 1000);
    EXPECT_EQ(At(offer, "/Run/CurRewardCoin"), 1000);
    EXPECT_EQ(At(offer, "/Run/HasRestoredLife"), false);

    const json& skipped = r.lines[3];
    EXPECT_EQ(At(skipped, "/Popup/Panel"), "ObjRestoredLife");
    EXPECT_EQ(At(skipped, "/Run/HasRestoredLife"), false);

    const json& restored = r.lines[4];
    EXPECT_EQ(At(restored, "/CurGameStatus"), "Gaming");
    EXPECT_EQ(At(restored, "/CurChance"), 5);
    EXPECT_EQ(At(restored, "/Tips"), R"(["GameContinue"])"_json);
    EXPECT_EQ(At(restored, "/OpenScreens"), json::array());
    EXPECT_EQ(At(restored, "/Popup"), nullptr);
    EXPECT_EQ(At(restored, "/Run/HasRestoredLife"), true);
}

// Hearts from the turntable continue the lost day with the pieces it had.
TEST(DriverScripts, HeartsContinueTheDayWithItsPieces) {
    const ScriptRun r = RunScript("hearts.txt");
    EXPECT_EQ(r.exit, 0);
    ASSERT_EQ(r.lines.size(), 2u);
    const json before = At(r.lines[0], "/GridUnits");
    EXPECT_TRUE(before.is_array() && before.size() == 7) << before;
    EXPECT_EQ(At(r.lines[1], "/GridUnits"), before);
    const json& goesOn = r.lines[1];
    EXPECT_EQ(At(goesOn, "/CurGameStatus"), "Gaming");
    EXPECT_EQ(At(goesOn, "/CurGameResult"), "None");
    EXPECT_EQ(At(goesOn, "/CurChance"), 2);
    EXPECT_EQ(At(goesOn, "/Tips"), R"(["GameContinue"])"_json);
    EXPECT_EQ(At(goesOn, "/Popup"), nullptr);
}

// A run quit on day 2 is continued from the cover after a restart: the same day, scene and run.
TEST(DriverScripts, ContinueAfterRestart) {
    const ScriptRun r = RunScript("continue_after_restart.txt");
    EXPECT_EQ(r.exit, 0);
    ASSERT_EQ(r.lines.size(), 3u);
    const json& cover = r.lines[1];
    EXPECT_EQ(At(cover, "/OpenScreens"), R"(["UIStart"])"_json);
    EXPECT_EQ(At(cover, "/Profile/LastGameData"), "2|95|320|1|19|1,8|0");
    const json& continued = r.lines[2];
    EXPECT_EQ(At(continued, "/CurLevel"), 2);
    EXPECT_EQ(At(continued, "/SceneId"), 8);
    EXPECT_EQ(At(continued, "/CurGameStatus"), "Gaming");
    EXPECT_EQ(At(continued, "/CurChance"), 39);
    EXPECT_EQ(At(continued, "/CurScore"), 320);
    EXPECT_EQ(At(continued, "/OpenScreens"), json::array());
    EXPECT_EQ(At(continued, "/Run"),
              R"({"CurLevel":2,"CurScore":320,"CurRewardCoin":95,"curLeftChance":19,"CurTurnTableChance":1,
                  "HasRestoredLife":false,"passedLevels":[1,8]})"_json);
}

// A relaunch forgets the last launch's login and logs in afresh, to the same account.
TEST(DriverScripts, RelaunchLogsInAfresh) {
    const ScriptRun r = RunScript("relaunch_backend.txt");
    EXPECT_EQ(r.exit, 0);
    ASSERT_EQ(r.lines.size(), 5u);  // rank, dump, (restart) dump, rank, dump
    const json first = At(r.lines[1], "/Backend");
    EXPECT_EQ(At(first, "/LoggedIn"), true);
    EXPECT_TRUE(IsHexId(At(first, "/BackendId"))) << first;
    EXPECT_EQ(At(r.lines[2], "/Backend/LoggedIn"), false);
    EXPECT_EQ(At(r.lines[2], "/Backend/BackendId"), "");
    const json again = At(r.lines[4], "/Backend");
    EXPECT_EQ(At(again, "/LoggedIn"), true);
    EXPECT_TRUE(IsHexId(At(again, "/BackendId"))) << again;
    EXPECT_EQ(At(again, "/BackendId"), At(first, "/BackendId"));
}

// A charged skill pressed and fired at a merged piece through taps; then the hint after five idle
// seconds, cleared by the next tap.
TEST(DriverScripts, SkillAndHint) {
    const ScriptRun r = RunScript("skills.txt");
    EXPECT_EQ(r.exit, 0);
    ASSERT_EQ(r.lines.size(), 5u);
    const json& charged = r.lines[0];
    EXPECT_EQ(At(charged, "/Skills/0"), R"({"CurCount":500,"UsedTimes":0,"Price":30,"Pressable":true})"_json);
    EXPECT_EQ(At(charged, "/Skills/1/Pressable"), false);
    EXPECT_EQ(At(charged, "/SkillMode"), nullptr);
    EXPECT_EQ(At(charged, "/Hint"), nullptr);
    EXPECT_EQ(At(r.lines[1], "/SkillMode"), "Chick");

    const json& fired = r.lines[3];
    EXPECT_EQ(At(fired, "/CurChance"), 19);
    EXPECT_EQ(At(fired, "/Skills/0/UsedTimes"), 1);
    EXPECT_EQ(At(fired, "/Skills/0/Price"), 45);
    EXPECT_EQ(At(fired, "/Skills/0/Pressable"), false);
    EXPECT_EQ(At(fired, "/SkillMode"), nullptr);
    const json hint = At(fired, "/Hint");
    EXPECT_TRUE(IsCell(At(hint, "/From"))) << hint;
    EXPECT_TRUE(IsCell(At(hint, "/To"))) << hint;
    const json cells = At(hint, "/Cells");
    ASSERT_TRUE(cells.is_array());
    EXPECT_GE(cells.size(), 2u);
    for (const json& c : cells) EXPECT_TRUE(IsCell(c)) << c;

    EXPECT_EQ(At(r.lines[4], "/Hint"), nullptr);
}

// day after a run ended on its story page: a fresh run whose day result opens, and whose own story page
// tells its own run.
TEST(DriverScripts, DayAfterARunStartsAFreshRun) {
    const ScriptRun r = RunScript("day_after_run.txt");
    EXPECT_EQ(r.exit, 0);
    EXPECT_TRUE(r.errors.empty());
    ASSERT_EQ(r.lines.size(), 4u);
    EXPECT_EQ(At(r.lines[0], "/OpenScreens"), R"(["UIResult"])"_json);

    const json& fresh = r.lines[1];
    EXPECT_EQ(At(fresh, "/CurLevel"), 1);
    EXPECT_EQ(At(fresh, "/CurScore"), 0);
    EXPECT_EQ(At(fresh, "/OpenScreens"), json::array());
    EXPECT_EQ(At(fresh, "/Popup"), nullptr);
    EXPECT_EQ(At(fresh, "/Run/CurLevel"), 1);
    EXPECT_EQ(At(fresh, "/Run/CurScore"), 0);
    EXPECT_EQ(At(fresh, "/Run/CurRewardCoin"), 0);
    EXPECT_EQ(At(fresh, "/Story"), nullptr);

    const json& day2 = r.lines[2];
    EXPECT_EQ(At(day2, "/CurLevel"), 2);
    EXPECT_TRUE(At(day2, "/SceneId").is_number_unsigned());
    EXPECT_EQ(At(day2, "/CurGameStatus"), "Gaming");
    EXPECT_EQ(At(day2, "/Run/CurLevel"), 2);

    const json text = At(r.lines[3], "/Story/Text");
    ASSERT_TRUE(text.is_string());
    const std::string story = text.get<std::string>();
    EXPECT_EQ(story.rfind("The pets ran away for 2 days!", 0), 0u) << story;
    EXPECT_TRUE(story.ends_with("Coins: 95")) << story;
    EXPECT_EQ(story.find('"'), std::string::npos) << story;
}

// A board placed after a cascade has settled takes moves; one placed while a cascade runs is refused.
TEST(DriverScripts, BoardOnlyAtRest) {
    const ScriptRun r = RunScript("board_in_cascade.txt");
    EXPECT_EQ(r.exit, 1);
    ASSERT_EQ(r.lines.size(), 1u);
    const json& settled = r.lines[0];
    EXPECT_EQ(At(settled, "/CurCtrlStatus"), "Enable");
    EXPECT_EQ(At(settled, "/CurChance"), 19);
    EXPECT_EQ(At(settled, "/GridUnits/0/0/Type"), "Chick");
    EXPECT_EQ(At(settled, "/GridUnits/0/1/Type"), "Chick");
    EXPECT_EQ(At(settled, "/GridUnits/0/2/Type"), "Frog");
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].rfind("brambleway: line 28: board: the board is not at rest", 0), 0u) << r.errors[0];
}

// At frames longer than a timed settle check's margin the check can come in the frame a merge's
// slide ends (or the one before); the board still comes to rest, on the board 1/60 s frames give.
TEST(DriverScripts, LongFramesStillBringTheBoardToRest) {
    const auto run = [](const std::string& step) {
        return Capture(Quoted(BW_GAME_BINARY) + " --headless --step " + step + " --script " +
                       Quoted(kScripts + "long_frames.txt"));
    };
    const ScriptRun base = run("0.0166667");
    ASSERT_EQ(base.exit, 0);
    ASSERT_EQ(base.lines.size(), 2u);
    for (const char* step : {"0.2", "0.25", "0.5"}) {
        SCOPED_TRACE(std::string("step ") + step);
        const ScriptRun r = run(step);
        EXPECT_EQ(r.exit, 0);  // a board left moving would refuse the second `board`
        ASSERT_EQ(r.lines.size(), base.lines.size());
        for (size_t i = 0; i < r.lines.size(); ++i) {
            SCOPED_TRACE("dump " + std::to_string(i));
            EXPECT_EQ(At(r.lines[i], "/CurCtrlStatus"), "Enable");
            for (const char* key : {"/GridUnits", "/CurChance", "/CurTargetNum", "/CurScore", "/Skills"})
                EXPECT_EQ(At(r.lines[i], key), At(base.lines[i], key)) << key;
        }
    }
}

// A lost run ends on its story page, which shares its screenshot (without the page's buttons, saying
// where it went) and leads back to the cover at the next press.
TEST(DriverScripts, StoryPageSharesAndReturnsToTheCover) {
    TempFolder data;
    ASSERT_FALSE(data.path.empty());
    const ScriptRun r = Capture(Quoted(BW_GAME_BINARY) + " --headless --data-dir " + Quoted(data.path.string()) +
                                " --script " + Quoted(kScripts + "story_page.txt"));
    EXPECT_EQ(r.exit, 0);
    ASSERT_EQ(r.lines.size(), 3u);
    const json& page = r.lines[0];
    EXPECT_EQ(At(page, "/OpenScreens"), R"(["UIResult"])"_json);
    const json story = At(page, "/Story");
    ASSERT_TRUE(story.is_object());
    EXPECT_EQ(story.size(), 4u);
    const json text = At(story, "/Text");
    ASSERT_TRUE(text.is_string());
    EXPECT_TRUE(std::regex_match(text.get<std::string>(),
                                 std::regex("The pets ran away for 1 day!\nThey passed [A-Za-z, ]+, but in the end they were caught "
                                            "by the hunter\\.\nScore: [0-9]+\nCoins: 40")))
        << text;
    EXPECT_TRUE(At(story, "/Shown").is_number_unsigned());
    EXPECT_EQ(At(story, "/Grade"), "C");
    EXPECT_EQ(At(story, "/Comment"), "Mom, this storybook is so weird...");
    EXPECT_EQ(At(r.lines[1], "/Png"), "ShareScreen.png");
    const fs::path png = data.path / "ShareScreen.png";
    EXPECT_EQ(At(r.lines[1], "/Saved"), "Saved to " + png.string());
    // The buttons stand at the foot of the page (Share at the left): the picture shows the page there.
    std::ifstream in(png, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    eng::DecodedPicture shot;
    ASSERT_TRUE(eng::DecodePlainPng(bytes.data(), bytes.size(), shot));
    ASSERT_EQ(shot.width, 540);
    for (const auto& [x, y] : {std::pair{160, 985}, std::pair{380, 985}}) {
        const uint8_t* p = &shot.pixels[(size_t(y) * size_t(shot.width) + size_t(x)) * size_t(shot.channels)];
        EXPECT_GT(p[0], 200) << x;  // the page's cream, neither the green Share nor the blue Back
        EXPECT_GT(p[1], 180) << x;
    }
    EXPECT_EQ(At(r.lines[2], "/OpenScreens"), R"(["UIStart"])"_json);
    EXPECT_EQ(At(r.lines[2], "/Story"), nullptr);
}

}  // namespace

namespace {

// A version file that names the highest sequence (its set is gone, so the shipped one is used but no
// older set is taken): the dump shows the number as it is, never as a negative one.
TEST(DriverScripts, SequenceIsPrintedUnsigned) {
    TempFolder data;
    ASSERT_FALSE(data.path.empty());
    std::ofstream(data.path / "Version.xml")
        << "<version Sequence=\"18446744073709551615\" Folder=\"Content-18446744073709551615\">1.0.1</version>\n";
    const ScriptRun r = Capture("echo dump | " + Quoted(BW_GAME_BINARY) + " --headless --script - --content " +
                                Quoted(BW_SHIPPED_DIR) + " --data-dir " + Quoted(data.path.string()));
    EXPECT_EQ(r.exit, 0);
    ASSERT_EQ(r.lines.size(), 1u);
    const json sequence = At(r.lines[0], "/Content/Sequence");
    ASSERT_TRUE(sequence.is_number_unsigned()) << sequence;
    EXPECT_EQ(sequence.get<std::uint64_t>(), 18446744073709551615ULL);
}

// The rank screen in the driver, over a brambleway-server started on a free port.
TEST(DriverScripts, RankFromAServer) {
    const ScriptRun r = RunServed("rank_server.sh", {BW_SERVER_BINARY, BW_GAME_BINARY, kScripts + "rank.txt"});
    EXPECT_EQ(r.exit, 0);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0], R"({"RankItems":[],"RankMine":{"Medal":0,"TextRank":"N/A","TextName":"Unknown","TextScore":"0",
                             "TextMaxDay":"0"}})"_json);
    const json backend = At(r.lines[1], "/Backend");
    EXPECT_EQ(backend.size(), 3u);
    EXPECT_EQ(At(backend, "/LoggedIn"), true);
    EXPECT_TRUE(IsHexId(At(backend, "/BackendId"))) << backend;
    EXPECT_EQ(At(backend, "/Queued"), 0);
}

// A run played in the game reaches the leaderboard, with its best day, and keeps its coins, once
// the backend has played its replays again: the embedded backend and a brambleway-server alike.
TEST(DriverScripts, ARunPlayedInTheGameIsRankedOnceItWasPlayedAgain) {
    struct Case {
        const char* backend;
        ScriptRun run;
    } cases[] = {
        {"embedded", RunScript("verified_run.txt")},
        {"server", RunServed("rank_server.sh", {BW_SERVER_BINARY, BW_GAME_BINARY, kScripts + "verified_run.txt"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backend);
        const ScriptRun& r = c.run;
        EXPECT_EQ(r.exit, 0);
        ASSERT_EQ(r.lines.size(), 2u);
        EXPECT_EQ(r.lines[0], R"({"RankItems":[{"Medal":1,"TextRank":"","TextName":"Unknown","TextScore":"486","TextMaxDay":"2"}],
                                 "RankMine":{"Medal":1,"TextRank":"","TextName":"Unknown","TextScore":"486","TextMaxDay":"2"}})"_json);
        EXPECT_EQ(At(r.lines[1], "/Profile/Coin"), 65);
        EXPECT_EQ(At(r.lines[1], "/Profile/MaxScore"), 486);
        EXPECT_EQ(At(r.lines[1], "/Backend/Queued"), 0);
    }
}

// A newer content set on a brambleway-server, signed with the build's content key: downloaded by the
// driver's update during a day (whose board keeps its pieces), used after a restart (the second check
// finds nothing newer), and a day plays on it.
TEST(DriverScripts, ContentUpdateFromAServer) {
    const ScriptRun r = RunServed("content_update.sh", {BW_SERVER_BINARY, BW_GAME_BINARY, BW_CONTENTSIGN_BINARY,
                                                        BW_SHIPPED_DIR, BW_CONTENT_SECRET, kScripts + "content_update.txt"});
    EXPECT_EQ(r.exit, 0);
    ASSERT_EQ(r.lines.size(), 4u);
    EXPECT_EQ(r.lines[0], R"({"Update":"Updated","Version":"1.0.1","Error":"","TextStatus":"Updated to 1.0.1"})"_json);
    const json& during = r.lines[1];
    EXPECT_EQ(At(during, "/CurGameStatus"), "Gaming");
    EXPECT_TRUE(At(during, "/GridUnits/0/0/Type").is_string());
    EXPECT_EQ(At(during, "/Content/Update"), "Updated");
    EXPECT_EQ(At(during, "/Content/Progress"), 1);
    EXPECT_EQ(r.lines[2], R"({"Update":"UpToDate","Version":"1.0.1","Error":"","TextStatus":"已是最新内容"})"_json);
    const json& after = r.lines[3];
    EXPECT_EQ(At(after, "/CurGameStatus"), "Gaming");
    const json content = At(after, "/Content");
    EXPECT_EQ(content.size(), 6u);
    EXPECT_EQ(At(content, "/Version"), "1.0.1");
    EXPECT_EQ(At(content, "/versionLocalStreaming"), "1.0.0");
    EXPECT_EQ(At(content, "/versionLocalPersistent"), "1.0.1");
    EXPECT_TRUE(At(content, "/Sequence").is_number_unsigned() && At(content, "/Sequence") >= 1) << content;
    EXPECT_EQ(At(content, "/Update"), "UpToDate");
    EXPECT_EQ(At(content, "/Progress"), 0);
}

}  // namespace

namespace {
// What a move leaves on the board: the pieces and the counters it changed.
json MoveResult(const json& dump) {
    json out;
    for (const char* key : {"/GridUnits", "/CurChance", "/CurScore", "/CurTargetNum", "/PosSelect"}) out[key] = At(dump, key);
    return out;
}
}  // namespace

// A whole day by keys, and again by gamepad buttons, from its first move to the next day: the same
// day and run as `next_day.txt` plays by swipe and `next`.
TEST(DriverScripts, ADayIsPlayedToTheNextByKeysAlone) {
    const ScriptRun r = RunScript("keyboard_day.txt");
    EXPECT_EQ(r.exit, 0) << (r.errors.empty() ? "" : r.errors[0]);
    ASSERT_EQ(r.lines.size(), 3u);
    const json& won = r.lines[0];
    EXPECT_EQ(At(won, "/CurGameResult"), "Win");
    EXPECT_EQ(At(won, "/Popup"), R"({"Type":"UILevelResult","Panel":"ObjSucessed"})"_json);
    for (const json* next : {&r.lines[1], &r.lines[2]}) {  // by keys, then by gamepad buttons
        EXPECT_EQ(At(*next, "/CurLevel"), 2);
        EXPECT_EQ(At(*next, "/CurGameStatus"), "Gaming");
        EXPECT_EQ(At(*next, "/Popup"), nullptr);
        EXPECT_EQ(At(*next, "/Cursor"), "[3,3]"_json);  // a new day's cursor starts in the middle
        EXPECT_EQ(At(*next, "/Run/CurScore"), 320);
        EXPECT_EQ(At(*next, "/Run/curLeftChance"), 19);
    }
    EXPECT_EQ(At(r.lines[1], "/Coins"), 95);
}

// The keyboard walks the cursor and makes a move through the swipe's own rules: the board it
// leaves is the one the same swipe leaves, and so is the gamepad's. Skill keys press the skill
// buttons; Esc opens and closes the settings, whose controls take the focus ring.
TEST(DriverScripts, KeyboardAndGamepadPlayLikeGestures) {
    const ScriptRun r = RunScript("keyboard.txt");
    EXPECT_EQ(r.exit, 0) << (r.errors.empty() ? "" : r.errors[0]);
    ASSERT_EQ(r.lines.size(), 12u);
    EXPECT_EQ(At(r.lines[0], "/Cursor"), "[3,3]"_json);
    EXPECT_EQ(At(r.lines[1], "/Cursor"), "[0,2]"_json);
    EXPECT_EQ(At(r.lines[1], "/PosSelect"), "[-1,-1]"_json);
    EXPECT_EQ(At(r.lines[2], "/PosSelect"), "[0,2]"_json);

    const json& keyed = r.lines[3];
    const json& padded = r.lines[10];
    const json& swiped = r.lines[11];
    EXPECT_EQ(At(swiped, "/CurChance"), 19);  // the swipe did make its line
    EXPECT_NE(At(swiped, "/GridUnits"), At(r.lines[0], "/GridUnits"));
    EXPECT_EQ(MoveResult(keyed), MoveResult(swiped));
    EXPECT_EQ(MoveResult(padded), MoveResult(swiped));
    EXPECT_EQ(At(keyed, "/Cursor"), "[1,2]"_json);  // it followed the piece

    EXPECT_EQ(At(r.lines[4], "/SkillMode"), "Chick");
    EXPECT_EQ(At(r.lines[5], "/SkillMode"), nullptr);

    const json& settings = r.lines[6];
    EXPECT_EQ(At(settings, "/OpenScreens"), R"(["UISettings"])"_json);
    EXPECT_EQ(At(settings, "/FocusedWidget"), "UIManager/CanvasTop/UISetting/Panel/Sound/Toggle");
    const json& changed = r.lines[7];
    EXPECT_EQ(At(changed, "/Profile/IsSoundOn"), "False");  // Enter flipped the focused switch
    EXPECT_EQ(At(changed, "/Settings"),
              R"({"MusicVolume":100,"SoundVolume":40,"IsReduceMotion":true,"HintDelay":0,"IsLargeText":false})"_json);
    EXPECT_EQ(At(r.lines[8], "/OpenScreens"), "[]"_json);
    EXPECT_EQ(At(r.lines[8], "/FocusedWidget"), nullptr);
    EXPECT_EQ(At(r.lines[8], "/Hint"), nullptr);
    const json hint = At(r.lines[9], "/Hint");
    ASSERT_TRUE(hint.is_object()) << hint;
    EXPECT_TRUE(IsCell(At(hint, "/From")));
    EXPECT_TRUE(IsCell(At(hint, "/To")));
}

// A wide, short window cuts nothing off the cover or the board; focus loss pauses the clock
// until the focus comes back; Tab and Enter start a run from the cover.
TEST(DriverScripts, WindowFocusAndCoverByKeyboard) {
    const ScriptRun r = RunScript("desktop.txt");
    EXPECT_EQ(r.exit, 0) << (r.errors.empty() ? "" : r.errors[0]);
    ASSERT_EQ(r.lines.size(), 5u);
    const json& cover = r.lines[0];
    EXPECT_EQ(At(cover, "/OpenScreens"), R"(["UIStart"])"_json);
    EXPECT_EQ(At(cover, "/Offscreen"), "[]"_json);
    EXPECT_EQ(At(cover, "/Cursor"), nullptr);

    const json& lost = r.lines[1];
    EXPECT_EQ(At(lost, "/Focus"), false);
    EXPECT_EQ(At(lost, "/Paused"), true);
    const json& back = r.lines[2];
    EXPECT_EQ(At(back, "/Focus"), true);
    EXPECT_EQ(At(back, "/Paused"), false);
    // The paused second did not count; the second after the focus came back did.
    const double pausedAt = At(lost, "/Time").get<double>();
    EXPECT_NEAR(pausedAt - At(cover, "/Time").get<double>(), 1.0 / 60, 1e-4);
    EXPECT_NEAR(At(back, "/Time").get<double>() - pausedAt, 1.0, 1e-3);

    EXPECT_EQ(At(r.lines[3], "/FocusedWidget"), "UIManager/CanvasTop/UIStart/Book/BtnStart");
    const json& board = r.lines[4];
    EXPECT_EQ(At(board, "/CurGameStatus"), "Gaming");
    EXPECT_EQ(At(board, "/Cursor"), "[3,3]"_json);
    EXPECT_EQ(At(board, "/Offscreen"), "[]"_json);
}

namespace {

// The code the shown day 1 of `seed 5` has, as the dump writes it.
std::string Day1Code() {
    TempFolder dir;
    const fs::path script = dir.path / "day1_code.txt";
    std::ofstream(script) << "seed 5\nset IsGuideShowed true\nday 1\ndump\n";
    const ScriptRun r = Capture(Quoted(BW_GAME_BINARY) + " --headless --script " + Quoted(script.string()));
    if (r.exit != 0 || r.lines.empty() || !r.lines[0]["DayCode"].is_string()) return {};
    return r.lines[0]["DayCode"].get<std::string>();
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

}  // namespace

// A day's code opens that very day on its own: nothing carried in, nothing earned, recorded or
// saved; the day result copies the code, the cover's popup refuses a mistyped one and plays one
// typed by keys.
TEST(DriverScripts, ADayCodeIsPlayedAsAOneDayChallenge) {
    const std::string code = Day1Code();
    ASSERT_EQ(code.size(), 11u) << code;
    const std::string alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    std::string typo = code;
    typo[2] = alphabet[(alphabet.find(code[2]) + 1) % alphabet.size()];
    std::string typed;  // small letters, no hyphen, O for 0 and l for 1
    for (char c : code)
        if (c != '-') typed.push_back(c == '0' ? 'O' : c == '1' ? 'l' : char(std::tolower(static_cast<unsigned char>(c))));

    std::ifstream in(kScripts + "day_code.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ReplaceAll(text, "@CODE@", code);
    ReplaceAll(text, "@TYPO@", typo);
    ReplaceAll(text, "@TYPED@", typed);
    TempFolder dir;
    const fs::path script = dir.path / "day_code.txt";
    std::ofstream(script) << text;
    const ScriptRun r = Capture(Quoted(BW_GAME_BINARY) + " --headless --script " + Quoted(script.string()));
    EXPECT_EQ(r.exit, 0) << (r.errors.empty() ? "" : r.errors[0]);
    ASSERT_EQ(r.lines.size(), 10u);

    const json& run = r.lines[0];
    EXPECT_EQ(At(run, "/DayCode"), code);
    EXPECT_EQ(At(run, "/Challenge"), nullptr);
    const json saved = At(run, "/Profile/LastGameData");
    ASSERT_TRUE(saved.is_string());

    const json& opened = r.lines[1];
    EXPECT_EQ(At(opened, "/GridUnits"), At(run, "/GridUnits"));
    EXPECT_EQ(At(opened, "/SceneId"), At(run, "/SceneId"));
    EXPECT_EQ(At(opened, "/Challenge/Code"), code);
    EXPECT_EQ(At(opened, "/Challenge/Day"), 1);
    json fresh = R"({"CurLevel":1,"CurScore":0,"CurRewardCoin":0,"curLeftChance":0,"CurTurnTableChance":1,
                     "HasRestoredLife":false})"_json;
    fresh["passedLevels"] = json::array({At(run, "/SceneId")});
    EXPECT_EQ(At(opened, "/Run"), fresh);
    EXPECT_EQ(At(opened, "/Profile/LastGameData"), saved);

    EXPECT_EQ(At(r.lines[2], "/Decided/CurGameResult"), "Win");
    EXPECT_EQ(At(r.lines[2], "/Popup/Panel"), "ObjSucessed");
    EXPECT_EQ(At(r.lines[2], "/Clipboard"), "");
    EXPECT_EQ(At(r.lines[3], "/Clipboard"), code);

    const json& cover = r.lines[4];
    EXPECT_EQ(At(cover, "/OpenScreens"), R"(["UIStart"])"_json);
    EXPECT_EQ(At(cover, "/Challenge"), nullptr);
    EXPECT_EQ(At(cover, "/DayCode"), nullptr);
    EXPECT_EQ(At(cover, "/Profile/Coin"), 100);
    EXPECT_FALSE(At(cover, "/Profile").contains("MaxScore"));
    EXPECT_FALSE(At(cover, "/Profile").contains("MaxDay"));
    EXPECT_EQ(At(cover, "/Profile/LastGameData"), saved);

    EXPECT_EQ(At(r.lines[5], "/Popup/Type"), "UIDayCode");
    EXPECT_EQ(At(r.lines[5], "/PlayCode"), R"({"Text":"","Message":""})"_json);
    EXPECT_EQ(At(r.lines[6], "/PlayCode/Text"), typo);
    EXPECT_EQ(At(r.lines[6], "/PlayCode/Message"), "This code has a typing mistake: check each character.");

    EXPECT_EQ(At(r.lines[7], "/FocusedWidget"), "UIManager/CanvasTop/UIDayCode/Panel/InputCode");
    EXPECT_EQ(At(r.lines[8], "/FocusedWidget"), "UIManager/CanvasTop/UIDayCode/Panel/BtnPlay");
    EXPECT_EQ(At(r.lines[8], "/PlayCode/Text"), typo);  // the pad typed nothing

    const json& again = r.lines[9];
    EXPECT_EQ(At(again, "/Challenge/Code"), code);
    EXPECT_EQ(At(again, "/OpenScreens"), json::array());
    EXPECT_EQ(At(again, "/CurGameStatus"), "Gaming");
    EXPECT_EQ(At(again, "/GridUnits"), At(run, "/GridUnits"));
    EXPECT_EQ(At(again, "/Profile/LastGameData"), saved);
}

// `where` aims a raw touch at a button: touching the printed point of the cover's Start presses
// it as a player's finger would, and a path with no object there is an error that names it.
TEST(DriverScripts, WhereAimsATouchAtAButton) {
    auto run = [](const std::string& script) {
        return Capture("printf '" + script + "' | " + Quoted(BW_GAME_BINARY) + " --headless --script -");
    };
    const ScriptRun at = run("seed 3\\nwhere UIStart/Book/BtnStart\\n");
    ASSERT_EQ(at.exit, 0);
    ASSERT_EQ(at.lines.size(), 1u);
    EXPECT_EQ(At(at.lines[0], "/Shown"), true);
    const double x = At(at.lines[0], "/X").get<double>(), y = At(at.lines[0], "/Y").get<double>();
    EXPECT_GT(x, 0);
    EXPECT_GT(y, 0);
    char touch[96];
    std::snprintf(touch, sizeof touch, "touch %.3f %.3f", x, y);
    const ScriptRun played = run("seed 3\\nset IsGuideShowed true\\n" + std::string(touch) + "\\nwait 4\\ndump\\n");
    ASSERT_EQ(played.exit, 0);
    ASSERT_EQ(played.lines.size(), 1u);
    EXPECT_EQ(At(played.lines[0], "/CurGameStatus"), "Gaming");
    const ScriptRun missing = run("where UIStart/Book/NoSuchButton\\n");
    EXPECT_EQ(missing.exit, 1);
    ASSERT_FALSE(missing.errors.empty());
    EXPECT_NE(missing.errors[0].find("where: no object UIStart/Book/NoSuchButton"), std::string::npos);
}
