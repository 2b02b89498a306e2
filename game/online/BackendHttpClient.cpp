/*
 * Posts each backend operation as JSON and turns the HTTP answer into a Result. Send builds the
 * request and hands it to the HTTP client; when the response arrives, ResultOf converts it before
 * the caller's callback runs.
 */
#include "game/online/BackendHttpClient.h"

#include "engine/net/HttpClient.h"
#include "game/online/JsonRead.h"

// Trailing slashes are dropped because Send adds its own before v1.
BackendHttpClient::BackendHttpClient(std::string baseUrl)
    : m_base(std::move(baseUrl)), m_http(std::make_unique<eng::HttpClient>(1)) {
    while (!m_base.empty() && m_base.back() == '/') m_base.pop_back();
}

BackendHttpClient::~BackendHttpClient() = default;

void BackendHttpClient::Send(const std::string& operation, const std::string& ticket, nlohmann::json body,
                             std::function<void(Result)> done) {
    eng::HttpRequest req;
    req.method = "POST";
    req.url = m_base + "/v1/" + operation;
    // The replace handler keeps dump from throwing on text that is not valid UTF-8.
    req.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    req.headers = {"Content-Type: application/json"};
    if (!ticket.empty()) req.headers.push_back("Authorization: Bearer " + ticket);
    req.totalTimeoutMs = 10000;
    req.maxBytes = 4 * 1024 * 1024;
    // The callback is called without a test, so it must hold a function.
    m_http->Send(std::move(req), [done = std::move(done)](eng::HttpResponse res) { done(ResultOf(res)); });
}

IBackendClient::Result BackendHttpClient::ResultOf(const eng::HttpResponse& res) {
    Result r;
    r.status = res.status;
    if (!res.error.empty()) {
        // An error status such as 503 is kept, while a 200 whose transfer failed becomes 0 and
        // cannot pass for success.
        r.status = res.status >= 400 ? res.status : 0;
        r.error = res.error;
        return r;
    }
    r.body = ParseOutsideJson(res.body);
    if (r.body.is_discarded()) {
        // This replaces whatever status arrived, so even a 200 with an unreadable body counts as
        // failed.
        r.status = 502;
        r.error = "the backend's reply is not JSON";
        r.body = nullptr;
    } else if (!r.Ok()) {
        // An error reply's explanation is read only when it is text; the status says enough.
        JsonRead in;
        std::string fallback = "HTTP " + std::to_string(res.status);
        r.error = r.body.is_object() ? in.OptText(r.body, "error").value_or(fallback) : fallback;
        if (r.error.empty()) r.error = fallback;
        if (r.body.is_object()) r.errorMessage = in.OptText(r.body, "errorMessage").value_or("");
    }
    return r;
}
