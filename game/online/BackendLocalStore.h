#pragma once
#include <memory>
#include <string>

#include "game/online/IBackendLocalStore.h"

namespace bws {
class SqlDb;
}

// IBackendLocalStore in a small SQLite file (every write its own transaction, WAL journal).
// Usage: BackendLocalStore store(DeviceInfo::Join(DeviceInfo::DataDir(), "backend_local.sqlite"));
class BackendLocalStore : public IBackendLocalStore {
public:
    explicit BackendLocalStore(const std::string& path);  // on failure it keeps values in memory only
    ~BackendLocalStore() override;
    std::string GetString(const std::string& key) override;
    void SetString(const std::string& key, const std::string& value) override;

private:
    std::unique_ptr<bws::SqlDb> m_db;
};
