#pragma once
// The stored settings in one SQLite database file: WAL journal, every write one transaction of
// its own (a process killed at any moment loses at most the write in flight), prepared
// statements only, and a schema version.
// A file that is damaged (not a database, failing its integrity check, or not a settings
// database of a known version) is moved aside as "<file>.damaged" (then ".damaged.1", ...: a
// copy is never overwritten) and a fresh one started. A file that cannot be opened (full disk,
// read-only or missing folder, locked by another program), or of a newer schema, is left as it
// is and the values are kept in memory for this run. Each case says so in one error line.
//   SqliteSettingsStore s(path); if (!s.WasRead()) dontTrustIt();
#include <memory>

#include "engine/storage/SettingsStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace eng {

class SqliteSettingsStore : public SettingsStore {
public:
    static constexpr int SCHEMA_VERSION = 1;

    // vfs: the SQLite VFS to open the file with ("" the default; tests inject faults through one).
    explicit SqliteSettingsStore(std::string path, std::string vfs = {});
    ~SqliteSettingsStore() override;
    SqliteSettingsStore(const SqliteSettingsStore&) = delete;
    SqliteSettingsStore& operator=(const SqliteSettingsStore&) = delete;

    bool IsPersistent() const { return m_db != nullptr; }
    bool WasRead() const override { return m_read; }
    bool StartedFresh() const override { return !m_damagedCopy.empty() && m_db != nullptr; }
    const std::string& Path() const { return m_path; }
    // Where a damaged file was moved to ("" when none was).
    const std::string& DamagedCopy() const { return m_damagedCopy; }

    std::optional<int> GetInt(std::string_view key) const override;
    std::optional<std::string> GetString(std::string_view key) const override;
    bool HasKey(std::string_view key) const override;
    bool SetInt(std::string_view key, int value) override;
    bool SetString(std::string_view key, std::string_view value) override;
    bool DeleteKey(std::string_view key) override;
    bool DeleteAll() override;
    std::vector<Entry> Entries() const override;

private:
    enum class Opened { Ok, Damaged, Unusable, Newer };
    void Start();
    Opened Open();
    Opened Failed(const char* step);
    Opened Prepare();
    void CloseDb();
    std::string MoveAside();
    bool Write(sqlite3_stmt* st, const char* what, std::string_view key);
    void Fail(const char* what, std::string_view key) const;

    std::string m_path;
    std::string m_vfs;
    std::string m_why;  // what the last failed open met
    std::string m_damagedCopy;
    bool m_read = false;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_get = nullptr;
    sqlite3_stmt* m_setInt = nullptr;
    sqlite3_stmt* m_setText = nullptr;
    sqlite3_stmt* m_delete = nullptr;
    sqlite3_stmt* m_deleteAll = nullptr;
    sqlite3_stmt* m_all = nullptr;
    MemorySettingsStore m_fallback;
};

}  // namespace eng
