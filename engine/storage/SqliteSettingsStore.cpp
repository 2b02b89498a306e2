#include "engine/storage/SqliteSettingsStore.h"

#include <sqlite3.h>

#include <filesystem>

#include "engine/core/Log.h"

namespace eng {

namespace {
// The same numbers stand as literals in the INSERT statements of Prepare and in rows already
// stored, so changing one here alone would make those values unreadable.
constexpr int KIND_INT = 0;
constexpr int KIND_TEXT = 1;

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Resets the statement and its bindings when the scope ends, whatever happened in between.
struct StmtScope {
    sqlite3_stmt* st;
    ~StmtScope() {
        // A SELECT stopped at its first row would otherwise keep its read transaction open and
        // refuse new bindings.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
};

void BindKey(sqlite3_stmt* st, std::string_view key) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the key need not outlive this call; the
    // explicit length means it needs no terminating zero.
    sqlite3_bind_text(st, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
}
}  // namespace

SqliteSettingsStore::SqliteSettingsStore(std::string path, std::string vfs) : m_path(std::move(path)), m_vfs(std::move(vfs)) {
    // No destructor runs for a constructor that throws (an allocation that fails), so the
    // connection is closed here on that way out too.
    try {
        Start();
    } catch (...) {
        CloseDb();
        throw;
    }
}

void SqliteSettingsStore::Start() {
    const Opened first = Open();
    if (first == Opened::Ok) {
        m_read = true;
        if (sqlite3_db_readonly(m_db, "main") == 1) {
            // Every write would fail one by one: the values read go on in memory instead.
            for (Entry& e : Entries()) m_fallback.Put(std::move(e));
            CloseDb();
            Log::Error("SqliteSettingsStore error:cannot open " + m_path +
                       " for writing (it is read-only); its settings were read and changes are kept for this run only");
        }
        return;
    }
    CloseDb();
    if (first == Opened::Newer) {
        // Written by a later version of the game: leave it for that version.
        Log::Error("SqliteSettingsStore error:" + m_path + " is kept as it is; settings are kept for this run only");
        return;
    }
    if (first == Opened::Unusable) {
        // Not damage: a full disk, a read-only folder or a lock says nothing about the file, and
        // moving it aside would lose a good profile.
        Log::Error("SqliteSettingsStore error:cannot open " + m_path + " (" + m_why +
                   "); the file is left as it is and settings are kept for this run only");
        return;
    }
    const std::string why = m_why;
    m_damagedCopy = MoveAside();
    if (m_damagedCopy.empty()) {
        Log::Error("SqliteSettingsStore error:" + m_path + " is damaged (" + why +
                   ") and cannot be moved aside; settings are kept for this run only");
        return;
    }
    Log::Error("SqliteSettingsStore error:" + m_path + " is damaged (" + why + "), moved aside as " + m_damagedCopy);
    if (Open() != Opened::Ok) {
        CloseDb();
        Log::Error("SqliteSettingsStore error:cannot use " + m_path + " (" + m_why + "); settings are kept for this run only");
    }
}

SqliteSettingsStore::~SqliteSettingsStore() { CloseDb(); }

void SqliteSettingsStore::CloseDb() {
    for (sqlite3_stmt** st : {&m_get, &m_setInt, &m_setText, &m_delete, &m_deleteAll, &m_all}) {
        sqlite3_finalize(*st);
        *st = nullptr;
    }
    // The handle exists after a failed open too, and must be closed all the same.
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
}

// Only what the file itself says is damage; every other failure (full disk, no free inode,
// read-only or missing folder, a lock held elsewhere, I/O errors) leaves the file alone.
SqliteSettingsStore::Opened SqliteSettingsStore::Failed(const char* step) {
    const int rc = m_db ? sqlite3_extended_errcode(m_db) : SQLITE_CANTOPEN;
    m_why = std::string(step) + ": " + (m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT ? Opened::Damaged : Opened::Unusable;
}

SqliteSettingsStore::Opened SqliteSettingsStore::Open() {
    m_why.clear();
    if (sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        m_vfs.empty() ? nullptr : m_vfs.c_str()) != SQLITE_OK)
        return Failed("open");
    sqlite3_busy_timeout(m_db, 2000);
    sqlite3_stmt* st = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(m_db, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    if (version < 0) return Failed("schema version");
    if (version > SCHEMA_VERSION) {
        Log::Error("SqliteSettingsStore error:" + m_path + " has schema version " + std::to_string(version) +
                   ", newer than " + std::to_string(SCHEMA_VERSION));
        return Opened::Newer;
    }
    // The file is small: checking it whole costs little, and a damaged page found later would
    // fail reads and writes one by one for the rest of the run.
    std::string check;
    st = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA integrity_check(1)", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        if (const auto* t = sqlite3_column_text(st, 0)) check = reinterpret_cast<const char*>(t);
    sqlite3_finalize(st);
    if (check.empty()) return Failed("integrity check");
    if (check != "ok") {
        m_why = "integrity check: " + check;
        return Opened::Damaged;
    }
    if (version > 0) {
        // Before anything is changed in it: a file of our version without our table is no
        // settings database, and is moved aside as it was found.
        st = nullptr;
        const int rc = sqlite3_prepare_v2(m_db, "SELECT key, kind, value FROM settings LIMIT 0", -1, &st, nullptr);
        sqlite3_finalize(st);
        if (rc != SQLITE_OK) {
            const Opened o = Failed("schema");
            return (rc & 0xff) == SQLITE_ERROR ? Opened::Damaged : o;
        }
    }
    // WAL with NORMAL sync: a committed write survives a crash of the process; a power cut may
    // lose the last writes but never damages the file.
    bool wal = false;
    st = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA journal_mode=WAL", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* mode = sqlite3_column_text(st, 0);
        wal = mode && std::string_view(reinterpret_cast<const char*>(mode)) == "wal";
    }
    sqlite3_finalize(st);
    if (!wal) {
        // SQLite may answer with the old mode and no error (a read-only file).
        const Opened o = Failed("journal mode");
        if (m_why.find("not an error") != std::string::npos) m_why = "journal mode: cannot switch to WAL";
        return o;
    }
    if (!Exec(m_db, "PRAGMA synchronous=NORMAL")) return Failed("synchronous");

    if (version == 0) {
        // One transaction: a kill here leaves either no table or the whole versioned one.
        if (!Exec(m_db,
                  "BEGIN IMMEDIATE;"
                  "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)"
                  " WITHOUT ROWID;"
                  "PRAGMA user_version=1;"
                  "COMMIT;")) {
            const Opened o = Failed("create");
            Exec(m_db, "ROLLBACK");
            return o;
        }
    }
    return Prepare();
}

SqliteSettingsStore::Opened SqliteSettingsStore::Prepare() {
    struct {
        sqlite3_stmt** st;
        const char* sql;
    } const all[] = {
        {&m_get, "SELECT kind, value FROM settings WHERE key = ?1"},
        {&m_setInt, "INSERT OR REPLACE INTO settings(key, kind, value) VALUES(?1, 0, ?2)"},
        {&m_setText, "INSERT OR REPLACE INTO settings(key, kind, value) VALUES(?1, 1, ?2)"},
        {&m_delete, "DELETE FROM settings WHERE key = ?1"},
        {&m_deleteAll, "DELETE FROM settings"},
        {&m_all, "SELECT key, kind, value FROM settings ORDER BY key"},
    };
    for (auto& s : all)
        if (sqlite3_prepare_v3(m_db, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.st, nullptr) != SQLITE_OK)
            return Failed("prepare");
    // A damaged file may open and prepare but fail on the first real read.
    StmtScope scope{m_all};
    const int rc = sqlite3_step(m_all);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) return Opened::Ok;
    return Failed("first read");
}

// The damaged file goes to the first free name of settings.db.damaged, .damaged.1, ... with its
// WAL (which may hold the last writes), so every damaged copy is kept. "" when it cannot move.
std::string SqliteSettingsStore::MoveAside() {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (int n = 0; n < 1000; ++n) {
        const std::string to = m_path + ".damaged" + (n ? "." + std::to_string(n) : std::string());
        if (fs::exists(fs::symlink_status(to, ec)) || fs::exists(fs::symlink_status(to + "-wal", ec))) continue;
        fs::rename(m_path, to, ec);
        if (ec) return {};
        if (fs::exists(fs::symlink_status(m_path + "-wal", ec))) {
            fs::rename(m_path + "-wal", to + "-wal", ec);
            // Left beside a fresh file it would be replayed into it.
            if (ec) fs::remove(m_path + "-wal", ec);
        }
        fs::remove(m_path + "-shm", ec);
        return to;
    }
    return {};
}

void SqliteSettingsStore::Fail(const char* what, std::string_view key) const {
    Log::Error(std::string("SqliteSettingsStore ") + what + " error:" + std::string(key) + ": " +
               (m_db ? sqlite3_errmsg(m_db) : "no database"));
}

std::optional<int> SqliteSettingsStore::GetInt(std::string_view key) const {
    if (!m_db) return m_fallback.GetInt(key);
    StmtScope scope{m_get};
    BindKey(m_get, key);
    const int rc = sqlite3_step(m_get);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) {
        Fail("GetInt", key);
        return std::nullopt;
    }
    const long long v = sqlite3_column_int64(m_get, 1);
    // The value column has no declared type, so the kind and the stored type are both checked. A
    // stored 3000000000 is above INT32_MAX and gives none.
    if (sqlite3_column_int(m_get, 0) != KIND_INT || sqlite3_column_type(m_get, 1) != SQLITE_INTEGER ||
        v < INT32_MIN || v > INT32_MAX) {
        Log::Error("SqliteSettingsStore GetInt error:" + std::string(key) + " does not hold an integer");
        return std::nullopt;
    }
    return int(v);
}

std::optional<std::string> SqliteSettingsStore::GetString(std::string_view key) const {
    if (!m_db) return m_fallback.GetString(key);
    StmtScope scope{m_get};
    BindKey(m_get, key);
    const int rc = sqlite3_step(m_get);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) {
        Fail("GetString", key);
        return std::nullopt;
    }
    if (sqlite3_column_int(m_get, 0) != KIND_TEXT || sqlite3_column_type(m_get, 1) != SQLITE_TEXT) {
        Log::Error("SqliteSettingsStore GetString error:" + std::string(key) + " does not hold a text");
        return std::nullopt;
    }
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_get, 1));
    // Taking the length from sqlite3_column_bytes keeps zero bytes inside the text.
    return std::string(p ? p : "", size_t(sqlite3_column_bytes(m_get, 1)));
}

bool SqliteSettingsStore::HasKey(std::string_view key) const {
    if (!m_db) return m_fallback.HasKey(key);
    StmtScope scope{m_get};
    BindKey(m_get, key);
    return sqlite3_step(m_get) == SQLITE_ROW;
}

bool SqliteSettingsStore::Write(sqlite3_stmt* st, const char* what, std::string_view key) {
    StmtScope scope{st};
    // No transaction is opened around the step, so SQLITE_DONE means the write is already
    // committed. Fail runs before the scope resets the statement, while the error of the step is
    // still the latest.
    if (sqlite3_step(st) == SQLITE_DONE) return true;
    Fail(what, key);
    return false;
}

bool SqliteSettingsStore::SetInt(std::string_view key, int value) {
    if (!m_db) return m_fallback.SetInt(key, value);
    BindKey(m_setInt, key);
    sqlite3_bind_int64(m_setInt, 2, value);
    return Write(m_setInt, "SetInt", key);
}

bool SqliteSettingsStore::SetString(std::string_view key, std::string_view value) {
    if (!m_db) return m_fallback.SetString(key, value);
    BindKey(m_setText, key);
    sqlite3_bind_text(m_setText, 2, value.data(), int(value.size()), SQLITE_TRANSIENT);
    return Write(m_setText, "SetString", key);
}

bool SqliteSettingsStore::DeleteKey(std::string_view key) {
    if (!m_db) return m_fallback.DeleteKey(key);
    BindKey(m_delete, key);
    return Write(m_delete, "DeleteKey", key);
}

bool SqliteSettingsStore::DeleteAll() {
    if (!m_db) return m_fallback.DeleteAll();
    return Write(m_deleteAll, "DeleteAll", "*");
}

std::vector<SettingsStore::Entry> SqliteSettingsStore::Entries() const {
    if (!m_db) return m_fallback.Entries();
    std::vector<Entry> out;
    StmtScope scope{m_all};
    int rc;
    // The last result is kept to tell the end of the table from a read error; after an error the
    // rows read so far are still returned.
    while ((rc = sqlite3_step(m_all)) == SQLITE_ROW) {
        Entry e;
        const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(m_all, 0));
        e.key = k ? k : "";
        // Any kind other than KIND_INT is listed as text, so a row of kind 7 holding the number 5
        // comes out as "5". A null value leaves the text empty.
        e.kind = sqlite3_column_int(m_all, 1) == KIND_INT ? Kind::Int : Kind::Text;
        if (e.kind == Kind::Int)
            e.intValue = sqlite3_column_int64(m_all, 2);
        else if (const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_all, 2)))
            e.text.assign(t, size_t(sqlite3_column_bytes(m_all, 2)));
        out.push_back(std::move(e));
    }
    if (rc != SQLITE_DONE) Fail("Entries", "*");
    return out;
}

}  // namespace eng
