#pragma once
#include <memory>
#include <string>

#include "game/online/IBackendClient.h"

namespace eng {
class HttpClient;
struct HttpResponse;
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
    // What an HTTP answer means to BackendManager: a reply that is not JSON, or nests too deep, is
    // a failed request; an error reply's texts are taken only when they are texts.
    static Result ResultOf(const eng::HttpResponse& response);

private:
    std::string m_base;
    std::unique_ptr<eng::HttpClient> m_http;
};
