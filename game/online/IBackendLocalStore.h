#pragma once
#include <string>

// Where BackendManager keeps what must outlive the process: the installation's secret custom id
// and the writes waiting to be sent. The player profile can take this over by implementing it.
class IBackendLocalStore {
public:
    virtual ~IBackendLocalStore() = default;
    virtual std::string GetString(const std::string& key) = 0;  // "" when absent
    virtual void SetString(const std::string& key, const std::string& value) = 0;
};
