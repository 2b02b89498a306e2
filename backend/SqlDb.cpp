#include "backend/SqlDb.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include "engine/core/Threads.h"

namespace bws {

void SqlDb::InTransaction(const std::function<void(SqlConn&)>& fn) {
    With([&](SqlConn& c) {
        c.Begin();
        try {
            fn(c);
            c.Commit();
        } catch (...) {
            try { c.Rollback(); } catch (...) {}
            throw;
        }
    });
}

namespace {

// An in-memory or temporary database, or a URI: nothing of ours on disk to guard.
bool IsPlainFile(const std::string& path) {
    return !path.empty() && path != ":memory:" && path.rfind("file:", 0) != 0;
}

// The store holds the players' secrets (hashed) and their data: only its owner may read it. A new
// file is made private before SQLite opens it (its journal files take the database's mode).
void CreatePrivate(const std::string& path) {
    if (!IsPlainFile(path)) return;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) ::close(fd);
}

// An existing store, and journal files left from before, lose any access by group and others.
void KeepPrivate(const std::string& path) {
    if (!IsPlainFile(path)) return;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::string p = path + suffix;
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077))
            ::chmod(p.c_str(), st.st_mode & 07700);
    }
}

class SqliteConn : public SqlConn {
public:
    static constexpr int kBusyMs = 5000;  // how long a statement waits for another connection's lock

    explicit SqliteConn(const std::string& path, bool reader = false) {
        if (!reader) CreatePrivate(path);
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            std::string e = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            sqlite3_close(m_db);
            m_db = nullptr;
            throw SqlError("cannot open " + path + ": " + e);
        }
        sqlite3_busy_timeout(m_db, kBusyMs);
        try {
            // The first statement reads the file: one that is not a database fails here.
            if (reader) {
                Exec("PRAGMA query_only=1", {});
            } else {
                Exec("PRAGMA journal_mode=WAL", {});
                Exec("PRAGMA synchronous=NORMAL", {});
                KeepPrivate(path);
            }
        } catch (...) {
            Close();  // the destructor does not run for a constructor that throws
            throw;
        }
    }
    ~SqliteConn() override { Close(); }

    std::vector<SqlRow> Exec(const std::string& sql, const std::vector<SqlValue>& params) override {
        sqlite3_stmt* st = Prepare(sql);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        for (size_t i = 0; i < params.size(); ++i) {
            std::string name = "$" + std::to_string(i + 1);
            int idx = sqlite3_bind_parameter_index(st, name.c_str());
            if (idx == 0) continue;
            const SqlValue& v = params[i];
            if (v.kind == SqlValue::Kind::Int) sqlite3_bind_int64(st, idx, v.i);
            else if (v.kind == SqlValue::Kind::Text) sqlite3_bind_text(st, idx, v.s.data(), int(v.s.size()), SQLITE_TRANSIENT);
            else sqlite3_bind_null(st, idx);
        }
        std::vector<SqlRow> rows;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyMs);
        for (;;) {
            int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE) break;
            // SQLite answers "busy" without waiting in a few cases (another connection switching
            // the file to WAL or recovering it, a lock taken at the start of a transaction): a
            // statement outside any transaction that has read nothing yet is tried again, as long
            // as the busy timeout would have waited. Inside a transaction busy is the answer.
            if ((rc & 0xff) == SQLITE_BUSY && rows.empty() && sqlite3_get_autocommit(m_db) &&
                std::chrono::steady_clock::now() < giveUp) {
                sqlite3_reset(st);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (rc != SQLITE_ROW) {
                std::string e = sqlite3_errmsg(m_db);
                sqlite3_reset(st);
                throw SqlError(e);
            }
            SqlRow row;
            int n = sqlite3_column_count(st);
            for (int c = 0; c < n; ++c) {
                if (sqlite3_column_type(st, c) == SQLITE_NULL) row.emplace_back(std::nullopt);
                else row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                                  size_t(sqlite3_column_bytes(st, c))));
            }
            rows.push_back(std::move(row));
        }
        sqlite3_reset(st);
        return rows;
    }
    long long Changes() override { return sqlite3_changes(m_db); }
    void Begin() override { Exec("BEGIN IMMEDIATE", {}); }

private:
    void Close() {
        for (auto& [sql, st] : m_cache) sqlite3_finalize(st);
        m_cache.clear();
        sqlite3_close(m_db);
        m_db = nullptr;
    }
    sqlite3_stmt* Prepare(const std::string& sql) {
        for (auto& [s, st] : m_cache)
            if (s == sql) return st;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK)
            throw SqlError(std::string(sqlite3_errmsg(m_db)) + " in: " + sql);
        m_cache.emplace_back(sql, st);
        return st;
    }
    sqlite3* m_db = nullptr;
    std::vector<std::pair<std::string, sqlite3_stmt*>> m_cache;  // one prepared statement per text
};

class SqliteDb : public SqlDb {
public:
    SqliteDb(const std::string& path, int readers)
        : m_path(path), m_conn(path), m_maxReaders(IsPlainFile(path) ? std::max(0, readers) : 0) {}
    void With(const std::function<void(SqlConn&)>& fn) override {
        std::lock_guard lock(m_mutex);
        fn(m_conn);
    }
    void Read(const std::function<void(SqlConn&)>& fn) override {
        if (m_maxReaders == 0) return With(fn);
        std::unique_ptr<SqliteConn> conn = TakeReader();
        try {
            fn(*conn);
        } catch (...) {
            GiveBack(std::move(conn));
            throw;
        }
        GiveBack(std::move(conn));
    }
    std::string Kind() const override { return "sqlite"; }

private:
    // A free reader, or a new one while fewer than the most are open, or else the next one given back.
    std::unique_ptr<SqliteConn> TakeReader() {
        std::unique_lock lock(m_readersMutex);
        m_readerFree.wait(lock, [&] { return !m_readers.empty() || m_openReaders < m_maxReaders; });
        if (!m_readers.empty()) {
            auto c = std::move(m_readers.back());
            m_readers.pop_back();
            return c;
        }
        ++m_openReaders;
        lock.unlock();
        try {
            return std::make_unique<SqliteConn>(m_path, true);
        } catch (...) {
            std::lock_guard again(m_readersMutex);
            --m_openReaders;
            m_readerFree.notify_one();
            throw;
        }
    }
    void GiveBack(std::unique_ptr<SqliteConn> c) {
        {
            std::lock_guard lock(m_readersMutex);
            m_readers.push_back(std::move(c));
        }
        m_readerFree.notify_one();
    }

    std::string m_path;
    std::mutex m_mutex;
    SqliteConn m_conn;
    const int m_maxReaders;
    std::mutex m_readersMutex;
    std::condition_variable m_readerFree;
    std::vector<std::unique_ptr<SqliteConn>> m_readers;
    int m_openReaders = 0;
};

}  // namespace

std::unique_ptr<SqlDb> OpenSqlite(const std::string& path, int readers) {
    // The browser's SQLite locks its file for the one connection that opened it (the page has no
    // shared memory for WAL), and without threads nothing would read beside the writer anyway.
    if (!eng::kThreads) readers = 0;
    return std::make_unique<SqliteDb>(path, readers);
}

}  // namespace bws
