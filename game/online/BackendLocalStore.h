#pragma once
#include <map>
#include <memory>
#include <string>

#include "game/online/IBackendLocalStore.h"

namespace bws {
class SqlDb;
}

// IBackendLocalStore in a small SQLite file (every write its own transaction, WAL journal), readable
// by its owner only, as it holds the account's secret. When the file cannot be opened it says so
// once and keeps the values in memory for the life of the store, so the run keeps one account
// (and its waiting writes) instead of making a new one at every login.
// Usage: BackendLocalStore store(DeviceInfo::Join(DeviceInfo::DataDir(), "backend_local.sqlite"));
class BackendLocalStore : public IBackendLocalStore {
public:
    explicit BackendLocalStore(const std::string& path);
    bool Ok() const { return m_db != nullptr; }  // false: the values live in memory only
    ~BackendLocalStore() override;
    std::string GetString(const std::string& key) override;
    void SetString(const std::string& key, const std::string& value) override;
    // Makes `path` (created when absent) and its journal files readable and writable by the owner only.
    static void MakePrivate(const std::string& path);

private:
    // The open's failure in a sentence ("" when the file could be opened and narrowed).
    static std::string Privatise(const std::string& path);
    std::unique_ptr<bws::SqlDb> m_db;
    std::map<std::string, std::string> m_memory;  // used only while m_db is null
};
