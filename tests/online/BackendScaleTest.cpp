#include <gtest/gtest.h>

#include <vector>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <future>
#include <thread>

#include "engine/net/HttpClient.h"
#include "backend/RunPayload.h"
#include "tests/online/BackendFixture.h"
#include "tests/online/TableRules.h"

using nlohmann::json;

namespace {

struct Answer {
    int status = 0;
    json body;
    std::string text;
};

Answer Call(int port, const std::string& method, const std::string& path, const json& body = json::object(),
            const std::string& ticket = "", std::vector<std::string> headers = {}) {
    eng::HttpRequest r;
    r.method = method;
    r.url = "http://127.0.0.1:" + std::to_string(port) + path;
    if (method == "POST") {
        r.body = body.dump();
        headers.push_back("Content-Type: application/json");
    }
    if (!ticket.empty()) headers.push_back("Authorization: Bearer " + ticket);
    r.headers = headers;
    auto res = eng::HttpClient::Perform(r);
    return {res.status, json::parse(res.body, nullptr, false), res.body};
}

Answer Op(int port, const std::string& op, const json& body = json::object(), const std::string& ticket = "",
          std::vector<std::string> headers = {}) {
    return Call(port, "POST", "/v1/" + op, body, ticket, std::move(headers));
}

// A backend process of its own over a shared store: its own service, connections and server.
struct Process {
    Process(const std::string& target, bws::BackendHttpServer::Options opt = {}) {
        service = std::make_unique<bws::BackendService>(bws::OpenSqlDb(target, 4));
        service->SetRules(std::make_shared<TableRules>());
        opt.host = "127.0.0.1";
        opt.port = 0;
        server = std::make_unique<bws::BackendHttpServer>(*service, opt);
        port = server->Start();
    }
    std::unique_ptr<bws::BackendService> service;
    std::unique_ptr<bws::BackendHttpServer> server;
    int port = -1;
};

// Sessions live in the database: any process honours a ticket another one gave out, and a
// ticket revoked on one is refused on all from the next request on.
TEST(BackendProcesses, ATicketFromOneProcessWorksOnAnotherUntilRevokedOnEither) {
    if (!PgCluster::Get().Ok()) GTEST_SKIP() << PgCluster::Get().Reason();
    const std::string url = PgCluster::Get().NewDatabase();
    Process a(url), b(url);
    ASSERT_GT(a.port, 0);
    ASSERT_GT(b.port, 0);

    auto login = Op(a.port, "Login", {{"CustomId", "two-places"}}).body;
    std::string t1 = login["SessionTicket"], player = login["PlayerId"];
    json run{{"RunId", "r1"}, {"Score", 420}, {"Days", 3}, {"Coins", 0}, {"Replays", bws::EncodeRunReplays("run s1 420 3 0 1.0.0")}};
    EXPECT_EQ(Op(b.port, "SubmitRun", run, t1).status, 200);
    auto board = Op(a.port, "GetLeaderboard", json::object(), t1).body;
    EXPECT_EQ(board["Mine"]["StatValue"], 420);
    EXPECT_EQ(board["Mine"]["PlayerId"], player);

    // Revoked on b: refused on a.
    ASSERT_EQ(Op(b.port, "Logout", json::object(), t1).body["Revoked"], 1);
    EXPECT_EQ(Op(a.port, "GetUserData", json::object(), t1).status, 401);
    EXPECT_EQ(Op(b.port, "GetUserData", json::object(), t1).status, 401);

    // Revoking all sessions from one ticket ends the others too, wherever they were made.
    std::string t2 = Op(a.port, "Login", {{"CustomId", "two-places"}}).body["SessionTicket"];
    std::string t3 = Op(b.port, "Login", {{"CustomId", "two-places"}}).body["SessionTicket"];
    std::string other = Op(b.port, "Login", {{"CustomId", "someone-else"}}).body["SessionTicket"];
    EXPECT_EQ(Op(a.port, "Logout", {{"AllSessions", true}}, t3).body["Revoked"], 2);
    EXPECT_EQ(Op(b.port, "GetUserData", json::object(), t2).status, 401);
    EXPECT_EQ(Op(a.port, "GetUserData", json::object(), other).status, 200);
}

// The expiry is the database's too: a ticket past it is refused by every process, whichever clock
// it was judged by.
TEST(BackendProcesses, AnExpiredTicketIsRefusedEverywhere) {
    fixture::TempDir dir;
    const std::string target = dir / "shared.sqlite";
    Process a(target), b(target);
    int64_t now = 2000000;
    a.service->SetClock([&] { return now; });
    b.service->SetClock([&] { return now; });
    std::string t = Op(a.port, "Login", {{"CustomId", "clock"}}).body["SessionTicket"];
    now += bws::BackendService::TICKET_SECONDS - 1;
    EXPECT_EQ(Op(b.port, "GetUserData", json::object(), t).status, 200);
    now += 1;
    EXPECT_EQ(Op(a.port, "GetUserData", json::object(), t).status, 401);
    EXPECT_EQ(Op(b.port, "GetUserData", json::object(), t).status, 401);
}

TEST(BackendOperations, HealthFollowsTheDatabase) {
    if (!PgCluster::Get().Ok()) GTEST_SKIP() << PgCluster::Get().Reason();
    const std::string url = PgCluster::Get().NewDatabase();
    Process p(url);
    EXPECT_EQ(Call(p.port, "GET", "/healthz").status, 200);
    // The database goes away under the running process.
    std::string admin = url.substr(0, url.rfind('/') + 1) + "postgres", name = url.substr(url.rfind('/') + 1);
    PGconn* c = PQconnectdb(admin.c_str());
    PQclear(PQexec(c, ("DROP DATABASE " + name + " WITH (FORCE)").c_str()));  // our own name, not outside input
    PQfinish(c);
    auto h = Call(p.port, "GET", "/healthz");
    EXPECT_EQ(h.status, 503);
    EXPECT_EQ(h.text, "database unreachable\n");
    EXPECT_EQ(Op(p.port, "Login", {{"CustomId", "x"}}).status, 503);
}

TEST(BackendOperations, PlayersAndAddressesAreRateLimitedAndCounted) {
    fixture::TempDir dir;
    bws::BackendHttpServer::Options opt;
    opt.ratePerAddress = 0.001;  // nothing refills within the test
    opt.burstPerAddress = 6;
    opt.trustedProxies = {"127.0.0.1"};
    Process p(dir / "limits.sqlite", opt);
    p.service->SetPlayerRateLimit(0.001, 2);

    // Through the trusted proxy each client has its own address and bucket.
    auto from = [](const char* ip) { return std::vector<std::string>{std::string("X-Forwarded-For: ") + ip}; };
    std::string t = Op(p.port, "Login", {{"CustomId", "busy"}}, "", from("10.0.0.1")).body["SessionTicket"];
    EXPECT_EQ(Op(p.port, "GetUserData", json::object(), t, from("10.0.0.1")).status, 200);
    EXPECT_EQ(Op(p.port, "GetUserData", json::object(), t, from("10.0.0.2")).status, 200);
    auto limited = Op(p.port, "GetUserData", json::object(), t, from("10.0.0.3"));
    EXPECT_EQ(limited.status, 429);  // the player's burst of 2 is spent, whatever the address
    EXPECT_EQ(limited.body["error"], "TooManyRequests");

    // The address limit holds before any ticket is looked at; a forged earlier hop is not believed.
    for (int i = 0; i < 6; ++i) Op(p.port, "Login", {{"CustomId", "a" + std::to_string(i)}}, "", from("10.0.0.9"));
    EXPECT_EQ(Op(p.port, "Login", {{"CustomId", "late"}}, "", from("10.0.0.9")).status, 429);
    EXPECT_EQ(Op(p.port, "Login", {{"CustomId", "late"}}, "", from("10.0.0.9, 10.0.0.8")).status, 200);
    EXPECT_EQ(Op(p.port, "Login", {{"CustomId", "late"}}, "", from("10.0.0.8, 10.0.0.9")).status, 429);

    const std::vector<std::string> lines = {"bw_requests_total{operation=\"Login\",status=\"200\"} 8",
                                            "bw_requests_total{operation=\"GetUserData\",status=\"429\"} 1",
                                            "bw_requests_total{operation=\"Login\",status=\"429\"} 2",
                                            "bw_rate_limited_total{by=\"player\"} 1",
                                            "bw_rate_limited_total{by=\"address\"} 2",
                                            "bw_request_seconds_count{operation=\"Login\"} 10", "bw_verify_queue 0"};
    // A request is counted once its answer has gone out, so the last one may still be on its way
    // into the counts when the client has read it: read them again for a moment.
    std::string metrics;
    for (int tries = 0; tries < 100; ++tries) {
        metrics = Call(p.port, "GET", "/metrics").text;
        bool all = true;
        for (const std::string& line : lines) all = all && metrics.find(line) != std::string::npos;
        if (all) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const std::string& line : lines) EXPECT_NE(metrics.find(line), std::string::npos) << line << "\n" << metrics;
    // A name the server does not know is counted under one label, never as sent.
    Op(p.port, "Made<Up>Name", json::object(), "", from("10.0.0.20"));
    for (int tries = 0; tries < 100; ++tries) {
        metrics = Call(p.port, "GET", "/metrics").text;
        if (metrics.find("operation=\"unknown\"") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(metrics.find("operation=\"unknown\""), std::string::npos) << metrics;
    EXPECT_EQ(metrics.find("Made"), std::string::npos);
}

// Holds SQLite's write lock from outside, so a request that writes waits at the database.
struct WriteLock {
    explicit WriteLock(const std::string& path) {
        sqlite3_open(path.c_str(), &db);
        sqlite3_busy_timeout(db, 5000);
        sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    }
    void Release() {
        if (db) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        db = nullptr;
    }
    ~WriteLock() { Release(); }
    sqlite3* db = nullptr;
};

// A full queue answers 503 at once instead of letting a client wait out its timeout; a stop lets
// the request in flight finish and takes no new one.
TEST(BackendOperations, AFullQueueIsAnsweredBusyAndAStopFinishesWhatIsInFlight) {
    fixture::TempDir dir;
    const std::string path = dir / "busy.sqlite";
    bws::BackendHttpServer::Options opt;
    opt.threads = 1;
    opt.maxQueued = 1;
    Process p(path, opt);
    std::string t = Op(p.port, "Login", {{"CustomId", "queue"}}).body["SessionTicket"];

    WriteLock lock(path);
    json run{{"RunId", "r1"}, {"Score", 7}, {"Days", 1}, {"Coins", 0}, {"Replays", bws::EncodeRunReplays("run s1 7 1 0 1.0.0")}};
    auto inFlight = std::async(std::launch::async, [&] { return Op(p.port, "SubmitRun", run, t); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the worker now waits at the database
    auto queued = std::async(std::launch::async, [&] { return Op(p.port, "GetUserData", json::object(), t); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto busy = Op(p.port, "GetUserData", json::object(), t);
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.body["error"], "ServerBusy");

    auto stopped = std::async(std::launch::async, [&] { p.server->Stop(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Op(p.port, "GetUserData", json::object(), t).status, 0);  // no longer taken
    lock.Release();
    stopped.get();
    EXPECT_EQ(inFlight.get().status, 200);
    EXPECT_EQ(queued.get().status, 200);
    bws::BackendService after(bws::OpenSqlite(path));
    std::string t2 = after.Handle("Login", "", {{"CustomId", "queue"}}).body["SessionTicket"];
    EXPECT_EQ(after.Handle("GetLeaderboard", t2, json::object()).body["Mine"]["StatValue"], 7);
}

}  // namespace
