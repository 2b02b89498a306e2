/*
 * Stores text values by key in one SQLite table, or in a map when the database cannot be set up.
 * The constructor narrows the file's permissions before opening it and settles which of the two is
 * used for the life of the store. After a successful open, a failing read or write is logged and
 * does not switch to the map.
 */
#include "game/online/BackendLocalStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "backend/SqlDb.h"
#include "engine/core/Log.h"

// For callers that open the database themselves; the constructor uses Privatise directly so it can
// join the reason to its own error line.
void BackendLocalStore::MakePrivate(const std::string& path) {
    std::string why = Privatise(path);
    if (!why.empty()) eng::Log::Error("BackendLocalStore error: " + why);
}

std::string BackendLocalStore::Privatise(const std::string& path) {
    // Created with the owner's rights only before SQLite opens it (its journal files take the
    // database's mode); a file made readable to others earlier is narrowed as well. Only regular
    // files are touched, never through a symbolic link.
    std::string why;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::string p = path + suffix;
        // O_CREAT is withheld from names with a suffix, so an absent journal file is not created
        // here. O_NOFOLLOW makes the open fail on a symbolic link.
        int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (*suffix ? 0 : O_CREAT);
        int fd = ::open(p.c_str(), flags, 0600);
        if (fd < 0) {
            // An absent file is no failure. After other errors the loop still goes on to the
            // remaining files, and the reasons are joined into one text.
            if (errno != ENOENT) why += (why.empty() ? "" : "; ") + ("cannot open " + p + ": " + std::strerror(errno));
            continue;
        }
        struct stat st {};
        // Checks and changes go through the open descriptor, so both concern the same file even if
        // the path is replaced meanwhile. A mode of 0644 becomes 0600; one already 0600 is left
        // alone.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0777) != 0600 && ::fchmod(fd, 0600) != 0)
            why += (why.empty() ? "" : "; ") + ("cannot make " + p + " private: " + std::strerror(errno));
        ::close(fd);
    }
    return why;
}

BackendLocalStore::BackendLocalStore(const std::string& path) {
    std::string why = Privatise(path);
    try {
        m_db = bws::OpenSqlite(path);
        m_db->With([](bws::SqlConn& c) {
            c.Exec("CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
        });
    } catch (const bws::SqlError& e) {
        // The open may have worked and only the table creation failed, so the pointer is cleared
        // to send later calls to the map and make Ok() false.
        m_db.reset();
        // One line for the whole failure, with the system's reason when narrowing the file found one.
        eng::Log::Error(std::string("BackendLocalStore error: ") + e.what() + (why.empty() ? "" : " (" + why + ")") +
                        "; the account and its waiting writes are kept in memory for this run");
        return;
    }
    if (!why.empty()) eng::Log::Error("BackendLocalStore error: " + why);
}

BackendLocalStore::~BackendLocalStore() = default;

// A missing key and a failed read both return an empty string, so callers cannot tell them apart.
std::string BackendLocalStore::GetString(const std::string& key) {
    if (!m_db) {
        auto it = m_memory.find(key);
        return it == m_memory.end() ? std::string() : it->second;
    }
    std::string v;
    try {
        m_db->With([&](bws::SqlConn& c) {
            auto rows = c.Exec("SELECT value FROM kv WHERE key = $1", {key});
            if (!rows.empty() && rows[0][0]) v = *rows[0][0];
        });
    } catch (const bws::SqlError& e) {
        eng::Log::Error(std::string("BackendLocalStore error: ") + e.what());
    }
    return v;
}

void BackendLocalStore::SetString(const std::string& key, const std::string& value) {
    if (!m_db) {
        m_memory[key] = value;
        return;
    }
    try {
        m_db->With([&](bws::SqlConn& c) {
            // Writing an existing key replaces its value, as the map does in memory.
            c.Exec("INSERT INTO kv (key, value) VALUES ($1, $2) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                   {key, value});
        });
    } catch (const bws::SqlError& e) {
        eng::Log::Error(std::string("BackendLocalStore error: ") + e.what());
    }
}
