#pragma once
#include <memory>
#include <string>

#include "game/online/IBackendLocalStore.h"

namespace bws {
class SqlDb;
}

// IBackendLocalStore in a small SQLite file (every write its own transaction, WAL journal), readable
// by its owner only, as it holds the account's secret.
// Usage: BackendLocalStore store(DeviceInfo::Join(DeviceInfo::DataDir(), "backend_local.sqlite"));
class BackendLocalStore : public IBackendLocalStore {
public:
    explicit BackendLocalStore(const std::string& path);  // on failure it keeps values in memory only
    ~BackendLocalStore() override;
    std::string GetString(const std::string& key) override;
    void SetString(const std::string& key, const std::string& value) override;
    // Makes `path` (created when absent) and its journal files readable and writable by the owner only.
    static void MakePrivate(const std::string& path);

private:
    std::unique_ptr<bws::SqlDb> m_db;
};
