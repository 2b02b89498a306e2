/*
 * Checks that starting a backend service brings its store to the newest schema and that the store
 * still answers correctly afterwards. Each test runs against SQLite and PostgreSQL through one
 * fixture, whose target stays fixed for the test, so every handle it opens reaches the same store.
 * Constructing a BackendService is the step that migrates; the tests prepare a store before it,
 * then look at the result through the service's requests or by plain SQL on a second handle. The
 * last test keeps its own model of the ranking in memory and compares the service's answers with
 * it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include "backend/Migrations.h"
#include "tests/online/BackendFixture.h"

using nlohmann::json;

namespace {

// The store as servers made it before the schema was versioned.
const char* UNVERSIONED_SCHEMA[] = {
    "CREATE TABLE players (id TEXT PRIMARY KEY, custom_hash TEXT NOT NULL UNIQUE, display_name TEXT,"
    " created_at BIGINT NOT NULL)",
    "CREATE TABLE sessions (ticket_hash TEXT PRIMARY KEY, player_id TEXT NOT NULL, expires_at BIGINT NOT NULL)",
    "CREATE TABLE statistics (player_id TEXT NOT NULL, name TEXT NOT NULL, value BIGINT NOT NULL,"
    " reached_at BIGINT NOT NULL, PRIMARY KEY (player_id, name))",
    "CREATE INDEX statistics_rank ON statistics (name, value DESC, reached_at, player_id)",
    "CREATE TABLE user_data (player_id TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (player_id, key))",
    "CREATE TABLE currency (player_id TEXT NOT NULL, code TEXT NOT NULL, balance BIGINT NOT NULL, PRIMARY KEY (player_id, code))",
    "CREATE TABLE applied_requests (player_id TEXT NOT NULL, request_id TEXT NOT NULL, PRIMARY KEY (player_id, request_id))",
    "CREATE TABLE title_data (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
};

class BackendMigrationTest : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        // The skip stands before the target is chosen, since choosing the PostgreSQL one already
        // asks the cluster for a new database.
        SKIP_WITHOUT_POSTGRES(GetParam());
        target = GetParam() == StoreKind::Sqlite ? dir / "backend.sqlite" : PgCluster::Get().NewDatabase();
    }
    // Each call gives a new handle on the same target, so a test can start several services on one
    // store or read beside a running one.
    std::unique_ptr<bws::SqlDb> Open() { return bws::OpenSqlDb(target, 4); }
    // The query must return a row whose first column is not NULL, as COUNT(*) does even on an
    // empty table, because the result is dereferenced unchecked. The initial -1 can't be mistaken
    // for a real count.
    static long long Count(bws::SqlDb& db, const std::string& sql) {
        long long n = -1;
        db.With([&](bws::SqlConn& c) { n = std::atoll(c.Exec(sql)[0][0]->c_str()); });
        return n;
    }

    fixture::TempDir dir;
    std::string target;
};

TEST_P(BackendMigrationTest, AnUnversionedStoreIsMigratedWithAllItHeld) {
    {
        // The block ends this handle's life before the service starts, so the old store is
        // complete and released when migration begins.
        auto db = Open();
        db->With([&](bws::SqlConn& c) {
            // The statements run in array order: the index on statistics needs its table to exist
            // first.
            for (const char* s : UNVERSIONED_SCHEMA) c.Exec(s);
            // Ids and tickets are stored as hashes while the requests below pass the plain text,
            // so a login as "old-two" finds P2 only if migration leaves the hashes as they were.
            c.Exec("INSERT INTO players VALUES ('P1', $1, 'Old One', 1), ('P2', $2, NULL, 2), ('P3', $3, NULL, 3)",
                   {bws::HashSecret("old-one"), bws::HashSecret("old-two"), bws::HashSecret("old-three")});
            c.Exec("INSERT INTO statistics VALUES ('P1', 'Score', 500, 10), ('P2', 'Score', 700, 20),"
                   " ('P3', 'Score', -40, 30), ('P1', 'Level', 3, 10)");
            c.Exec("INSERT INTO user_data VALUES ('P1', 'Talent_0', '3')");
            c.Exec("INSERT INTO currency VALUES ('P1', 'GD', 250)");
            c.Exec("INSERT INTO sessions VALUES ($1, 'P1', $2)", {bws::HashSecret("old-ticket"), 4000000000LL});
        });
    }
    // Taking the last entry relies on the migration list being in ascending version order, and
    // spares this test an edit when a migration is added.
    const int newest = bws::BackendMigrations().back().version;
    bws::BackendService svc(Open());
    EXPECT_EQ(bws::SchemaVersion(*Open()), newest);

    // The session from before still works, and so do the player's data and coins.
    EXPECT_EQ(svc.Handle("GetUserData", "old-ticket", json::object()).body["Data"]["Talent_0"], "3");
    EXPECT_EQ(svc.Handle("GetUserGold", "old-ticket", json::object()).body["VirtualCurrency"]["GD"], 250);
    auto login = svc.Handle("Login", "", {{"CustomId", "old-two"}}).body;
    EXPECT_EQ(login["PlayerId"], "P2");
    EXPECT_FALSE(login["NewlyCreated"].get<bool>());
    // The plain scores of before, which nothing checked, are kept aside: the leaderboard holds
    // verified runs only, and a run ranks among them with the counts kept right.
    auto board = svc.Handle("GetLeaderboard", "old-ticket", json::object()).body;
    EXPECT_TRUE(board["Leaderboard"].empty());
    EXPECT_TRUE(board["Mine"].is_null());
    long long kept = 0;
    Open()->With([&](bws::SqlConn& c) { kept = std::atoll(c.Exec("SELECT COUNT(*) FROM statistics_unverified")[0][0]->c_str()); });
    // All four old statistics rows count here, the 'Level' one as well as the three scores.
    EXPECT_EQ(kept, 4);
    bws::BackendService::Policy plain;
    // With verification off, a bare Value is enough to post a score, which the updates below
    // depend on.
    plain.verifyRuns = false;
    svc.SetPolicy(plain);
    auto third = svc.Handle("Login", "", {{"CustomId", "old-three"}}).body["SessionTicket"].get<std::string>();
    svc.Handle("UpdateLeaderboardScore", login["SessionTicket"].get<std::string>(), {{"Value", 700}});
    svc.Handle("UpdateLeaderboardScore", third, {{"Value", 40}});
    svc.Handle("UpdateLeaderboardScore", "old-ticket", {{"Value", 500}});
    board = svc.Handle("GetLeaderboard", "old-ticket", json::object()).body;
    ASSERT_EQ(board["Leaderboard"].size(), 3u);
    // Positions count from zero: P2 with 700 is at 0, P1 with 500 at 1 and P3 with 40 at 2.
    EXPECT_EQ(board["Leaderboard"][0]["PlayerId"], "P2");
    EXPECT_EQ(board["Mine"]["Position"], 1);
    EXPECT_EQ(board["Mine"]["DisplayName"], "Old One");
    EXPECT_EQ(svc.Handle("GetLeaderboard", third, json::object()).body["Mine"]["Position"], 2);

    // A second start finds nothing left to do.
    bws::BackendService again(Open());
    // One row per migration is expected; a step applied again and recorded twice would raise the
    // count.
    EXPECT_EQ(Count(*Open(), "SELECT COUNT(*) FROM schema_migrations"), (long long)bws::BackendMigrations().size());
}

TEST_P(BackendMigrationTest, ProcessesStartingTogetherMigrateOnce) {
    // Each its own connections, as separate processes would be; all start on an empty store.
    std::vector<std::thread> starts;
    std::atomic<int> failed{0};
    for (int i = 0; i < 4; ++i)
        starts.emplace_back([&] {
            // An exception leaving a thread's function would end the whole test program, so it is
            // turned into a test failure here.
            try {
                bws::BackendService svc(Open());
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                ++failed;
            }
        });
    for (auto& t : starts) t.join();
    EXPECT_EQ(failed, 0);
    auto db = Open();
    EXPECT_EQ(Count(*db, "SELECT COUNT(*) FROM schema_migrations"), (long long)bws::BackendMigrations().size());
    // Rows seeded by more than one of the starts would push this above 24.
    EXPECT_EQ(Count(*db, "SELECT COUNT(*) FROM rank_levels"), 24);
}

TEST_P(BackendMigrationTest, AStoreNewerThanTheBuildIsRefusedUntouched) {
    {
        // This first start creates schema_migrations, without which the insert below would fail.
        bws::BackendService svc(Open());
        auto db = Open();
        db->With([](bws::SqlConn& c) { c.Exec("INSERT INTO schema_migrations VALUES (999, 'from a later build', 0)"); });
    }
    try {
        bws::BackendService svc(Open());
        // Reached only if the constructor did not throw.
        ADD_FAILURE() << "a newer store was taken";
    } catch (const bws::SqlError& e) {
        EXPECT_NE(std::string(e.what()).find("schema version 999"), std::string::npos) << e.what();
    }
    EXPECT_EQ(bws::SchemaVersion(*Open()), 999);
}

// Ranks and deep pages come from kept counts: they must agree with a full sort through inserts
// and changes, over ties, negative values, the ends of the 32-bit range and bucket edges.
TEST_P(BackendMigrationTest, RanksAndDeepPagesAgreeWithAFullSort) {
    bws::BackendService svc(Open());
    // The fixed seed lets a failing run be repeated with the same build.
    std::mt19937 rng(7);
    // These sit on and beside multiples of 256, on both sides of zero and at the 32-bit limits;
    // the repeated 1000 forces ties that only the time of reaching can settle.
    const int values[] = {0, 255, 256, 257, -1, -256, INT32_MAX, INT32_MIN, 1000, 1000, 1000, 511, 512};
    // The expected state of one player; seq mirrors the reached_at column.
    struct Row {
        long long value;
        int seq;
        std::string id, ticket;
    };
    std::vector<Row> rows;
    int seq = 0;
    // Straight into the statistics, as any writer would change them (runs only raise a best; the
    // counts must follow any change): a changed value is reached anew.
    auto db = Open();
    auto submit = [&](Row& r, long long v) {
        // This must match the WHERE clause below: resubmitting an equal value changes neither the
        // row nor seq, so the player keeps the earlier place in a tie.
        if (v != r.value) r.seq = seq++;
        db->With([&](bws::SqlConn& c) {
            c.Exec("INSERT INTO statistics (player_id, name, value, reached_at) VALUES ($1, 'Score', $2, $3)"
                   " ON CONFLICT (player_id, name) DO UPDATE SET value = excluded.value, reached_at = excluded.reached_at"
                   " WHERE statistics.value <> excluded.value",
                   {r.id, v, (long long)r.seq});
        });
        r.value = v;
    };
    for (int i = 0; i < 160; ++i) {
        auto login = svc.Handle("Login", "", {{"CustomId", "rank-" + std::to_string(i)}}).body;
        rows.push_back({0, 0, login["PlayerId"], login["SessionTicket"]});
        // No submitted value equals this, so a first submit always takes a new seq. Left at 0, the
        // first player, who submits 0, would take none and share seq 0 with the next.
        rows.back().value = INT64_MIN;
        // After the fixed values, two players in three draw from -500 to 2499, close enough to
        // collide, and the third from the whole 32-bit range. The cast to signed comes before the
        // subtraction, which would otherwise wrap below zero.
        long long v = i < int(std::size(values)) ? values[i] : i % 3 ? (long long)(rng() % 3000) - 500 : (long long)int32_t(rng());
        submit(rows.back(), v);
    }
    for (int i = 0; i < 40; ++i) submit(rows[rng() % rows.size()], (long long)(rng() % 3000) - 500);  // moves up or down
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        // Higher value first, then the one reached earlier, then the smaller id.
        return a.value != b.value ? a.value > b.value : a.seq != b.seq ? a.seq < b.seq : a.id < b.id;
    });
    for (size_t pos = 0; pos < rows.size(); ++pos) {
        // Mine must be right even when the single returned row belongs to someone else.
        auto mine = svc.Handle("GetLeaderboard", rows[pos].ticket, {{"MaxResultsCount", 1}}).body["Mine"];
        ASSERT_EQ(mine["Position"], pos) << "value " << rows[pos].value;
    }
    for (long long start : {1LL, 7LL, 50LL, 99LL, 120LL, 159LL, 160LL, 5000LL}) {
        SCOPED_TRACE(start);
        auto page = svc.Handle("GetLeaderboard", rows[0].ticket, {{"StartPosition", start}, {"MaxResultsCount", 30}}).body;
        // With 160 rows, start 120 expects a full 30, 159 expects 1, and 160 or 5000 none. The
        // check comes first because the unsigned subtraction would wrap for 5000.
        size_t expect = start >= (long long)rows.size() ? 0 : std::min<size_t>(30, rows.size() - size_t(start));
        ASSERT_EQ(page["Leaderboard"].size(), expect);
        for (size_t k = 0; k < expect; ++k) {
            EXPECT_EQ(page["Leaderboard"][k]["PlayerId"], rows[size_t(start) + k].id);
            EXPECT_EQ(page["Leaderboard"][k]["Position"], start + (long long)k);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, BackendMigrationTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres), StoreName);

}  // namespace
