// Forged runs against the backend with the game's own verifier: a run played in the game (its
// move logs, recorded through the driver) is recorded once; every forgery of it is refused with
// its reason and never reaches the leaderboard, the balance or the player's best values.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/BackendService.h"
#include "backend/RunPayload.h"
#include "backend/VerifierProcess.h"
#include "game/online/ContentRules.h"
#include "game/run/RunReplays.h"

namespace {
using nlohmann::json;
namespace fs = std::filesystem;

// Single quotes keep the shell from splitting or expanding a path passed to std::system, so the
// path itself must hold no single quote.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Reads byte for byte, because the logs are submitted and later compared whole. A file that cannot
// be opened gives an empty string.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// verified_run.txt played once for the suite: day 1 won, day 2 left; score 486, 2 days, 65 coins.
struct PlayedRun {
    // Stays empty if the folder could not be made, which tells the destructor there is nothing to
    // remove. The fixture keeps its database here too.
    fs::path dir;
    // Whole text of each day's log, in day order. A constructor cannot use ASSERT, so a failed
    // recording leaves this empty and SetUp checks the size.
    std::vector<std::string> days;
    PlayedRun() {
        std::string pattern = (fs::temp_directory_path() / "bw_forgery_XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        const std::string cmd = Quoted(BW_GAME_BINARY) + " --headless --data-dir " + Quoted((dir / "data").string()) +
                                " --script " + Quoted(std::string(BW_SOURCE_DIR) + "/tests/scripts/verified_run.txt") + " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) return;
        for (const char* d : {"day-01.jsonl", "day-02.jsonl"}) days.push_back(ReadAll(dir / "data/replays/run-000000" / d));
    }
    ~PlayedRun() {
        // The error_code overload keeps remove_all from throwing out of a destructor.
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};
const PlayedRun& Played() {
    // The game is played on the first call only, and the folder lives until the program exits.
    // Callers get a const reference, so forgeries are made on copies.
    static PlayedRun r;
    return r;
}

// One line of a day's log, as a JSON object to edit and write back.
std::string EditLine(const std::string& day, size_t line, const std::function<void(json&)>& edit) {
    std::vector<std::string> lines;
    std::stringstream in(day);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // Lines count from 0, so 0 is the header; at() throws for a line past the end.
    json j = json::parse(lines.at(line));
    edit(j);
    lines[line] = j.dump();
    std::string out;
    // getline drops the line ends, so each is put back, the last included: a log without its final
    // newline is refused as cut off.
    for (auto& l : lines) out += l + "\n";
    return out;
}

struct ForgeryTable : ::testing::Test {
    fs::path db;
    std::unique_ptr<bws::BackendService> svc;
    void SetUp() override {
        // A fatal failure here keeps the test body from running without its logs.
        ASSERT_EQ(Played().days.size(), 2u) << "the run was not recorded";
        db = Played().dir / ("backend-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".sqlite");
        // The seed in the name can repeat, so removing the file is what gives the test an empty
        // database.
        fs::remove(db);
        svc = std::make_unique<bws::BackendService>(bws::OpenSqlite(db.string()));
        auto pool = std::make_shared<bws::VerifierProcessPool>(
            std::vector<std::string>{BW_GAME_BINARY, "--verify-worker", "--content", BW_SHIPPED_DIR}, 1);
        // The lambda holds its own shared_ptr, so the worker pool lives as long as the rules that
        // call it.
        svc->SetRules(std::make_shared<ContentRules>([pool](const std::string& r) { return pool->Verify(r); }));
    }
    std::string Login(const std::string& who, std::string* id = nullptr) {
        auto b = svc->Handle("Login", "", {{"CustomId", who}}).body;
        if (id) *id = b["PlayerId"];
        return b["SessionTicket"];
    }
    // The defaults are the true totals of the recorded run, so a case passes only the figures it
    // forges.
    static json Run(const std::string& id, const std::vector<std::string>& days, long long score = 486, long long d = 2,
                    long long coins = 65) {
        return {{"RunId", id}, {"Score", score}, {"Days", d}, {"Coins", coins}, {"Replays", bws::EncodeRunReplays(BundleRunReplays(days))}};
    }
};

TEST_F(ForgeryTable, EveryForgeryOfAPlayedRunIsRefusedWithItsReason) {
    const auto& days = Played().days;
    std::string aliceId;
    const std::string alice = Login("alice", &aliceId), bob = Login("bob");
    // Alice's run must be accepted before the cases start: the one that resubmits her logs as Bob
    // expects AnotherPlayersRun.
    auto real = svc->Handle("SubmitRun", alice, Run("a1", days));
    ASSERT_EQ(real.status, 200) << real.body;
    EXPECT_EQ(real.body["Balance"], 65);

    // A move that changed the board left out of the log (the first input whose next input finds
    // another board state): a move that made no line would be undone by the board and cost nothing.
    const std::string movedInput = [&] {
        std::vector<std::string> lines;
        std::stringstream in(days[0]);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        size_t drop = 0;
        for (size_t i = 1; i + 1 < lines.size() && !drop; ++i) {
            const json a = json::parse(lines[i]), b = json::parse(lines[i + 1]);
            if (a.contains("State") && b.contains("State") && a["State"] != b["State"]) drop = i;
        }
        EXPECT_GT(drop, 0u) << "the played day has no move that changed its board";
        std::string out;
        for (size_t i = 0; i < lines.size(); ++i)
            if (i != drop) out += lines[i] + "\n";
        return out;
    }();
    const std::string otherContent = EditLine(days[0], 0, [](json& j) { j["Content"] = "0.9.0"; });
    // The case using this also claims 5000 coins, so the claim follows the forged start.
    const std::string richerDay2 = EditLine(days[1], 0, [](json& j) { j["Run"]["Coin"] = 5000; });
    // Each line ends in a newline, so the count less one is the closing line's index: five
    // newlines give index 4.
    const std::string higherEnd = EditLine(days[1], days[1].size() ? std::count(days[1].begin(), days[1].end(), '\n') - 1 : 0,
                                           [](json& j) { j["Score"] = 90000; });
    // Put in both headers, the days agree with each other and only ownership is wrong; put in day
    // 2 alone, the days disagree.
    auto strong = [](json& j) { j["Talents"][0] = 3; };
    const std::string talented1 = EditLine(days[0], 0, strong), talented2 = EditLine(days[1], 0, strong);
    struct Case {
        const char* what;
        std::string op;
        json body;
        int status;
        // Nine cases expect 422, so the code is what shows which check refused the run.
        const char* error;
    } cases[] = {
        {"a move of the log left out", "SubmitRun", Run("b1", {movedInput, days[1]}), 422, "ReplayDiffers"},
        {"a log of other content", "SubmitRun", Run("b2", {otherContent, days[1]}), 422, "OtherContent"},
        {"another player's run", "SubmitRun", Run("b3", days), 422, "AnotherPlayersRun"},
        {"a day that starts richer than the day before ended", "SubmitRun", Run("b4", {days[0], richerDay2}, 486, 2, 5000), 422,
         "RunMismatch"},
        {"a closing line with a higher score", "SubmitRun", Run("b5", {days[0], higherEnd}, 90000), 422, "ReplayDiffers"},
        {"the first day left out", "SubmitRun", Run("b6", {days[1]}), 422, "RunMismatch"},
        {"more claimed than played", "SubmitRun", Run("b7", days, 9999), 422, "RunMismatch"},
        {"talents the player never bought", "SubmitRun", Run("b8", {talented1, talented2}), 422, "TalentsNotOwned"},
        {"talents changed between the days", "SubmitRun", Run("b9", {days[0], talented2}), 422, "RunMismatch"},
        {"the plain score call", "UpdateLeaderboardScore", json{{"Value", 2147483647}}, 403, "VerificationRequired"},
        {"an inflated gold call", "UpdateUserGold", json{{"Amount", 1000000}}, 403, "CoinsAreEarned"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = svc->Handle(c.op, bob, c.body);
        EXPECT_EQ(a.status, c.status) << a.body;
        // An answer without an error field reads as an empty string, so an accepted forgery fails
        // the comparison instead of throwing.
        EXPECT_EQ(a.body.value("error", ""), c.error) << a.body;
    }
    auto board = svc->Handle("GetLeaderboard", bob, json::object()).body;
    // Checked after all the cases: the single row is Alice's, and Bob has neither a place nor
    // gold.
    ASSERT_EQ(board["Leaderboard"].size(), 1u);
    EXPECT_EQ(board["Leaderboard"][0]["StatValue"], 486);
    EXPECT_TRUE(board["Mine"].is_null());
    EXPECT_EQ(svc->Handle("GetUserGold", bob, json::object()).body["VirtualCurrency"]["GD"], 0);
    // The run's replays can be fetched to be watched, as they were played.
    auto watched = svc->Handle("GetRunReplay", bob, {{"PlayerId", aliceId}});
    ASSERT_EQ(watched.status, 200);
    std::string why;
    // A bundle that fails to decode becomes an empty string and fails the comparison.
    EXPECT_EQ(bws::DecodeRunReplays(watched.body.value("Replays", ""), why).value_or(""), BundleRunReplays(days));
}

}  // namespace
