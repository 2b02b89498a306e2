// The backend's stored schema, step by step (see Migrations.h). Append new steps at the end;
// never edit one that has been released.
#include "backend/Migrations.h"

namespace bws {

namespace {

// The tree of counts behind a rank: for every statistic, how many values share each prefix of
// their bits, at the levels of this table. A value is counted as value + 2^31, so negative values
// order below positive ones. Levels below 8 are not kept: the last 256 values of a rank are
// counted from the statistics index itself, which keeps the table small.
const char* RANK_LEVELS =
    "INSERT INTO rank_levels (level) VALUES (8), (9), (10), (11), (12), (13), (14), (15), (16), (17), (18), (19),"
    " (20), (21), (22), (23), (24), (25), (26), (27), (28), (29), (30), (31)";

std::vector<Migration> Build() {
    std::vector<Migration> m;
    // The schema as the first servers made it, before it was versioned: a store made then keeps
    // all it holds and is taken as version 1.
    m.push_back({1, "first schema", {
        "CREATE TABLE IF NOT EXISTS players (id TEXT PRIMARY KEY, custom_hash TEXT NOT NULL UNIQUE,"
        " display_name TEXT, created_at BIGINT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS sessions (ticket_hash TEXT PRIMARY KEY, player_id TEXT NOT NULL,"
        " expires_at BIGINT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS statistics (player_id TEXT NOT NULL, name TEXT NOT NULL, value BIGINT NOT NULL,"
        " reached_at BIGINT NOT NULL, PRIMARY KEY (player_id, name))",
        "CREATE INDEX IF NOT EXISTS statistics_rank ON statistics (name, value DESC, reached_at, player_id)",
        "CREATE TABLE IF NOT EXISTS user_data (player_id TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,"
        " PRIMARY KEY (player_id, key))",
        "CREATE TABLE IF NOT EXISTS currency (player_id TEXT NOT NULL, code TEXT NOT NULL, balance BIGINT NOT NULL,"
        " PRIMARY KEY (player_id, code))",
        "CREATE TABLE IF NOT EXISTS applied_requests (player_id TEXT NOT NULL, request_id TEXT NOT NULL,"
        " PRIMARY KEY (player_id, request_id))",
        "CREATE TABLE IF NOT EXISTS title_data (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    }, {}, {}});
    // A login clears the player's expired sessions and a revocation finds all of a player's
    // sessions: both by player. The sweep of expired sessions goes by expiry.
    m.push_back({2, "sessions by player and expiry", {
        "CREATE INDEX IF NOT EXISTS sessions_player ON sessions (player_id, expires_at)",
        "CREATE INDEX IF NOT EXISTS sessions_expiry ON sessions (expires_at)",
    }, {}, {}});
    // A rank, and the start of a deep page, from counts kept as values change instead of counting
    // every row above. Triggers keep the counts, so every writer of statistics keeps them right.
    m.push_back({3, "rank counts", {
        "CREATE TABLE rank_levels (level INTEGER PRIMARY KEY)",
        RANK_LEVELS,
        "CREATE TABLE rank_counts (name TEXT NOT NULL, level INTEGER NOT NULL, prefix BIGINT NOT NULL,"
        " n BIGINT NOT NULL, PRIMARY KEY (name, level, prefix))",
        "INSERT INTO rank_counts (name, level, prefix, n) SELECT s.name, l.level, ((s.value + 2147483648) >> l.level),"
        " COUNT(*) FROM statistics s CROSS JOIN rank_levels l GROUP BY 1, 2, 3",
    }, {
        "CREATE TRIGGER statistics_rank_insert AFTER INSERT ON statistics BEGIN"
        " INSERT INTO rank_counts (name, level, prefix, n)"
        "  SELECT NEW.name, level, ((NEW.value + 2147483648) >> level), 1 FROM rank_levels WHERE true"
        "  ON CONFLICT (name, level, prefix) DO UPDATE SET n = n + excluded.n;"
        " END",
        "CREATE TRIGGER statistics_rank_delete AFTER DELETE ON statistics BEGIN"
        " INSERT INTO rank_counts (name, level, prefix, n)"
        "  SELECT OLD.name, level, ((OLD.value + 2147483648) >> level), -1 FROM rank_levels WHERE true"
        "  ON CONFLICT (name, level, prefix) DO UPDATE SET n = n + excluded.n;"
        " END",
        "CREATE TRIGGER statistics_rank_update AFTER UPDATE OF name, value ON statistics"
        " WHEN OLD.name <> NEW.name OR OLD.value <> NEW.value BEGIN"
        " INSERT INTO rank_counts (name, level, prefix, n)"
        "  SELECT OLD.name, level, ((OLD.value + 2147483648) >> level), -1 FROM rank_levels WHERE true"
        "  ON CONFLICT (name, level, prefix) DO UPDATE SET n = n + excluded.n;"
        " INSERT INTO rank_counts (name, level, prefix, n)"
        "  SELECT NEW.name, level, ((NEW.value + 2147483648) >> level), 1 FROM rank_levels WHERE true"
        "  ON CONFLICT (name, level, prefix) DO UPDATE SET n = n + excluded.n;"
        " END",
    }, {
        // Every writer changes the top counts, so all take their rows in one order (top level
        // first) in one statement: two writers never wait on each other crosswise.
        "CREATE FUNCTION statistics_rank_count() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
        " IF TG_OP = 'INSERT' THEN"
        "  INSERT INTO rank_counts (name, level, prefix, n)"
        "   SELECT NEW.name, l.level, ((NEW.value + 2147483648) >> l.level), 1 FROM rank_levels l ORDER BY l.level DESC"
        "   ON CONFLICT (name, level, prefix) DO UPDATE SET n = rank_counts.n + excluded.n;"
        " ELSIF TG_OP = 'DELETE' THEN"
        "  INSERT INTO rank_counts (name, level, prefix, n)"
        "   SELECT OLD.name, l.level, ((OLD.value + 2147483648) >> l.level), -1 FROM rank_levels l ORDER BY l.level DESC"
        "   ON CONFLICT (name, level, prefix) DO UPDATE SET n = rank_counts.n + excluded.n;"
        " ELSIF OLD.name <> NEW.name OR OLD.value <> NEW.value THEN"
        "  INSERT INTO rank_counts (name, level, prefix, n)"
        "   SELECT d.name, d.level, d.prefix, SUM(d.n) FROM ("
        "    SELECT OLD.name AS name, l.level AS level, ((OLD.value + 2147483648) >> l.level) AS prefix, -1 AS n"
        "     FROM rank_levels l"
        "    UNION ALL SELECT NEW.name, l.level, ((NEW.value + 2147483648) >> l.level), 1 FROM rank_levels l) d"
        "   GROUP BY d.name, d.level, d.prefix HAVING SUM(d.n) <> 0 ORDER BY d.name, d.level DESC, d.prefix"
        "   ON CONFLICT (name, level, prefix) DO UPDATE SET n = rank_counts.n + excluded.n;"
        " END IF;"
        " RETURN NULL;"
        " END $$",
        "CREATE TRIGGER statistics_rank AFTER INSERT OR DELETE OR UPDATE OF name, value ON statistics"
        " FOR EACH ROW EXECUTE FUNCTION statistics_rank_count()",
    }});
    // Scores come from runs the server played again. The runs, with their replays: run_key names
    // the run played (content and seed), so one run belongs to one player. The best values sent
    // before, as plain numbers no one checked, are kept aside and leave the leaderboard.
    m.push_back({4, "verified runs", {
        "CREATE TABLE runs (player_id TEXT NOT NULL, run_id TEXT NOT NULL, run_key TEXT NOT NULL UNIQUE,"
        " score BIGINT NOT NULL, days BIGINT NOT NULL, coins BIGINT NOT NULL, content_version TEXT NOT NULL,"
        " verified BIGINT NOT NULL, replay TEXT NOT NULL, submitted_at BIGINT NOT NULL, PRIMARY KEY (player_id, run_id))",
        "CREATE INDEX runs_best ON runs (player_id, verified, score DESC, submitted_at)",
        "CREATE TABLE statistics_unverified (player_id TEXT NOT NULL, name TEXT NOT NULL, value BIGINT NOT NULL,"
        " reached_at BIGINT NOT NULL, PRIMARY KEY (player_id, name))",
        "INSERT INTO statistics_unverified (player_id, name, value, reached_at)"
        " SELECT player_id, name, value, reached_at FROM statistics",
        "DELETE FROM statistics",
    }, {}, {}});
    // What the server counts for its limits: advert rewards of a player in a UTC day, and the
    // accounts made from one address in the last hour.
    m.push_back({5, "limits of adverts and new accounts", {
        "CREATE TABLE advert_rewards (player_id TEXT NOT NULL, day BIGINT NOT NULL, count BIGINT NOT NULL,"
        " PRIMARY KEY (player_id, day))",
        "CREATE TABLE account_creations (address TEXT NOT NULL, created_at BIGINT NOT NULL)",
        "CREATE INDEX account_creations_by_address ON account_creations (address, created_at)",
        "CREATE INDEX account_creations_by_time ON account_creations (created_at)",
    }, {}, {}});
    return m;
}

}  // namespace

const std::vector<Migration>& BackendMigrations() {
    static const std::vector<Migration> steps = Build();
    return steps;
}

}  // namespace bws
