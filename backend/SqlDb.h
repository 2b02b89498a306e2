#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace bws {

// One value bound to a placeholder: text, integer or SQL null.
struct SqlValue {
    enum class Kind { Null, Int, Text } kind = Kind::Null;
    long long i = 0;
    std::string s;
    SqlValue() = default;
    SqlValue(long long v) : kind(Kind::Int), i(v) {}
    SqlValue(int v) : kind(Kind::Int), i(v) {}
    SqlValue(std::string v) : kind(Kind::Text), s(std::move(v)) {}
    SqlValue(const char* v) : kind(Kind::Text), s(v) {}
};

// A result row: every column as text, std::nullopt for SQL null.
using SqlRow = std::vector<std::optional<std::string>>;

struct SqlError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One connection. Statements are written with numbered placeholders $1, $2, ... in both
// dialects and every outside value goes through them, never into the text.
class SqlConn {
public:
    virtual ~SqlConn() = default;
    virtual std::vector<SqlRow> Exec(const std::string& sql, const std::vector<SqlValue>& params = {}) = 0;
    // Rows changed by the last INSERT/UPDATE/DELETE.
    virtual long long Changes() = 0;
    virtual void Begin() = 0;  // a write transaction
    void Commit() { Exec("COMMIT", {}); }
    void Rollback() { Exec("ROLLBACK", {}); }
};

// A database: hands out a connection for the length of one call (a pool for PostgreSQL, the one
// serialised writer for SQLite).
class SqlDb {
public:
    virtual ~SqlDb() = default;
    virtual void With(const std::function<void(SqlConn&)>& fn) = 0;
    // For calls that only read: SQLite gives them a pool of its own, so reads do not wait behind
    // the one writer (nor each other). Writing through this connection fails.
    virtual void Read(const std::function<void(SqlConn&)>& fn) { With(fn); }
    // Runs fn in one transaction, rolled back when it throws.
    void InTransaction(const std::function<void(SqlConn&)>& fn);
    virtual std::string Kind() const = 0;  // "sqlite" or "postgresql"
};

// An SQLite file (made readable by its owner only), or ":memory:". Throws SqlError when it cannot
// be opened. A file gets up to `readers` read-only connections besides the writer (WAL lets them
// read while it writes); an in-memory database reads through its writer. The PostgreSQL dialect belongs to the server (server/core/PgDb.h), so that the game's
// embedded backend needs no PostgreSQL client.
std::unique_ptr<SqlDb> OpenSqlite(const std::string& path, int readers = 4);

}  // namespace bws
