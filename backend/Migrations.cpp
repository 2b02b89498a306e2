#include "backend/Migrations.h"

#include <chrono>

namespace bws {

namespace {

// Any fixed number shared by every process of the backend; it names the lock, nothing more.
constexpr long long MIGRATION_LOCK_KEY = 0x6277736368656d61LL;

const char* VERSIONS_TABLE =
    "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL,"
    " applied_at BIGINT NOT NULL)";

int CurrentVersion(SqlConn& c) {
    auto rows = c.Exec("SELECT MAX(version) FROM schema_migrations");
    return (rows.empty() || !rows[0][0]) ? 0 : std::atoi(rows[0][0]->c_str());
}

}  // namespace

int SchemaVersion(SqlDb& db) {
    int version = 0;
    db.With([&](SqlConn& c) {
        c.Exec(VERSIONS_TABLE);
        version = CurrentVersion(c);
    });
    return version;
}

int Migrate(SqlDb& db, const std::vector<Migration>& migrations) {
    const bool pg = db.Kind() == "postgresql";
    const int newest = migrations.empty() ? 0 : migrations.back().version;
    int version = 0;
    db.With([&](SqlConn& c) {
        // The lock is taken before the versions table is even looked at, so two processes never
        // both find a step missing. On SQLite an exclusive transaction is the lock; a second
        // process waits for it as long as the connection's busy timeout.
        if (pg) {
            c.Exec("BEGIN");
        } else {
            c.Exec("BEGIN EXCLUSIVE");
        }
        try {
            if (pg) c.Exec("SELECT pg_advisory_xact_lock($1)", {MIGRATION_LOCK_KEY});
            c.Exec(VERSIONS_TABLE);
            version = CurrentVersion(c);
            if (version > newest)
                throw SqlError("the database is at schema version " + std::to_string(version) +
                               ", newer than this build knows (" + std::to_string(newest) + ")");
            long long now = std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch()).count();
            for (const Migration& m : migrations) {
                if (m.version <= version) continue;
                for (const std::string& s : m.sql) c.Exec(s);
                for (const std::string& s : pg ? m.postgresql : m.sqlite) c.Exec(s);
                c.Exec("INSERT INTO schema_migrations (version, name, applied_at) VALUES ($1, $2, $3)",
                       {m.version, m.name, now});
                version = m.version;
            }
            c.Commit();
        } catch (const SqlError& e) {
            try { c.Rollback(); } catch (...) {}
            throw SqlError(std::string("schema migration failed: ") + e.what());
        }
    });
    return version;
}

}  // namespace bws
