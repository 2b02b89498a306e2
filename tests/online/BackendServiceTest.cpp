/*
 * Checks the backend's rules, mostly through real HTTP on a local port and partly by calling the
 * service, the verifier pool and the SQLite store directly. The parameterised tests run once per
 * store kind: the fixture starts a served backend, small helpers turn operations into requests,
 * and the ticket a login returns is handed to later calls. Where framing, timing or connection
 * counts matter, the socket helpers write the bytes themselves and read until an answer is whole
 * or the server closes. Clock, policy and server options have to be set before the requests that
 * depend on them.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/net/HttpClient.h"
#include "backend/DisplayName.h"
#include "backend/RunPayload.h"
#include "backend/VerifierProcess.h"
#include "tests/online/BackendFixture.h"
#include "tests/online/TableRules.h"

using nlohmann::json;

namespace {

// One byte past the limit on replay text, so it is the smallest size that has to be refused. It
// follows the constant, so the test stays at the edge if the limit is changed.
constexpr size_t MAX_BOMB = bws::MAX_RUN_REPLAY_BYTES + 1;

// Returns a connected socket that the caller owns and must close, or -1 with nothing left open
// when the connection fails.
int ConnectLocal(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(s);
        return -1;
    }
    // Without a receive timeout a server that neither answers nor closes would hang the whole test
    // run. The 10 s apply to each recv, not to an exchange as a whole.
    timeval tv{10, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return s;
}

// Everything the server sends on a socket until it closes it (or 10 s pass).
std::string ReadToClose(int s) {
    std::string got;
    char buf[4096];
    // The loop ends on 0 (closed by the server) and on -1 (timeout or error) alike, so a caller
    // sees what arrived but not why it stopped.
    for (ssize_t n; (n = recv(s, buf, sizeof buf, 0)) > 0;) got.append(buf, size_t(n));
    return got;
}

// Sends a request exactly as written (optionally closing the sending side after it) and returns
// the server's whole answer.
std::string RawExchange(int port, const std::string& request, bool closeSending = false) {
    int s = ConnectLocal(port);
    if (s < 0) return {};
    // send may take only part of a large request, so the loop goes on from the offset reached. A
    // server that refuses early may close while bytes are still going out; the loop then stops,
    // and whatever answer came is still read below.
    for (size_t off = 0; off < request.size();) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return. Otherwise
        // SIGPIPE would end the test process.
        ssize_t n = send(s, request.data() + off, request.size() - off, MSG_NOSIGNAL);
        if (n <= 0) break;
        off += size_t(n);
    }
    // Half-closing tells the server that no more bytes will come while the answer can still be
    // read on the same socket.
    if (closeSending) shutdown(s, SHUT_WR);
    std::string got = ReadToClose(s);
    close(s);
    return got;
}

// Reads one whole answer (headers and a Content-Length body) from a connection kept open.
std::string ReadAnswer(int s) {
    std::string got;
    char buf[4096];
    for (;;) {
        // The buffer is searched again after every recv, because the blank line that ends the
        // headers may be split between two reads.
        size_t head = got.find("\r\n\r\n");
        if (head != std::string::npos) {
            size_t cl = got.find("Content-Length: ");
            // A missing header gives npos, which is not below head, so the body length counts as
            // 0. The same comparison ignores a match inside the body. The 16 skips the characters
            // of "Content-Length: "; with head at 80 and a length of 20, the answer is whole at 80
            // + 4 + 20 = 104 bytes.
            size_t want = head + 4 + (cl < head ? size_t(std::atoi(got.c_str() + cl + 16)) : 0);
            if (got.size() >= want) return got;
        }
        ssize_t n = recv(s, buf, sizeof buf, 0);
        // On a close or a timeout the partial text is returned, so the caller's status check fails
        // with something to show.
        if (n <= 0) return got;
        got.append(buf, size_t(n));
    }
}

// Makes a single send and reports success only if the kernel took the whole text. That is enough
// for the short requests used here; longer ones go through the loop in RawExchange.
bool SendAll(int s, const std::string& text) {
    return send(s, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
}

// Reads the number after the nine characters of "HTTP/1.1 ". Anything else, an empty answer
// included, gives -1, which equals no real status and so fails the comparison in the test.
int StatusOf(const std::string& answer) {
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : -1;
}

// Gives each test a served backend of its own on the store kind named by the parameter, with
// TableRules as judge of runs. Tests that need other server options replace the backend member;
// the request helpers read it on each call and so follow the replacement, but the rules set in
// SetUp do not carry over to it.
class BackendServiceTest : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        SKIP_WITHOUT_POSTGRES(GetParam());
        backend = std::make_unique<ServedBackend>(GetParam());
        ASSERT_GT(backend->port, 0);
        backend->service->SetRules(std::make_shared<TableRules>());
    }
    // Reads the current policy, lets the caller change it and writes it back, so that settings a
    // test does not name keep their values.
    void Policy(const std::function<void(bws::BackendService::Policy&)>& change) {
        bws::BackendService::Policy p = backend->service->GetPolicy();
        change(p);
        backend->service->SetPolicy(p);
    }
    // A run as the game sends it; its replays are TableRules' one line.
    json Run(const std::string& runId, const std::string& replay, long long score, long long days, long long coins) {
        // The claimed numbers are passed apart from the replay text on purpose: a test can make
        // them disagree, such as a claim of 900 for a replay that says 400.
        return {{"RunId", runId}, {"Score", score}, {"Days", days}, {"Coins", coins}, {"Replays", bws::EncodeRunReplays(replay)}};
    }

    struct Answer {
        int status;
        json body;
    };
    Answer Post(const std::string& op, const json& body, const std::string& ticket = "") {
        return PostText(op, body.dump(), ticket);
    }
    // Takes the body as raw text so that a test can send what a json value could not hold or dump,
    // such as malformed UTF-8 or extreme nesting. Post is the usual way in and goes through here.
    Answer PostText(const std::string& op, const std::string& body, const std::string& ticket = "") {
        eng::HttpRequest r;
        r.method = "POST";
        r.url = backend->Url() + "/v1/" + op;
        r.body = body;
        r.headers.push_back("Content-Type: application/json");
        if (!ticket.empty()) r.headers.push_back("Authorization: Bearer " + ticket);
        auto res = eng::HttpClient::Perform(r);
        // Parsing with exceptions off turns an answer that is not JSON into a discarded value, so
        // a test can still look at its status.
        return {res.status, json::parse(res.body, nullptr, false)};
    }
    // Logs in, creating the account on first use, and returns the ticket. It uses EXPECT because
    // the ASSERT macros can't return from a function with a result; after a failed login the test
    // goes on, usually to a 401.
    std::string LoginAs(const std::string& customId, std::string* playerId = nullptr) {
        auto a = Post("Login", {{"CustomId", customId}});
        EXPECT_EQ(a.status, 200);
        if (playerId) *playerId = a.body.value("PlayerId", "");
        return a.body.value("SessionTicket", "");
    }

    std::unique_ptr<ServedBackend> backend;
};

TEST_P(BackendServiceTest, LoginCreatesTheAccountOnceAndEveryOtherRequestNeedsATicket) {
    auto first = Post("Login", {{"CustomId", "secret-one"}});
    ASSERT_EQ(first.status, 200);
    EXPECT_TRUE(first.body["NewlyCreated"].get<bool>());
    auto again = Post("Login", {{"CustomId", "secret-one"}});
    EXPECT_FALSE(again.body["NewlyCreated"].get<bool>());
    EXPECT_EQ(again.body["PlayerId"], first.body["PlayerId"]);
    // Each login hands out a new ticket, while the player id stays tied to the CustomId.
    EXPECT_NE(again.body["SessionTicket"], first.body["SessionTicket"]);

    // An operation added to the service that needs a ticket belongs in this list too, or its
    // refusal goes untested.
    const char* ops[] = {"UpdateLeaderboardScore", "UpdateLeaderboardLevel", "GetLeaderboard", "UpdateDataTalent",
                         "GetUserData", "GetPlayerProfile", "GetUserGold", "UpdateUserGold", "GetTitleData",
                         "UpdateUserTitleDisplayName", "SubmitRun", "GetRunReplay", "ClaimAdvertReward"};
    for (const char* op : ops) {
        SCOPED_TRACE(op);
        // The body carries the fields of several operations at once, so the 401 has to come from
        // the ticket check and not from a missing argument. The second request shows that an
        // unknown ticket is treated like none.
        EXPECT_EQ(Post(op, {{"Value", 5}, {"Amount", 5}, {"DisplayName", "Someone"}}).status, 401);
        EXPECT_EQ(Post(op, {{"Value", 5}, {"Amount", 5}, {"DisplayName", "Someone"}}, "not-a-ticket").status, 401);
    }
    // Nothing the refused requests carried was stored.
    std::string t = first.body["SessionTicket"];
    // The refused calls asked for 5 gold and a score of 5, so a balance of 0 and an empty board
    // show that the ticket was checked before anything was written.
    EXPECT_EQ(Post("GetUserGold", json::object(), t).body["VirtualCurrency"]["GD"], 0);
    EXPECT_TRUE(Post("GetLeaderboard", json::object(), t).body["Leaderboard"].empty());
    // With a valid ticket an unknown operation gives 404, so this status can't be mistaken for the
    // ticket refusal above.
    EXPECT_EQ(Post("Nonsense", json::object(), t).status, 404);
    EXPECT_EQ(Post("Login", {{"CustomId", ""}}).status, 400);
}

TEST_P(BackendServiceTest, ExpiredTicketIsRefused) {
    int64_t now = 1000000;
    // The clock holds a reference to now, so changing the variable moves the service's time
    // without any waiting.
    backend->service->SetClock([&] { return now; });
    std::string t = LoginAs("clock");
    EXPECT_EQ(Post("GetUserData", json::object(), t).status, 200);
    // Lands exactly on the expiry: a ticket is valid for TICKET_SECONDS and refused from the
    // second that completes them.
    now += bws::BackendService::TICKET_SECONDS;
    EXPECT_EQ(Post("GetUserData", json::object(), t).status, 401);
}

TEST_P(BackendServiceTest, LeaderboardRanksTiesByWhoCameFirstAndGivesTheCallerItsOwnRow) {
    Policy([](auto& p) { p.verifyRuns = false; });  // a test server: plain scores, as sent
    std::string ids[5], tickets[5];
    // Two pairs of ties: players 1 and 4 with 500, players 0 and 2 with 300. With earlier arrival
    // winning, the whole order is 1, 4, 0, 2, 3, and the top three are the first three of these.
    int scores[5] = {300, 500, 300, 100, 500};
    for (int i = 0; i < 5; ++i) {
        tickets[i] = LoginAs("p" + std::to_string(i), &ids[i]);
        ASSERT_EQ(Post("UpdateLeaderboardScore", {{"Value", scores[i]}}, tickets[i]).status, 200);
        // The level is the player's index plus one, so the check below can tell whose statistics
        // came along with a row.
        ASSERT_EQ(Post("UpdateLeaderboardLevel", {{"Value", i + 1}}, tickets[i]).status, 200);
    }
    // Sending an unchanged best again keeps its place.
    Post("UpdateLeaderboardScore", {{"Value", 500}}, tickets[1]);
    ASSERT_EQ(Post("UpdateUserTitleDisplayName", {{"DisplayName", "Bramble"}}, tickets[2]).status, 200);

    auto board = Post("GetLeaderboard", {{"StatisticName", "Score"}, {"StartPosition", 0}, {"MaxResultsCount", 3}}, tickets[3]).body;
    ASSERT_EQ(board["Leaderboard"].size(), 3u);
    const int expectOrder[] = {1, 4, 0};
    for (int pos = 0; pos < 3; ++pos) {
        const json& e = board["Leaderboard"][pos];
        EXPECT_EQ(e["Position"], pos);
        EXPECT_EQ(e["PlayerId"], ids[expectOrder[pos]]);
        EXPECT_EQ(e["StatValue"], scores[expectOrder[pos]]);
        // The statistics are searched by name, so the test does not depend on their order; a
        // missing Level leaves the flag false.
        bool hasLevel = false;
        for (auto& s : e["Profile"]["Statistics"])
            if (s["Name"] == "Level") hasLevel = s["Value"] == expectOrder[pos] + 1;
        EXPECT_TRUE(hasLevel);
    }
    EXPECT_TRUE(board["Leaderboard"][0]["DisplayName"].is_null());
    // The caller (last place) is not in the top 3 but gets its own row with its place.
    EXPECT_EQ(board["Mine"]["PlayerId"], ids[3]);
    // Positions count from 0, so the last of five players stands at 4. The row is given although
    // the request asked for three results only.
    EXPECT_EQ(board["Mine"]["Position"], 4);
    auto named = Post("GetLeaderboard", json::object(), tickets[2]).body;
    EXPECT_EQ(named["Leaderboard"].size(), 5u);
    // Player 2 shares the 300 of player 0 but sent it later, so it stands at position 3, the same
    // place its own row reports.
    EXPECT_EQ(named["Leaderboard"][3]["DisplayName"], "Bramble");
    EXPECT_EQ(named["Mine"]["Position"], 3);
    // A request above the result limit is refused outright, not cut down to a size that fits.
    EXPECT_EQ(Post("GetLeaderboard", {{"MaxResultsCount", 101}}, tickets[2]).status, 400);
}

// What a client may not do, each refused with its reason; afterwards the leaderboard, the balance
// and the data hold only what verified runs, claimed adverts and bought talents made.
TEST_P(BackendServiceTest, ForgedRunsAndWritesTheServerDoesNotAccountForAreRefused) {
    std::string alice, bob;
    std::string ta = LoginAs("alice", &alice), tb = LoginAs("bob", &bob);
    // Alice's run has to be accepted first: the case of another player's run and the repeat after
    // the loop both send this same replay again.
    ASSERT_EQ(Post("SubmitRun", Run("a1", "run seed-1 500 3 120 1.0.0", 500, 3, 120), ta).status, 200);
    std::string bomb(MAX_BOMB, 'x');
    // The statuses fall into groups: 422 for a run whose replay does not bear out the claim, 400
    // for values that are malformed or out of range, 403 for direct writes the policy closes, and
    // 409 for talents that do not fit the player's level or balance. The error name is compared as
    // well, since several cases share a status.
    struct Case {
        const char* what;
        std::string op;
        json body;
        int status;
        const char* error;
    } cases[] = {
        {"a replay edited to a higher score", "SubmitRun", Run("b1", "run seed-2 400 2 60 1.0.0", 900, 2, 60), 422, "RunMismatch"},
        {"more coins than the run earned", "SubmitRun", Run("b2", "run seed-3 400 2 60 1.0.0", 400, 2, 6000), 422, "RunMismatch"},
        {"a replay of other content", "SubmitRun", Run("b3", "run seed-4 400 2 60 0.9.0", 400, 2, 60), 422, "OtherContent"},
        {"another player's run", "SubmitRun", Run("b4", "run seed-1 500 3 120 1.0.0", 500, 3, 120), 422, "AnotherPlayersRun"},
        {"no replay at all", "SubmitRun", json{{"RunId", "b5"}, {"Score", 10}, {"Days", 1}, {"Coins", 0}, {"Replays", "%%%"}}, 422,
         "UnreadableReplay"},
        {"replays that inflate without end", "SubmitRun", Run("b6", bomb, 10, 1, 0), 422, "UnreadableReplay"},
        {"a negative score", "SubmitRun", Run("b7", "run seed-5 -5 1 0 1.0.0", -5, 1, 0), 400, "InvalidRun"},
        {"the plain score call", "UpdateLeaderboardScore", json{{"Value", 2147483647}}, 403, "VerificationRequired"},
        {"the plain day call", "UpdateLeaderboardLevel", json{{"Value", 60}}, 403, "VerificationRequired"},
        {"an inflated gold call", "UpdateUserGold", json{{"Amount", 1000000000}}, 403, "CoinsAreEarned"},
        {"an unknown data key", "UpdateDataTalent", json{{"Data", {{"Talent_99", "1"}}}}, 400, "UnknownDataKey"},
        {"a key of no talent", "UpdateDataTalent", json{{"Data", {{"Anything", "1"}}}}, 400, "UnknownDataKey"},
        {"a level out of range", "UpdateDataTalent", json{{"Data", {{"Talent_0", "4"}}}}, 400, "ValueOutOfRange"},
        {"a level skipped", "UpdateDataTalent", json{{"Data", {{"Talent_1", "2"}}}}, 409, "TalentNotBought"},
        {"a talent without the coins", "UpdateDataTalent", json{{"Data", {{"Talent_4", "1"}}}}, 409, "InsufficientFunds"},
    };
    // All the cases use Bob's ticket and build on an account with no coins and no talents. Because
    // each is refused, none changes the state the next one starts from.
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = Post(c.op, c.body, tb);
        EXPECT_EQ(a.status, c.status) << a.body;
        EXPECT_EQ(a.body.value("error", ""), c.error);
        EXPECT_FALSE(a.body.value("errorMessage", "").empty());
    }
    // The same run sent again by its own player under a new id is no second run.
    EXPECT_EQ(Post("SubmitRun", Run("a2", "run seed-1 500 3 120 1.0.0", 500, 3, 120), ta).body.value("error", ""), "DuplicateRun");

    auto board = Post("GetLeaderboard", json::object(), tb).body;
    ASSERT_EQ(board["Leaderboard"].size(), 1u);
    EXPECT_EQ(board["Leaderboard"][0]["PlayerId"], alice);
    EXPECT_EQ(board["Leaderboard"][0]["StatValue"], 500);
    EXPECT_TRUE(board["Mine"].is_null());
    // Bob is still at 0 and Alice at the 120 coins of her one accepted run, so neither the refused
    // claims nor the duplicate paid anything.
    EXPECT_EQ(Post("GetUserGold", json::object(), tb).body["VirtualCurrency"]["GD"], 0);
    EXPECT_EQ(Post("GetUserGold", json::object(), ta).body["VirtualCurrency"]["GD"], 120);
    EXPECT_EQ(Post("GetUserData", json::object(), tb).body["Data"],
              json({{"Talent_0", "0"}, {"Talent_1", "0"}, {"Talent_2", "0"}, {"Talent_3", "0"}, {"Talent_4", "0"}}));
}

TEST_P(BackendServiceTest, AVerifiedRunKeepsTheBestPaysItsCoinsOnceAndItsReplayCanBeWatched) {
    std::string alice;
    std::string ta = LoginAs("alice", &alice), tb = LoginAs("bob");
    const std::string best = "run seed-1 500 3 120 1.0.0";
    // The claimed score, days and coins match the numbers in the replay line, which is what lets
    // the run through.
    auto first = Post("SubmitRun", Run("r1", best, 500, 3, 120), ta);
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.body["Balance"], 120);
    EXPECT_EQ(first.body["Verified"], true);
    // Its answer was lost: sent again, it answers the same and pays nothing more.
    auto again = Post("SubmitRun", Run("r1", best, 500, 3, 120), ta);
    EXPECT_EQ(again.status, 200);
    // Here the RunId is the same as well, so the request counts as a retry and succeeds. The same
    // replay under a new id would be refused as a duplicate.
    EXPECT_EQ(again.body["Repeated"], true);
    // A weaker run that went further: the best score stays, the best day rises, its coins are paid.
    ASSERT_EQ(Post("SubmitRun", Run("r2", "run seed-2 100 5 30 1.0.0", 100, 5, 30), ta).status, 200);
    auto mine = Post("GetLeaderboard", json::object(), ta).body["Mine"];
    // Score and day are kept as separate bests: the first run gives 500 and day 3, the second 100
    // and day 5, and the row shows 500 with day 5.
    EXPECT_EQ(mine["StatValue"], 500);
    int day = 0;
    for (auto& st : mine["Profile"]["Statistics"])
        if (st["Name"] == "Level") day = st["Value"];
    EXPECT_EQ(day, 5);
    // Both runs pay, 120 + 30 = 150; the repeated r1 adds nothing.
    EXPECT_EQ(Post("GetUserGold", json::object(), ta).body["VirtualCurrency"]["GD"], 150);

    // Another player asks for the replay, so it is open to any logged-in player. The run returned
    // is the one with the best score, not the latest.
    auto replay = Post("GetRunReplay", {{"PlayerId", alice}}, tb);
    ASSERT_EQ(replay.status, 200);
    EXPECT_EQ(replay.body["Score"], 500);
    EXPECT_EQ(replay.body["ContentVersion"], "1.0.0");
    std::string why;
    // Decoding gives back the exact text that was sent. The "?" stands in for a failed decode, so
    // that shows up as a plain mismatch.
    EXPECT_EQ(bws::DecodeRunReplays(replay.body.value("Replays", ""), why).value_or("?"), best);
    // Without a PlayerId the request is about the caller, and Bob has no run.
    EXPECT_EQ(Post("GetRunReplay", json::object(), tb).body.value("error", ""), "NoRun");
}

TEST_P(BackendServiceTest, ATestServerWithoutVerificationTakesScoresAsSentButKeepsTheBest) {
    Policy([](auto& p) { p.verifyRuns = false; });
    std::string t = LoginAs("tester");
    EXPECT_EQ(Post("UpdateLeaderboardScore", {{"Value", 100}}, t).status, 200);
    // A lower score is accepted with 200 but leaves the best at 100; a negative one is still
    // refused, even with verification off.
    EXPECT_EQ(Post("UpdateLeaderboardScore", {{"Value", 5}}, t).status, 200);
    EXPECT_EQ(Post("UpdateLeaderboardScore", {{"Value", -1}}, t).status, 400);
    EXPECT_EQ(Post("GetLeaderboard", json::object(), t).body["Mine"]["StatValue"], 100);
    // With verification off the replay text is not judged, yet the claimed coins are paid: 10
    // here. The claimed 70 would not have beaten the best of 100.
    EXPECT_EQ(Post("SubmitRun", Run("x", "anything at all", 70, 2, 10), t).status, 200);
    EXPECT_EQ(Post("GetUserGold", json::object(), t).body["VirtualCurrency"]["GD"], 10);
}

TEST_P(BackendServiceTest, AdvertRewardsAndTalentsAreCoinsTheServerCounts) {
    // Two hours into a UTC day, which leaves 86400 - 7200 = 79200 seconds until the next one. The
    // Retry-After check and the clock step below both rest on this number.
    int64_t now = 10 * 86400 + 7200;
    backend->service->SetClock([&] { return now; });
    Policy([](auto& p) { p.advertRewardsPerDay = 3; });
    std::string t = LoginAs("buyer");
    auto gold = [&] { return Post("GetUserGold", json::object(), t).body["VirtualCurrency"]["GD"].get<long long>(); };
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Post("ClaimAdvertReward", {{"RequestId", "ad" + std::to_string(i)}}, t).status, 200);
    // A retried claim pays once; a fourth of the day is refused until the next UTC day.
    EXPECT_EQ(Post("ClaimAdvertReward", {{"RequestId", "ad2"}}, t).body["BalanceChange"], 0);
    // Sent over a raw socket because Post does not give back the answer's headers. The
    // Content-Length of 18 is the exact size of the JSON text and must change with it; Connection:
    // close lets the read end at once and not at its timeout.
    std::string limit = RawExchange(backend->port, "POST /v1/ClaimAdvertReward HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + t +
                                                       "\r\nContent-Length: 18\r\nConnection: close\r\n\r\n{\"RequestId\":\"a3\"}");
    EXPECT_EQ(StatusOf(limit), 429);
    EXPECT_NE(limit.find("Retry-After: 79200"), std::string::npos) << limit;
    // Each of the three claims pays 1000; the repeated and the refused one add nothing.
    EXPECT_EQ(gold(), 3000);
    now += 79200;  // the next UTC day
    EXPECT_EQ(Post("ClaimAdvertReward", {{"RequestId", "ad4"}}, t).status, 200);
    EXPECT_EQ(gold(), 4000);

    // Talents one level at a time, at the table's price; the level held again changes nothing.
    auto buy = [&](const char* key, const char* level, long long price = -1) {
        json b{{"Data", {{key, level}}}};
        if (price >= 0) b["Price"] = price;
        return Post("UpdateDataTalent", b, t);
    };
    // Traced from 4000 coins: level 1 costs 800 and leaves 3200; asking for it again pays 0. Level
    // 2 costs 2000, so an expected price of 1999 is refused, and buying without a price leaves
    // 1200. Level 3 costs more than that, and going back to level 1 is refused.
    EXPECT_EQ(buy("Talent_0", "1", 800).body["Paid"], 800);
    EXPECT_EQ(buy("Talent_0", "1").body["Paid"], 0);
    EXPECT_EQ(buy("Talent_0", "2", 1999).body.value("error", ""), "PriceChanged");
    EXPECT_EQ(buy("Talent_0", "2").body["Balance"], 1200);
    EXPECT_EQ(buy("Talent_0", "3").body.value("error", ""), "InsufficientFunds");
    EXPECT_EQ(buy("Talent_0", "1").body.value("error", ""), "TalentNotBought");  // no selling back
    EXPECT_EQ(gold(), 1200);
    EXPECT_EQ(Post("GetUserData", json::object(), t).body["Data"]["Talent_0"], "2");
}

TEST_P(BackendServiceTest, AnAccountHoldsAFewTicketsAndAnAddressMakesAFewAccountsAnHour) {
    // Both limits are set low so that a few logins reach them. The account limit counts new
    // accounts, so the repeated logins of "many" use up only one of the three.
    Policy([](auto& p) {
        p.maxSessionsPerPlayer = 2;
        p.accountsPerAddressHour = 3;
    });
    int64_t now = 5000000;
    backend->service->SetClock([&] { return now; });
    std::string t1 = LoginAs("many");
    // One second between logins gives the tickets different ages, so it is certain which of them
    // is the oldest.
    now += 1;
    std::string t2 = LoginAs("many");
    now += 1;
    std::string t3 = LoginAs("many");
    EXPECT_EQ(Post("GetUserData", json::object(), t1).status, 401);  // the oldest went
    EXPECT_EQ(Post("GetUserData", json::object(), t2).status, 200);
    EXPECT_EQ(Post("GetUserData", json::object(), t3).status, 200);
    // Logins within one second expire together: the ticket just handed out is never the one dropped.
    for (int i = 0; i < 12; ++i) {
        std::string t = LoginAs("many");
        EXPECT_EQ(Post("GetUserData", json::object(), t).status, 200) << "login " << i;
    }

    LoginAs("second");
    LoginAs("third");
    // "many", "second" and "third" are the three accounts allowed in this hour, so the fourth new
    // one is refused.
    auto fourth = Post("Login", {{"CustomId", "fourth"}});
    EXPECT_EQ(fourth.status, 429);
    EXPECT_EQ(fourth.body.value("error", ""), "TooManyAccounts");
    EXPECT_EQ(Post("Login", {{"CustomId", "many"}}).status, 200);  // logging in to one made before still works
    // The embedded backend has no address: its one player is never limited.
    EXPECT_EQ(backend->service->Handle("Login", "", {{"CustomId", "local"}}).status, 200);
    // Just past an hour, so the earlier accounts no longer count against the address.
    now += 3601;
    EXPECT_EQ(Post("Login", {{"CustomId", "fourth"}}).status, 200);
}

TEST_P(BackendServiceTest, NamesAreNormalisedAndCountedInCharacters) {
    std::string t = LoginAs("names"), id;
    // Typed text is pasted into the JSON source as it stands. A doubled backslash therefore
    // reaches the server as a JSON escape, while a single one is already the real character when
    // the test is built.
    struct Case {
        const char* typed;
        const char* stored;  // nullptr: refused
        const char* error;
    } cases[] = {
        {"Bob", "Bob", ""}, {"李雷", "李雷", ""}, {"Al", "Al", ""}, {"李", nullptr, "DisplayNameTooShort"},
        {"小兔子跑", "小兔子跑", ""}, {"abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrstuvwxy", ""},
        {"abcdefghijklmnopqrstuvwxyz", nullptr, "DisplayNameTooLong"},
        // 25 Chinese characters are 75 bytes, and fit.
        {"一二三四五六七八九十一二三四五六七八九十一二三四五", "一二三四五六七八九十一二三四五六七八九十一二三四五", ""},
        // NFC: an e with a combining diaeresis is the one character ë.
        {"Zoe\u0308", "Zo\u00eb", ""}, {"e\u0301", nullptr, "DisplayNameTooShort"},
        // Controls, line breaks and direction overrides are taken out; the ends are trimmed.
        {"bad\\nname", "badname", ""}, {"\u202eevil\u202c", "evil", ""}, {"\u2066ab\u2069", "ab", ""}, {"  Bo b  ", "Bo b", ""},
        {"\\u0007\\u0008", nullptr, "DisplayNameEmpty"}, {"   ", nullptr, "DisplayNameEmpty"}, {"<b>x</b>", nullptr, "DisplayNameMarkup"},
        // Bytes that are no UTF-8 are no JSON text either.
        {"\xff\xfe\xfd", nullptr, "InvalidRequest"}, {"\xc0\xaf\x41\x42", nullptr, "InvalidRequest"},
        // Names of invisible characters only read as empty, whatever their length.
        {"\u200b\u200b\u200b", nullptr, "DisplayNameEmpty"}, {"\u200e\u200f\u200e", nullptr, "DisplayNameEmpty"},
        {"\ufeff\ufeff\ufeff", nullptr, "DisplayNameEmpty"}, {"\u3164\u3164\u3164", nullptr, "DisplayNameEmpty"},
        {"\U000e0041\U000e0042\U000e0043", nullptr, "DisplayNameEmpty"},
        // Joiners and marks inside a real name stay; a family emoji is one character.
        {"자기야", "자기야", ""}, {"می\u200cخواهم", "می\u200cخواهم", ""},
        {"\U0001F469\u200d\U0001F467\u200d\U0001F466", nullptr, "DisplayNameTooShort"},
        {"\U0001F469\u200d\U0001F467\u200d\U0001F466x", "\U0001F469\u200d\U0001F467\u200d\U0001F466x", ""},
        {"O'Brien; --", "O'Brien; --", ""},
    };
    // All the cases rename the same player one after the other, so the last accepted name is the
    // one left at the end; the profile check after the loop depends on that order.
    for (auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Raw text: the malformed UTF-8 cases must reach the server as they are.
        auto a = PostText("UpdateUserTitleDisplayName", std::string("{\"DisplayName\": \"") + c.typed + "\"}", t);
        // Both kinds of refusal, a name against the rules and a body that is not valid JSON,
        // answer 400; the error name tells them apart.
        EXPECT_EQ(a.status, c.stored ? 200 : 400);
        if (c.stored) EXPECT_EQ(a.body.value("DisplayName", ""), c.stored);
        else EXPECT_EQ(a.body.value("error", ""), c.error);
    }
    // Logs in again just to learn the player id; the first ticket is still good for the request
    // that follows.
    LoginAs("names", &id);
    auto p = Post("GetPlayerProfile", {{"PlayerId", id}}, t).body;
    EXPECT_EQ(p["PlayerProfile"]["DisplayName"], "O'Brien; --");  // stored as given, not as SQL
}

TEST_P(BackendServiceTest, TitleData) {
    std::string t = LoginAs("data");
    // Title data is set on the service itself and read back over HTTP, with a key that contains
    // spaces.
    backend->service->SetTitleData("Studio Blog Link", "https://example.org/blog");
    EXPECT_EQ(Post("GetTitleData", json::object(), t).body["Data"]["Studio Blog Link"], "https://example.org/blog");
}

TEST(BackendVerifierPool, AFullQueueIsRefusedAtOnceAndTheOthersWait) {
    // A pool with room for one job at work and one waiting, so a third call finds it full.
    bws::VerifierPool pool(1, 1);
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> started{0};
    // A job that stays inside the pool until released. Waiting on a predicate also lets the second
    // job through if it starts after the notify, when the flag is already set.
    auto blocked = [&] {
        ++started;
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release; });
        bws::RunVerdict v;
        v.ok = true;
        return v;
    };
    // Run blocks until its job is done, so each call needs a thread of its own. The first job must
    // have started before the second is handed in, and the second must be seen waiting before the
    // third call; without those two waits the refusal would depend on timing.
    std::thread running([&] { EXPECT_TRUE(pool.Run(blocked)); });
    while (started != 1) std::this_thread::yield();
    std::thread waiting([&] { EXPECT_TRUE(pool.Run(blocked)); });
    while (pool.Waiting() != 1) std::this_thread::yield();
    // Called on the test's own thread: if the pool queued this job instead of refusing it, the
    // call would block for good, because the release comes only afterwards.
    EXPECT_FALSE(pool.Run(blocked).has_value());  // one at work, one waiting: no room
    EXPECT_EQ(pool.Refused(), 1);
    {
        // Changing the flag under the mutex keeps a job from missing the wake-up between testing
        // the flag and going to sleep.
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    running.join();
    waiting.join();
    EXPECT_EQ(pool.Completed(), 2);
}

TEST_P(BackendServiceTest, OversizedBodiesAndSlowClientsAreCutOff) {
    // The first backend is taken down before the other is built; a plain assignment would build
    // the new one while the old one still ran. The same holds for the other tests that replace it.
    backend.reset();
    bws::BackendHttpServer::Options opt;
    opt.maxBodyBytes = 1024;
    opt.timeoutSeconds = 1;
    backend = std::make_unique<ServedBackend>(GetParam(), opt);
    std::string big(4096, 'x');
    auto a = Post("Login", {{"CustomId", big}});
    EXPECT_EQ(a.status, 413);
    // The same request in a small size succeeds, so the 413 came from the size and not from the
    // new options as a whole.
    EXPECT_EQ(Post("Login", {{"CustomId", "fits"}}).status, 200);

    // A client that sends half a request and then nothing is closed by the server.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(backend->port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const char half[] = "POST /v1/Login HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"Cus";
    // Leaves off the terminating zero of the array, so the server receives just the text: 5 bytes
    // of a body announced as 100.
    ASSERT_GT(send(s, half, sizeof half - 1, 0), 0);
    timeval tv{5, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[256];
    auto t0 = std::chrono::steady_clock::now();
    ssize_t n = recv(s, buf, sizeof buf, 0);
    while (n > 0) n = recv(s, buf, sizeof buf, 0);  // an error answer, then the close
    // recv gives 0 on a close and -1 when the client's own 5 s run out, so 0 shows that the server
    // ended it. With a server timeout of 1 s, the bound of 4 s leaves room for a slow machine.
    EXPECT_EQ(n, 0) << "the connection was not closed";
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
    close(s);
}

TEST_P(BackendServiceTest, DeeplyNestedBodiesAreRefusedBeforeAnythingIsBuiltFromThem) {
    backend.reset();
    bws::BackendHttpServer::Options opt;
    opt.maxBodyBytes = 1 << 20;  // room for a nesting deep enough to overflow any thread's stack
    backend = std::make_unique<ServedBackend>(GetParam(), opt);
    std::string t = LoginAs("nested");
    // The object itself is the first level and the arrays add depth - 1 more, so the result nests
    // exactly depth levels.
    auto nested = [](int depth) {
        return "{\"Value\": 7, \"x\": " + std::string(size_t(depth - 1), '[') + std::string(size_t(depth - 1), ']') + "}";
    };
    const int maxDepth = bws::BackendService::MAX_JSON_DEPTH;
    struct Case {
        const char* op;
        int depth;
        int status;
    } cases[] = {
        {"GetUserData", maxDepth, 200},
        {"GetUserData", maxDepth + 1, 400},
        {"GetUserData", 400000, 400},
        {"Login", 400000, 400},
        {"UpdateUserTitleDisplayName", 400000, 400},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.depth));
        // Login is sent with a ticket here as well, which shows that the depth rule applies to
        // operations that need none.
        auto a = PostText(c.op, nested(c.depth), t);
        EXPECT_EQ(a.status, c.status);
        if (c.status == 400) {
            EXPECT_NE(a.body.value("errorMessage", "").find("nests deeper"), std::string::npos) << a.body;
        }
    }
    EXPECT_EQ(Post("GetUserData", json::object(), t).status, 200);  // the server is still there
}

// The payload limit holds for what a body decodes to and however it is framed: compressed,
// chunked or read until the close, a body is refused before it is read.
TEST_P(BackendServiceTest, BodiesTheSizeLimitCannotSeeAreRefused) {
    backend.reset();
    bws::BackendHttpServer::Options opt;
    opt.maxBodyBytes = 1024;
    backend = std::make_unique<ServedBackend>(GetParam(), opt);
    // 251 bytes of gzip that inflate to a Login of 200,000 bytes.
    const std::string gzipBomb = std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xed\xc1\xb1\x0d\x40\x11\x14\x00"
                                             "\xc0\x55\xe4\x8d\xa1\x55\x19\xe3\x27\x5a\x51\xa0\xfa\xb1\xbb\x19\xf4\x77"
                                             "\xf7\x47\xd9\x73\x8d\x5e\x5b\xe4\x14\x1f", 46) +
                                 std::string(193, '\0') + std::string("\xf0\x2c\xce\x05\xca\x8e\x09\xac\x50\x0d\x03\x00", 12);
    const std::string bigLogin = "{\"CustomId\": \"" + std::string(100000, 'a') + "\"}";
    auto chunked = [](const std::string& body) {
        char size[32];
        // A chunk starts with its size in hexadecimal; the large login of 100016 bytes begins with
        // "186b0". The zero chunk after it ends the body.
        std::snprintf(size, sizeof size, "%zx\r\n", body.size());
        return size + body + "\r\n0\r\n\r\n";
    };
    const std::string plainLogin = "{\"CustomId\": \"plain\"}";
    const std::string head = "POST /v1/Login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
    // Encodings are refused with 415 by their header, so the bytes behind it need not fit the
    // name: the deflate case reuses the gzip data. A body without a declared length gets 411. The
    // last case shows that identity, with a length, still passes.
    struct Case {
        const char* name;
        std::string request;
        bool closeSending;
        int status;
    } cases[] = {
        {"gzip", head + "Content-Encoding: gzip\r\nContent-Length: 251\r\n\r\n" + gzipBomb, false, 415},
        {"brotli", head + "Content-Encoding: br\r\nContent-Length: 4\r\n\r\n\x1b\xff\xff\x0f", false, 415},
        {"deflate", head + "Content-Encoding: deflate\r\nContent-Length: 251\r\n\r\n" + gzipBomb, false, 415},
        {"chunked", head + "Transfer-Encoding: chunked\r\n\r\n" + chunked(bigLogin), false, 411},
        {"until the close", head + "\r\n" + bigLogin, true, 411},
        {"plain", head + "Content-Encoding: identity\r\nConnection: close\r\nContent-Length: " +
                      std::to_string(plainLogin.size()) + "\r\n\r\n" + plainLogin, false, 200},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string answer = RawExchange(backend->port, c.request, c.closeSending);
        EXPECT_EQ(StatusOf(answer), c.status) << answer.substr(0, 300);
        if (c.status != 200) {
            // If no header end is found, npos + 4 wraps round to 3, and min keeps the start within
            // the text, so substr does not throw on a short or empty answer. The parse then yields
            // something other than an object and the check fails normally.
            json body = json::parse(answer.substr(std::min(answer.size(), answer.find("\r\n\r\n") + 4)), nullptr, false);
            EXPECT_TRUE(body.is_object() && body.value("error", "") == "InvalidRequest") << answer.substr(0, 300);
        }
    }
}

// Slow or idle clients: each connection is a real socket on the server's own free port.
class BackendServerConnections : public ::testing::Test {
protected:
    // Uses SQLite alone, because the limits under test belong to the server and do not depend on
    // the store.
    void Serve(bws::BackendHttpServer::Options opt) {
        backend = std::make_unique<ServedBackend>(StoreKind::Sqlite, opt);
        ASSERT_GT(backend->port, 0);
    }
    // Keeps the socket for TearDown and returns it, or returns -1 and keeps nothing. The order of
    // calls matters: tests come back to earlier connections through their index in sockets.
    int Open() {
        int s = ConnectLocal(backend->port);
        if (s >= 0) sockets.push_back(s);
        return s;
    }
    // Runs after a failed ASSERT too, so no descriptor stays open, and it closes the clients
    // before the backend member is destroyed.
    void TearDown() override {
        for (int s : sockets) close(s);
    }
    // HTTP/1.1 keeps a connection open unless told otherwise, so after this request the answer
    // must be read by its length with ReadAnswer. Requests read with ReadToClose ask for the close
    // themselves.
    const std::string health = "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";
    std::unique_ptr<ServedBackend> backend;
    std::vector<int> sockets;
};

TEST_F(BackendServerConnections, AnAddressMayHoldOnlySoManyConnections) {
    bws::BackendHttpServer::Options opt;
    opt.maxConnectionsPerAddress = 3;
    Serve(opt);
    for (int i = 0; i < 3; ++i) {
        int s = Open();
        ASSERT_GE(s, 0);
        ASSERT_TRUE(SendAll(s, health));
        // Reading the answer makes sure that the server has taken this connection before the next
        // one is opened, so the fourth is certain to be over the limit.
        ASSERT_EQ(StatusOf(ReadAnswer(s)), 200);  // served, and kept open
    }
    int extra = Open();
    ASSERT_GE(extra, 0);
    // Nothing has been sent on this connection: the refusal comes on connecting, without waiting
    // for a request.
    std::string refused = ReadToClose(extra);
    EXPECT_EQ(StatusOf(refused), 503) << refused;
    EXPECT_NE(refused.find("TooManyConnections"), std::string::npos) << refused;
    // The connections already held go on being served.
    ASSERT_TRUE(SendAll(sockets[0], health));
    EXPECT_EQ(StatusOf(ReadAnswer(sockets[0])), 200);
}

TEST_F(BackendServerConnections, ARequestMustArriveWholeWithinItsDeadline) {
    bws::BackendHttpServer::Options opt;
    opt.timeoutSeconds = 5;  // each byte comes well within this
    opt.requestSeconds = 1;
    Serve(opt);
    int s = Open();
    ASSERT_GE(s, 0);
    // Stops in the middle of a header, so every byte sent afterwards lengthens its value and the
    // request never becomes complete.
    ASSERT_TRUE(SendAll(s, "POST /v1/Login HTTP/1.1\r\nHost: x\r\nX-Pad: "));
    // One byte every 100 ms for up to 8 s, until the server answers or closes.
    int sent = 0;
    const int total = 80;
    for (; sent < total; ++sent) {
        pollfd p{s, POLLIN, 0};
        // The poll does two jobs: its 100 ms timeout paces the bytes, and it ends the loop as soon
        // as the server has something to say. With a deadline of 1 s that should come after about
        // ten of the 80 bytes.
        if (poll(&p, 1, 100) > 0) break;
        if (!SendAll(s, "a")) break;
    }
    EXPECT_LT(sent, total) << "the server waited for the whole trickle";
    std::string answer = ReadToClose(s);
    EXPECT_EQ(StatusOf(answer), 408) << answer;
}

TEST_F(BackendServerConnections, RequestsStillArrivingHoldNoWorker) {
    bws::BackendHttpServer::Options opt;
    opt.threads = 2;
    opt.timeoutSeconds = 30;  // neither limit is reached while this test runs
    opt.requestSeconds = 30;
    Serve(opt);
    // Four unfinished requests against two workers. Even ones stop inside the headers and odd ones
    // inside the body, so both phases of reading are covered.
    for (int i = 0; i < 4; ++i) {
        int s = Open();
        ASSERT_GE(s, 0);
        ASSERT_TRUE(SendAll(s, i % 2 ? "POST /v1/Login HTTP/1.1\r\nHost: x\r\nContent-Length: 40\r\n\r\n{\"Cust"
                                     : "GET /health HTTP/1.1\r\nHost: "));
    }
    // A body declared larger than the limit is refused at once, not read to be skipped.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        int s = Open();
        ASSERT_GE(s, 0);
        ASSERT_TRUE(SendAll(s, "POST /v1/Login HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\n{"));
        // The client has sent one byte of the body and keeps its side open. A server that tried to
        // read the rest would leave this waiting until the receive timeout.
        EXPECT_EQ(StatusOf(ReadToClose(s)), 413);
    }
    int fresh = Open();
    ASSERT_GE(fresh, 0);
    // Served while all four halves are still pending, which would fail if each of them held one of
    // the two workers.
    ASSERT_TRUE(SendAll(fresh, "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(StatusOf(ReadToClose(fresh)), 200);
    // The halves still make whole requests once the rest comes.
    ASSERT_TRUE(SendAll(sockets[0], "x\r\n\r\n"));
    EXPECT_EQ(StatusOf(ReadAnswer(sockets[0])), 200);
    // The body was announced as 40 bytes and 6 have been sent. This text has 23 and the 11 spaces
    // make up the rest: 6 + 23 + 11 = 40. Spaces after a JSON value do not change it.
    ASSERT_TRUE(SendAll(sockets[1], "omId\": \"half-and-half\"}" + std::string(11, ' ')));
    EXPECT_EQ(StatusOf(ReadAnswer(sockets[1])), 200);
}

TEST_F(BackendServerConnections, ConnectionsWaitingBetweenRequestsHoldNoWorker) {
    bws::BackendHttpServer::Options opt;
    opt.threads = 2;
    opt.timeoutSeconds = 30;  // idle connections are kept far longer than this test takes
    Serve(opt);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        int s = Open();
        ASSERT_GE(s, 0);
        ASSERT_TRUE(SendAll(s, health));
        ASSERT_EQ(StatusOf(ReadAnswer(s)), 200);
    }
    // Six idle kept-alive connections on two workers: a new client is still served, and so is
    // each idle one when it speaks again.
    int fresh = Open();
    ASSERT_GE(fresh, 0);
    ASSERT_TRUE(SendAll(fresh, "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(StatusOf(ReadToClose(fresh)), 200);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // Each connection is used a second time after the others were served, so being idle has
        // cost none of them its place.
        ASSERT_TRUE(SendAll(sockets[size_t(i)], health));
        EXPECT_EQ(StatusOf(ReadAnswer(sockets[size_t(i)])), 200);
    }
}

// Tests the depth count on plain text, without a server. Cases come in pairs around the limit: the
// same text passes at its own depth and fails at one less, such as the object with an array and
// another object inside, which is 4 deep.
TEST(BackendJsonDepth, CountsBracketsOutsideStringsOnly) {
    struct Case {
        const char* text;
        int maxDepth;
        bool within;
    } cases[] = {
        {"[[[]]]", 3, true},
        {"[[[]]]", 2, false},
        {"{\"a\": {\"b\": [1, {}]}}", 4, true},
        {"{\"a\": {\"b\": [1, {}]}}", 3, false},
        {"{\"a\": \"[[[[{{{{\"}", 1, true},
        {"{\"a\": \"\\\"[[[[\"}", 1, true},       // an escaped quote does not end the string
        {"[\"\\\\\", [[]]]", 2, false},          // an escaped backslash does not escape the quote
        {"]]]]]][[", 2, true},                       // stray closers never buy depth
        {"]]]]]][[[", 2, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(bws::JsonDepthWithin(c.text, c.maxDepth), c.within);
    }
}

TEST(BackendContentFolder, ServesItsFilesAndNothingAbove) {
    fixture::TempDir dir;
    std::filesystem::create_directories(dir / "content/Brambleway");
    std::ofstream(dir / "content/Brambleway/Version.xml") << "<version>1.0.3</version>";
    std::ofstream(dir / "secret.txt") << "not for you";
    bws::BackendService service(bws::OpenSqlite(dir / "b.sqlite"));
    bws::BackendHttpServer::Options opt;
    opt.host = "127.0.0.1";
    opt.contentDir = dir / "content";
    bws::BackendHttpServer server(service, opt);
    int port = server.Start();
    ASSERT_GT(port, 0);
    auto get = [&](const std::string& path) {
        eng::HttpRequest r;
        r.url = "http://127.0.0.1:" + std::to_string(port) + path;
        return eng::HttpClient::Perform(r);
    };
    auto v = get("/Brambleway/Version.xml");
    EXPECT_EQ(v.status, 200);
    EXPECT_EQ(v.body, "<version>1.0.3</version>");
    EXPECT_EQ(get("/Brambleway/Missing.pack").status, 404);
    // The file above the folder is tried with a plain and with a percent-encoded parent step.
    // These two compare the body and not the status, because what counts is that the text does not
    // get out.
    EXPECT_NE(get("/../secret.txt").body, "not for you");
    EXPECT_NE(get("/%2e%2e/secret.txt").body, "not for you");

    // Links are served only when what they lead to lies inside the folder.
    namespace fs = std::filesystem;
    // Covers a link to a file outside, a link to a whole directory outside and a link whose target
    // stays inside; the last one must go on working, so refusing all links would fail the test.
    fs::create_symlink(dir / "secret.txt", dir / "content/Brambleway/secret.xml");
    fs::create_directory_symlink(dir.Path(), dir / "content/Brambleway/up");
    fs::create_symlink("Version.xml", dir / "content/Brambleway/Alias.xml");
    // Opening a named pipe for reading normally blocks until a writer appears, and there is none
    // here. The 404 therefore also shows that the server does not get stuck on it.
    ASSERT_EQ(mkfifo((dir / "content/Brambleway/pipe.pack").c_str(), 0600), 0);
    struct Case {
        const char* path;
        int status;
    } cases[] = {
        {"/Brambleway/secret.xml", 404}, {"/Brambleway/up/secret.txt", 404}, {"/Brambleway/pipe.pack", 404},
        {"/Brambleway", 404},            {"/Brambleway/Alias.xml", 200},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = get(c.path);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.body, "not for you");
    }
    EXPECT_EQ(get("/Brambleway/Alias.xml").body, "<version>1.0.3</version>");
}

// Which of this process's descriptors are open on the file at path.
int OpenDescriptorsOn(const std::string& path) {
    int n = 0;
    std::error_code ec;
    // Linux lists each open descriptor here as a link to its file. The calls take an error_code
    // because a descriptor may be gone by the time its link is read; such an entry gives an empty
    // path and is not counted.
    for (auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code rec;
        if (std::filesystem::read_symlink(e.path(), rec) == path) ++n;
    }
    return n;
}

TEST(BackendSqliteStore, IsReadableByItsOwnerOnly) {
    fixture::TempDir dir;
    // Under this mask a new file would normally be readable by others, so owner-only permissions
    // have to come from the store itself. The mask belongs to the whole process and is put back
    // afterwards.
    mode_t old = umask(022);
    {
        bws::BackendService fresh(bws::OpenSqlite(dir / "new.sqlite"));
        fresh.Handle("Login", "", {{"CustomId", "someone"}});  // a write, so the journal files exist
        // The files are checked while the service is still open, because SQLite normally removes
        // the -wal and -shm files when the last connection closes.
        for (const char* f : {"new.sqlite", "new.sqlite-wal", "new.sqlite-shm"}) {
            SCOPED_TRACE(f);
            EXPECT_EQ(std::filesystem::status(dir / f).permissions() & std::filesystem::perms::mask,
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        }
    }
    umask(old);
    // A store made readable by others before is tightened when it is opened, its data kept.
    std::filesystem::permissions(dir / "new.sqlite", std::filesystem::perms(0644));
    bws::BackendService again(bws::OpenSqlite(dir / "new.sqlite"));
    // The account from before is found again, which shows the data was kept. The default of true
    // makes a missing field fail the check.
    EXPECT_FALSE(again.Handle("Login", "", {{"CustomId", "someone"}}).body.value("NewlyCreated", true));
    EXPECT_EQ(std::filesystem::status(dir / "new.sqlite").permissions() & std::filesystem::perms::mask,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(BackendSqliteStore, AFileThatIsNotADatabaseIsRefusedAndLeftClosed) {
    fixture::TempDir dir;
    const std::string path = dir / "garbage.sqlite";
    std::ofstream(path) << std::string(8192, 'g');
    // Opened several times so that a descriptor left behind by a failed attempt would show in the
    // count below.
    for (int i = 0; i < 3; ++i) EXPECT_THROW(bws::OpenSqlite(path), bws::SqlError);
    EXPECT_EQ(OpenDescriptorsOn(path), 0);
    EXPECT_EQ(std::filesystem::file_size(path), 8192u);  // refused, not overwritten
}

// Runs every TEST_P of the fixture once per store kind, so a rule that holds on one store must
// hold on the other. A new store kind gets the same tests by being added here.
INSTANTIATE_TEST_SUITE_P(Stores, BackendServiceTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres), StoreName);

}  // namespace

namespace {

// A port in use is refused, never shared: a second server would otherwise take part of the first
// one's connections and answer them from its own store.
TEST(BackendHttpServerPort, ASecondServerOnAPortInUseDoesNotStart) {
    fixture::TempDir dir;
    bws::BackendService a(bws::OpenSqlite(dir / "a.sqlite")), b(bws::OpenSqlite(dir / "b.sqlite"));
    bws::BackendHttpServer::Options opt;
    opt.host = "127.0.0.1";
    bws::BackendHttpServer first(a, opt);
    const int port = first.Start();
    ASSERT_GT(port, 0);
    // The second server asks for exactly the port the first one was given.
    opt.port = port;
    bws::BackendHttpServer second(b, opt);
    // Start reports the failure by returning -1, and the reason stays available in Error, with the
    // address in it.
    EXPECT_EQ(second.Start(), -1);
    EXPECT_NE(second.Error().find("cannot listen on 127.0.0.1:" + std::to_string(port)), std::string::npos) << second.Error();
}

}  // namespace

namespace {
// A verifier process that is no verifier: it ends at once, answers nonsense, or never answers.
class BrokenVerifierRules : public TableRules {
public:
    explicit BrokenVerifierRules(std::vector<std::string> argv) : m_process(std::move(argv), 1) {}
    bws::RunVerdict VerifyRun(const std::string& text) const override { return m_process.Verify(text); }

private:
    // VerifyRun is const in the interface, while talking to the child goes through this member;
    // mutable allows that.
    mutable bws::VerifierProcess m_process;
};
}  // namespace

TEST(BackendVerifierProcess, AVerifierThatDiesHangsOrBabblesIsNoRefusalOfTheRun) {
    struct Case {
        const char* what;
        std::vector<std::string> argv;
    } cases[] = {
        {"ends at once", {"/bin/false"}},
        {"answers nonsense", {"/bin/sh", "-c", "read n; echo nonsense; exec cat >/dev/null"}},
        {"never answers", {"/bin/sleep", "30"}},
        {"cannot be started", {"/nonexistent/verifier"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new in-memory store for each case, so a run or an account from one cannot affect the
        // next.
        bws::BackendService svc(bws::OpenSqlite(":memory:"));
        svc.SetRules(std::make_shared<BrokenVerifierRules>(c.argv));
        std::string t = svc.Handle("Login", "", {{"CustomId", "p"}}).body["SessionTicket"];
        auto a = svc.Handle("SubmitRun", t, {{"RunId", "r"}, {"Score", 10}, {"Days", 1}, {"Coins", 0},
                                             {"Replays", bws::EncodeRunReplays("run k 10 1 0 1.0.0")}});
        // A failing verifier says nothing about the run, so the answer is a 503 with a time to try
        // again and not the 422 of a refused run. The score must not reach the board either,
        // because it was never confirmed.
        EXPECT_EQ(a.status, 503) << a.body;
        EXPECT_EQ(a.retryAfter, 30);
        EXPECT_TRUE(svc.Handle("GetLeaderboard", t, json::object()).body["Leaderboard"].empty());
    }
}

// Reads go through their own connections: they see what the writer committed, cannot write, and
// finish while the writer is busy in a long transaction.
TEST(SqliteReaders, ReadWhileTheWriterIsBusyAndNeverWrite) {
    fixture::TempDir dir;
    auto db = bws::OpenSqlite(dir / "r.sqlite", 2);
    db->With([](bws::SqlConn& c) {
        c.Exec("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT)");
        c.Exec("INSERT INTO t (k, v) VALUES (1, 'one')");
    });
    // Counts the rows through a read connection. It is used from the test and from several threads
    // at once, and the -1 would show if the read had not set a value.
    auto count = [&] {
        long long n = -1;
        db->Read([&](bws::SqlConn& c) { n = std::stoll(*c.Exec("SELECT COUNT(*) FROM t")[0][0]); });
        return n;
    };
    EXPECT_EQ(count(), 1);
    // Writing through a read connection must throw, and the count after it shows that the row was
    // not added all the same.
    EXPECT_THROW(db->Read([](bws::SqlConn& c) { c.Exec("INSERT INTO t (k, v) VALUES (2, 'two')"); }), bws::SqlError);
    EXPECT_EQ(count(), 1);

    std::atomic<bool> inside{false}, release{false};
    std::thread writer([&] {
        db->InTransaction([&](bws::SqlConn& c) {
            c.Exec("INSERT INTO t (k, v) VALUES (3, 'three')");
            // Set after the insert, so the readers start when the transaction already holds an
            // uncommitted row. They have to see 1 and not 2.
            inside = true;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    });
    while (!inside) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // More readers at once than connections: they take turns, each sees the last commit only.
    std::vector<std::thread> readers;
    std::atomic<int> sawOne{0}, done{0};
    for (int i = 0; i < 6; ++i)
        readers.emplace_back([&] {
            // A reader that had to wait for the writer would see 2 rows after the commit and not
            // be counted, so sawOne catches blocking as well as uncommitted reads.
            if (count() == 1) ++sawOne;
            ++done;
        });
    // Reads queued behind the writer would only end once it lets go: give them a while, then let go.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (done < 6 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Set even when the readers did not finish in time. Otherwise the writer would never end and
    // the joins would hang where a failed check is wanted.
    release = true;
    for (auto& r : readers) r.join();
    writer.join();
    EXPECT_EQ(sawOne, 6);
    // With the writer joined, its transaction is committed: the first row and the one with key 3.
    EXPECT_EQ(count(), 2);
}
