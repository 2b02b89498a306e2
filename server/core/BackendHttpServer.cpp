#include "server/core/BackendHttpServer.h"

#include <httplib.h>

#include "server/core/BackendService.h"

namespace bws {

BackendHttpServer::BackendHttpServer(BackendService& service, Options options)
    : m_service(service), m_opt(std::move(options)), m_http(std::make_unique<httplib::Server>()) {
    auto& h = *m_http;
    int threads = std::max(1, m_opt.threads);
    h.new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    h.set_payload_max_length(m_opt.maxBodyBytes);
    h.set_read_timeout(m_opt.timeoutSeconds, 0);
    h.set_write_timeout(m_opt.timeoutSeconds, 0);
    h.set_keep_alive_timeout(m_opt.timeoutSeconds);
    h.set_keep_alive_max_count(1000);
    h.set_tcp_nodelay(true);  // small JSON answers go out at once, not after the peer's delayed ack
    // The library's default shares the port (SO_REUSEPORT): a second server on the same port, or
    // one given a free port that another already holds, would silently get part of its
    // connections. Only a quick restart over connections still closing is allowed.
    h.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<void*>(&yes), sizeof(yes));
    });

    h.Post(R"(/v1/([A-Za-z]{1,64}))", [this](const httplib::Request& req, httplib::Response& res) {
        std::string op = req.matches[1];
        std::string ticket;
        std::string auth = req.get_header_value("Authorization");
        if (auth.rfind("Bearer ", 0) == 0) ticket = auth.substr(7);
        BackendService::Reply r = m_service.HandleText(op, ticket, req.body);
        res.status = r.status;
        res.set_content(r.body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
    });
    h.Get("/health", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok\n", "text/plain"); });
    if (!m_opt.contentDir.empty() && !h.set_mount_point("/", m_opt.contentDir)) m_error = "cannot serve " + m_opt.contentDir;
    h.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty())
            res.set_content(nlohmann::json{{"error", "HttpError"}, {"errorMessage", std::to_string(res.status)}}.dump(),
                            "application/json");
    });
}

BackendHttpServer::~BackendHttpServer() { Stop(); }

bool BackendHttpServer::Bind() {
    if (!m_error.empty()) return false;
    if (m_opt.port == 0) m_port = m_http->bind_to_any_port(m_opt.host);
    else m_port = m_http->bind_to_port(m_opt.host, m_opt.port) ? m_opt.port : -1;
    if (m_port < 0) m_error = "cannot listen on " + m_opt.host + ":" + std::to_string(m_opt.port);
    return m_port >= 0;
}

int BackendHttpServer::Start() {
    if (!Bind()) return -1;
    m_thread = std::thread([this] { m_http->listen_after_bind(); });
    // A stop before the loop runs would be missed by the library: return once it serves.
    while (!m_http->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_port;
}

bool BackendHttpServer::Run() { return Bind() && m_http->listen_after_bind(); }

void BackendHttpServer::Stop() {
    if (m_http) m_http->stop();
    if (m_thread.joinable()) m_thread.join();
}

}  // namespace bws
