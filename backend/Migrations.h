#pragma once
#include <string>
#include <vector>

#include "backend/SqlDb.h"

namespace bws {

// One step of the stored schema. Versions count up from 1 and a released step never changes:
// a later change is a new step. `sql` runs on both dialects, then the statements of the
// database's own dialect; all of one run happen in one transaction.
struct Migration {
    int version = 0;
    std::string name;
    std::vector<std::string> sql;
    std::vector<std::string> sqlite;
    std::vector<std::string> postgresql;
};

// Brings the database to the newest of `migrations` (sorted by version) and returns the version it
// is at. Every step runs once, recorded in "schema_migrations", under a lock that makes a second
// process starting at the same time wait and then find nothing left to do (an advisory lock on
// PostgreSQL, an exclusive transaction on SQLite). Throws SqlError, with nothing of the run kept,
// when a step fails or the database is newer than the steps this build knows.
//   Migrate(db, BackendMigrations());
int Migrate(SqlDb& db, const std::vector<Migration>& migrations);

// The version a database is at (0 for one never migrated).
int SchemaVersion(SqlDb& db);

// The backend's schema, oldest step first.
const std::vector<Migration>& BackendMigrations();

}  // namespace bws
