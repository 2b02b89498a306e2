#pragma once
#include <memory>
#include <string>

#include "backend/SqlDb.h"

namespace bws {

// The server's PostgreSQL dialect: a pool of up to poolSize connections, the first made at once so
// an unreachable server fails here. Throws SqlError when it cannot connect.
std::unique_ptr<SqlDb> OpenPostgres(const std::string& url, int poolSize);

// "postgresql://..." or "postgres://..." opens PostgreSQL, anything else is an SQLite file.
// Throws SqlError when the database cannot be opened.
std::unique_ptr<SqlDb> OpenSqlDb(const std::string& target, int poolSize = 8, int sqliteReaders = 4);

}  // namespace bws
