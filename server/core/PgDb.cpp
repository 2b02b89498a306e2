/*
 * Runs SQL on PostgreSQL through libpq from a pool of connections, and picks between that and
 * SQLite by how the target begins. A function passed to With borrows one connection, runs its
 * statements through Exec, and the connection goes back to the pool when the function ends, by
 * return or by exception. The free list and the count of connections are shared between threads
 * under one mutex. A connection's own state has no lock, because it belongs to a single borrower
 * while it is out.
 */
#include "server/core/PgDb.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <libpq-fe.h>

namespace bws {

namespace {

class PgConn : public SqlConn {
public:
    explicit PgConn(const std::string& url) {
        m_pg = PQconnectdb(url.c_str());
        if (!m_pg || PQstatus(m_pg) != CONNECTION_OK) {
            std::string e = m_pg ? PQerrorMessage(m_pg) : "out of memory";
            PQfinish(m_pg);
            m_pg = nullptr;
            throw SqlError("cannot connect to PostgreSQL: " + e);
        }
        try {
            Exec("SET client_min_messages TO WARNING", {});
        } catch (...) {
            PQfinish(m_pg);  // the destructor does not run for a constructor that throws
            m_pg = nullptr;
            throw;
        }
    }
    ~PgConn() override { PQfinish(m_pg); }

    // Parameters travel as text: the integer 42 becomes "42", and Null becomes a null pointer,
    // which libpq sends as SQL NULL. The text vector has its full size from the start, so the
    // c_str pointers kept in values stay valid until the call.
    std::vector<SqlRow> Exec(const std::string& sql, const std::vector<SqlValue>& params) override {
        std::vector<std::string> text(params.size());
        std::vector<const char*> values(params.size());
        for (size_t i = 0; i < params.size(); ++i) {
            const SqlValue& v = params[i];
            if (v.kind == SqlValue::Kind::Null) { values[i] = nullptr; continue; }
            text[i] = v.kind == SqlValue::Kind::Int ? std::to_string(v.i) : v.s;
            values[i] = text[i].c_str();
        }
        const std::string* name = Prepared(sql, int(params.size()));
        PGresult* r = name ? PQexecPrepared(m_pg, name->c_str(), int(params.size()), values.data(), nullptr, nullptr, 0)
                           : PQexecParams(m_pg, sql.c_str(), int(params.size()), nullptr, values.data(), nullptr, nullptr, 0);
        ExecStatusType s = PQresultStatus(r);
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
            std::string e = PQresultErrorMessage(r);
            PQclear(r);
            // The failed statement is not run again here; Recover only readies the connection for
            // later calls.
            Recover();
            throw SqlError(e);
        }
        std::vector<SqlRow> rows;
        int n = PQntuples(r), cols = PQnfields(r);
        for (int i = 0; i < n; ++i) {
            SqlRow row;
            for (int c = 0; c < cols; ++c) {
                if (PQgetisnull(r, i, c)) row.emplace_back(std::nullopt);
                else row.emplace_back(std::string(PQgetvalue(r, i, c), size_t(PQgetlength(r, i, c))));
            }
            rows.push_back(std::move(row));
        }
        const char* ct = PQcmdTuples(r);
        // The count is text owned by the result, so it is read before PQclear. BEGIN gives an
        // empty string and so 0; an UPDATE of three rows gives 3.
        m_changes = (ct && *ct) ? std::atoll(ct) : 0;
        PQclear(r);
        return rows;
    }
    long long Changes() override { return m_changes; }
    void Begin() override { Exec("BEGIN", {}); }

private:
    // The statements of requests are prepared once per connection, so each is planned once and
    // not on every call; other statements (schema changes) are sent as they are.
    const std::string* Prepared(const std::string& sql, int params) {
        auto it = m_prepared.find(sql);
        if (it != m_prepared.end()) return &it->second;
        static const char* kinds[] = {"SELECT ", "INSERT ", "UPDATE ", "DELETE ", "WITH "};
        bool plain = false;
        for (const char* k : kinds) plain = plain || sql.rfind(k, 0) == 0;
        if (!plain || m_prepared.size() >= 256) return nullptr;
        // Entries leave the map only all together, so its size is a fresh number: bw0 for the
        // first statement, bw255 for the last one before the limit.
        std::string name = "bw" + std::to_string(m_prepared.size());
        PGresult* r = PQprepare(m_pg, name.c_str(), sql.c_str(), params, nullptr);
        bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok) {
            Recover();
            return nullptr;  // sent as it is: its error, if any, comes from there
        }
        // The pointer stays good while other statements are added, as an unordered_map does not
        // move its elements; the clear in Recover ends it.
        return &m_prepared.emplace(sql, std::move(name)).first->second;
    }
    // A lost connection is made again, without the statements it had prepared.
    void Recover() {
        if (PQstatus(m_pg) == CONNECTION_OK) return;
        PQreset(m_pg);
        m_prepared.clear();
    }

    PGconn* m_pg = nullptr;
    long long m_changes = 0;
    std::unordered_map<std::string, std::string> m_prepared;  // statement text -> name
};

class PgDb : public SqlDb {
public:
    PgDb(const std::string& url, int poolSize) : m_url(url) {
        m_free.push_back(std::make_unique<PgConn>(url));  // fails early when the server is unreachable
        m_made = 1;
        m_max = std::max(1, poolSize);
    }
    void With(const std::function<void(SqlConn&)>& fn) override {
        std::unique_ptr<PgConn> c;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [&] { return !m_free.empty() || m_made < m_max; });
            if (!m_free.empty()) {
                c = std::move(m_free.back());
                m_free.pop_back();
            } else {
                // The place is counted before the lock is let go, so threads connecting at the
                // same time cannot pass m_max together, and the slow connect runs unlocked. If it
                // fails, the catch gives the place back and wakes a waiter.
                ++m_made;
            }
        }
        if (!c) {
            try {
                c = std::make_unique<PgConn>(m_url);
            } catch (...) {
                std::lock_guard lock(m_mutex);
                --m_made;
                m_cv.notify_one();
                throw;
            }
        }
        struct Back {
            PgDb* db;
            std::unique_ptr<PgConn>& c;
            ~Back() {
                std::lock_guard lock(db->m_mutex);
                db->m_free.push_back(std::move(c));
                db->m_cv.notify_one();
            }
        } back{this, c};
        // fn must not call With on the same pool: with a pool of one, the inner call would wait
        // for the connection its own caller holds.
        fn(*c);
    }
    std::string Kind() const override { return "postgresql"; }

private:
    std::string m_url;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::unique_ptr<PgConn>> m_free;
    int m_made = 0;
    int m_max = 8;
};

}  // namespace

std::unique_ptr<SqlDb> OpenPostgres(const std::string& url, int poolSize) { return std::make_unique<PgDb>(url, poolSize); }

std::unique_ptr<SqlDb> OpenSqlDb(const std::string& target, int poolSize, int sqliteReaders) {
    if (target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0) return OpenPostgres(target, poolSize);
    return OpenSqlite(target, sqliteReaders);
}

}  // namespace bws
