// bw_querybench: the backend's lookups on a store of N players, through BackendService as the
// server runs them: fills a store made at schema version 1 (players, each with a score, a level
// and a live session), times the migration to the newest version, then times a login, the top 99,
// the caller's own row in the middle and at the end, a page from the middle and a score update
// (with the counts its triggers keep); with --plans it
// prints the plan of every statement those operations ran. On SQLite each lookup is also timed as
// raw SQLite running the same statements (prepared once, bound, every row read), so the cost of
// the backend around them shows as a ratio.
//   bw_querybench --db postgresql://bw@127.0.0.1:5432/bench --players 1000000 --plans
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "backend/BackendService.h"
#include "backend/Migrations.h"
#include "server/core/PgDb.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Passes every statement on, and notes each distinct one (with its first parameters) while on;
// while tracing, every statement of a call in order.
struct Recorder {
    bool on = false, tracing = false;
    std::vector<std::pair<std::string, std::vector<bws::SqlValue>>> seen, trace;
};

class RecordingConn : public bws::SqlConn {
public:
    RecordingConn(bws::SqlConn& inner, Recorder& r) : m_inner(inner), m_rec(r) {}
    std::vector<bws::SqlRow> Exec(const std::string& sql, const std::vector<bws::SqlValue>& params) override {
        if (m_rec.on && std::none_of(m_rec.seen.begin(), m_rec.seen.end(), [&](auto& s) { return s.first == sql; }))
            m_rec.seen.emplace_back(sql, params);
        if (m_rec.tracing) m_rec.trace.emplace_back(sql, params);
        return m_inner.Exec(sql, params);
    }
    long long Changes() override { return m_inner.Changes(); }
    void Begin() override { m_inner.Begin(); }

private:
    bws::SqlConn& m_inner;
    Recorder& m_rec;
};

class RecordingDb : public bws::SqlDb {
public:
    RecordingDb(std::unique_ptr<bws::SqlDb> inner, Recorder& r) : m_inner(std::move(inner)), m_rec(r) {}
    void With(const std::function<void(bws::SqlConn&)>& fn) override {
        m_inner->With([&](bws::SqlConn& c) {
            RecordingConn rc(c, m_rec);
            fn(rc);
        });
    }
    std::string Kind() const override { return m_inner->Kind(); }

private:
    std::unique_ptr<bws::SqlDb> m_inner;
    Recorder& m_rec;
};

// The same statements straight on SQLite: one connection, each text prepared once.
class RawSqlite {
public:
    explicit RawSqlite(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw bws::SqlError("cannot open " + path);
    }
    ~RawSqlite() {
        for (auto& [sql, st] : m_cache) sqlite3_finalize(st);
        sqlite3_close(m_db);
    }
    // Rows read, each column taken as text as a client would.
    size_t Run(const std::string& sql, const std::vector<bws::SqlValue>& params) {
        sqlite3_stmt*& st = m_cache[sql];
        if (!st && sqlite3_prepare_v2(m_db, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK)
            throw bws::SqlError(sqlite3_errmsg(m_db));
        for (size_t i = 0; i < params.size(); ++i) {
            int idx = sqlite3_bind_parameter_index(st, ("$" + std::to_string(i + 1)).c_str());
            if (idx == 0) continue;
            const auto& v = params[i];
            if (v.kind == bws::SqlValue::Kind::Int) sqlite3_bind_int64(st, idx, v.i);
            else if (v.kind == bws::SqlValue::Kind::Text) sqlite3_bind_text(st, idx, v.s.data(), int(v.s.size()), SQLITE_STATIC);
            else sqlite3_bind_null(st, idx);
        }
        size_t rows = 0, bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++rows;
            for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) {
                sqlite3_column_text(st, c);
                bytes += size_t(sqlite3_column_bytes(st, c));
            }
        }
        sqlite3_reset(st);
        return rows + bytes;
    }

private:
    sqlite3* m_db = nullptr;
    std::map<std::string, sqlite3_stmt*> m_cache;
};

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void Fill(bws::SqlDb& db, long long players) {
    const bool pg = db.Kind() == "postgresql";
    long long far = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() + 86400;
    db.With([&](bws::SqlConn& c) {
        c.Begin();
        if (pg) {
            c.Exec("INSERT INTO players (id, custom_hash, display_name, created_at) SELECT 'B' || lpad(i::text, 15, '0'),"
                   " md5(random()::text) || md5(i::text), 'Player ' || i, i FROM generate_series(1, $1::bigint) i", {players});
            c.Exec("INSERT INTO statistics (player_id, name, value, reached_at) SELECT 'B' || lpad(i::text, 15, '0'), 'Score',"
                   " (random() * 1000000)::bigint, i FROM generate_series(1, $1::bigint) i", {players});
            c.Exec("INSERT INTO statistics (player_id, name, value, reached_at) SELECT 'B' || lpad(i::text, 15, '0'), 'Level',"
                   " i % 50, i FROM generate_series(1, $1::bigint) i", {players});
            c.Exec("INSERT INTO sessions (ticket_hash, player_id, expires_at) SELECT md5(random()::text) || md5(i::text),"
                   " 'B' || lpad(i::text, 15, '0'), $2 FROM generate_series(1, $1::bigint) i", {players, far});
        } else {
            const std::string n = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1) ";
            c.Exec("INSERT INTO players (id, custom_hash, display_name, created_at) " + n +
                   "SELECT printf('B%015d', i), lower(hex(randomblob(32))), 'Player ' || i, i FROM n", {players});
            c.Exec("INSERT INTO statistics (player_id, name, value, reached_at) " + n +
                   "SELECT printf('B%015d', i), 'Score', abs(random()) % 1000000, i FROM n", {players});
            c.Exec("INSERT INTO statistics (player_id, name, value, reached_at) " + n +
                   "SELECT printf('B%015d', i), 'Level', i % 50, i FROM n", {players});
            c.Exec("INSERT INTO sessions (ticket_hash, player_id, expires_at) " + n +
                   "SELECT lower(hex(randomblob(32))), printf('B%015d', i), $2 FROM n", {players, far});
        }
        c.Commit();
        if (pg) c.Exec("ANALYZE");
        else c.Exec("ANALYZE");
    });
}

// A session with a known ticket for the player at `offset` on the score board.
std::string TicketAt(bws::SqlDb& db, long long offset, const std::string& ticket) {
    db.With([&](bws::SqlConn& c) {
        auto rows = c.Exec("SELECT player_id FROM statistics WHERE name = 'Score' ORDER BY value DESC, reached_at, player_id"
                           " LIMIT 1 OFFSET $1", {offset});
        c.Exec("INSERT INTO sessions (ticket_hash, player_id, expires_at) VALUES ($1, $2, 4000000000)",
               {bws::HashSecret(ticket), *rows.at(0)[0]});
    });
    return ticket;
}

void PrintPlans(bws::SqlDb& db, const Recorder& rec) {
    const bool pg = db.Kind() == "postgresql";
    for (auto& [sql, params] : rec.seen) {
        if (sql == "BEGIN" || sql == "COMMIT" || sql.rfind("BEGIN", 0) == 0) continue;
        std::printf("\n    %s\n", sql.c_str());
        db.With([&](bws::SqlConn& c) {
            // A write's plan is read without running it.
            bool write = sql.rfind("SELECT", 0) != 0;
            if (pg && write) c.Exec("BEGIN");
            auto rows = c.Exec((pg ? "EXPLAIN " : "EXPLAIN QUERY PLAN ") + sql, params);
            if (pg && write) c.Exec("ROLLBACK");
            for (auto& r : rows) std::printf("      %s\n", (pg ? r[0] : r[3]).value_or("").c_str());
        });
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string target;
    long long players = 10000;
    int repeat = 200;
    bool plans = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--db" && i + 1 < argc) target = argv[++i];
        else if (a == "--players" && i + 1 < argc) players = std::max(1000LL, std::atoll(argv[++i]));
        else if (a == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
        else if (a == "--plans") plans = true;
        else {
            std::fprintf(stderr, "usage: bw_querybench --db TARGET [--players N] [--repeat K] [--plans]\n"
                                 "  TARGET: a new SQLite file or an empty PostgreSQL database\n");
            return 2;
        }
    }
    if (target.empty()) {
        std::fprintf(stderr, "bw_querybench: --db is needed\n");
        return 2;
    }
    try {
        {
            auto db = bws::OpenSqlDb(target, 2);
            if (bws::SchemaVersion(*db) != 0) {
                std::fprintf(stderr, "bw_querybench: %s is not empty\n", target.c_str());
                return 2;
            }
            bws::Migrate(*db, {bws::BackendMigrations().front()});
            auto t0 = Clock::now();
            Fill(*db, players);
            std::printf("%s, %lld players: filled in %.1f s\n", db->Kind().c_str(), players, Seconds(t0));
            auto t1 = Clock::now();
            int v = bws::Migrate(*db, bws::BackendMigrations());
            std::printf("migrated to schema %d in %.1f s\n", v, Seconds(t1));
            // The migration takes scores that no run verified off the board; these stand for
            // verified ones, so they go back.
            db->InTransaction([](bws::SqlConn& c) {
                c.Exec("INSERT INTO statistics (player_id, name, value, reached_at) SELECT player_id, name, value, reached_at"
                       " FROM statistics_unverified");
                c.Exec("DELETE FROM statistics_unverified");
            });
        }
        Recorder rec;
        auto inner = bws::OpenSqlDb(target, 2);
        std::string mid = TicketAt(*inner, players / 2, "bench-middle"), last = TicketAt(*inner, players - 1, "bench-last");
        bws::BackendService svc(std::make_unique<RecordingDb>(std::move(inner), rec));
        svc.SetLeaderboardCacheMs(0);
        // The login case logs the reader in again and again: its first ticket must outlive them.
        // The score update is timed as the plain one (what a verified run records at its end).
        auto policy = svc.GetPolicy();
        policy.maxSessionsPerPlayer = 1 << 20;
        policy.verifyRuns = false;
        svc.SetPolicy(policy);
        std::string reader = svc.Handle("Login", "", {{"CustomId", "bench-reader"}}).body["SessionTicket"];
        std::unique_ptr<RawSqlite> raw;
        if (svc.Db().Kind() == "sqlite") raw = std::make_unique<RawSqlite>(target);

        struct Case {
            const char* name;
            std::string op, ticket;
            json body;
        } cases[] = {
            {"login", "Login", "", {{"CustomId", "bench-reader"}}},
            {"top 99", "GetLeaderboard", reader, {{"MaxResultsCount", 99}}},
            {"own row, middle", "GetLeaderboard", mid, {{"MaxResultsCount", 1}}},
            {"own row, last", "GetLeaderboard", last, {{"MaxResultsCount", 1}}},
            {"page from the middle", "GetLeaderboard", reader, {{"StartPosition", players / 2}, {"MaxResultsCount", 99}}},
            {"score update", "UpdateLeaderboardScore", mid, {}},
        };
        for (auto& c : cases) {
            std::vector<double> ms;
            for (int k = 0; k < repeat; ++k) {
                rec.on = plans && k == 0;
                // A score that changes every time, between two places far apart on the board.
                if (c.op == "UpdateLeaderboardScore") c.body = {{"Value", k % 2 ? 250000 : 750000}};
                auto t0 = Clock::now();
                auto r = svc.Handle(c.op, c.ticket, c.body);
                ms.push_back(Seconds(t0) * 1000);
                if (r.status != 200) {
                    std::fprintf(stderr, "bw_querybench: %s answered %d %s\n", c.name, r.status, r.body.dump().c_str());
                    return 1;
                }
            }
            size_t slowest = size_t(std::max_element(ms.begin(), ms.end()) - ms.begin());
            std::sort(ms.begin(), ms.end());
            std::printf("  %-22s p50 %7.3f ms  p99 %7.3f ms  max %7.3f ms (run %zu)", c.name, ms[ms.size() / 2],
                        ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], ms.back(), slowest + 1);
            // The reads again as raw SQLite: the statements of one call, run as often.
            if (raw && c.op == "GetLeaderboard") {
                rec.trace.clear();
                rec.tracing = true;
                svc.Handle(c.op, c.ticket, c.body);
                rec.tracing = false;
                std::vector<double> rawMs;
                size_t sink = 0;
                for (int k = 0; k < repeat; ++k) {
                    auto t0 = Clock::now();
                    for (auto& [sql, params] : rec.trace) sink += raw->Run(sql, params);
                    rawMs.push_back(Seconds(t0) * 1000);
                }
                std::sort(rawMs.begin(), rawMs.end());
                double r50 = rawMs[rawMs.size() / 2];
                std::printf("  raw SQLite p50 %7.3f ms (%zu statements): the backend at %.2fx its speed%s", r50, rec.trace.size(),
                            r50 / ms[ms.size() / 2], sink == 0 ? " (no rows)" : "");
            }
            std::printf("\n");
        }
        if (plans) {
            std::printf("\nplans (%s):\n", svc.Db().Kind().c_str());
            rec.on = false;
            auto db = bws::OpenSqlDb(target, 1);
            PrintPlans(*db, rec);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bw_querybench: %s\n", e.what());
        return 1;
    }
    return 0;
}
