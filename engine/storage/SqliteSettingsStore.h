#pragma once
// The stored settings in one SQLite database file: WAL journal, every write one transaction of
// its own (a process killed at any moment loses at most the write in flight), prepared
// statements only, and a schema version. A file that is not a settings database of a known
// version is moved aside as "<file>.damaged" and a fresh one started, with an error line; a file
// of a newer schema is left alone. When no
// file can be used at all, the values are kept in memory for this run (IsPersistent false).
//   SqliteSettingsStore s(path); if (!s.IsPersistent()) warn();
#include <memory>

#include "engine/storage/SettingsStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace eng {

class SqliteSettingsStore : public SettingsStore {
public:
    static constexpr int SCHEMA_VERSION = 1;

    explicit SqliteSettingsStore(std::string path);
    ~SqliteSettingsStore() override;
    SqliteSettingsStore(const SqliteSettingsStore&) = delete;
    SqliteSettingsStore& operator=(const SqliteSettingsStore&) = delete;

    bool IsPersistent() const { return m_db != nullptr; }
    const std::string& Path() const { return m_path; }

    std::optional<int> GetInt(std::string_view key) const override;
    std::optional<std::string> GetString(std::string_view key) const override;
    bool HasKey(std::string_view key) const override;
    bool SetInt(std::string_view key, int value) override;
    bool SetString(std::string_view key, std::string_view value) override;
    bool DeleteKey(std::string_view key) override;
    bool DeleteAll() override;
    std::vector<Entry> Entries() const override;

private:
    bool Open();
    bool OpenFile();
    void CloseDb();
    bool Prepare();
    bool Write(sqlite3_stmt* st, const char* what, std::string_view key);
    void Fail(const char* what, std::string_view key) const;

    std::string m_path;
    bool m_newer = false;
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
