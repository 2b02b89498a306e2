#pragma once
#include <memory>
#include <string>

#include "game/online/IBackendClient.h"

namespace eng {
class HttpClient;
}

// The backend on a brambleway-server: POST <base>/v1/<operation>, the ticket as a bearer token.
// One connection worker, so requests are answered in the order sent.
// Usage: BackendManager::SetClient(std::make_unique<BackendHttpClient>("http://host:8080"));
class BackendHttpClient : public IBackendClient {
public:
    explicit BackendHttpClient(std::string baseUrl);
    ~BackendHttpClient() override;
    void Send(const std::string& operation, const std::string& ticket, nlohmann::json body,
              std::function<void(Result)> done) override;
    std::string Describe() const override { return m_base; }

private:
    std::string m_base;
    std::unique_ptr<eng::HttpClient> m_http;
};
