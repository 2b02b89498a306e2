#include "server/core/BackendHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "backend/BackendService.h"
#include "server/core/ConnectionDispatcher.h"
#include "server/core/StaticFiles.h"

namespace bws {

BackendHttpServer::BackendHttpServer(BackendService& service, Options options) : m_service(service), m_opt(std::move(options)) {
    ConnectionDispatcher::Limits limits;
    limits.threads = m_opt.threads;
    limits.ioSeconds = m_opt.timeoutSeconds;
    limits.requestSeconds = m_opt.requestSeconds;
    limits.maxPerAddress = m_opt.maxConnectionsPerAddress;
    // Gathered up to the larger cap; each request is then held to its own below.
    const size_t gather = std::max(m_opt.maxBodyBytes, m_opt.maxRunBodyBytes);
    limits.maxBodyBytes = gather;
    limits.maxQueued = m_opt.maxQueued;
    limits.uncapped = m_opt.trustedProxies;
    limits.refused = [this](int status) { m_service.Metrics().CountRequest("unrouted", status, 0); };
    m_addressLimit.Set(m_opt.ratePerAddress, m_opt.burstPerAddress > 0 ? m_opt.burstPerAddress : m_opt.ratePerAddress * 2);
    m_http = std::make_unique<ConnectionDispatcher>(limits);
    auto& h = *m_http;
    h.set_payload_max_length(gather);
    h.set_read_timeout(m_opt.timeoutSeconds, 0);
    h.set_write_timeout(m_opt.timeoutSeconds, 0);
    h.set_keep_alive_timeout(m_opt.timeoutSeconds);
    h.set_keep_alive_max_count(1000);
    // The library's default shares the port (SO_REUSEPORT): a second server on the same port, or
    // one given a free port that another already holds, would silently get part of its
    // connections. Only a quick restart over connections still closing is allowed.
    h.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<void*>(&yes), sizeof(yes));
    });

    // The library inflates gzip, deflate and brotli bodies by itself and checks only the size on
    // the wire against the payload limit: a few hundred bytes could inflate to gigabytes. Bodies
    // are taken only as sent, and only with their length stated up front (a chunked body or one
    // read until the close is not held to the limit either). This runs before any body is read.
    const size_t maxBody = m_opt.maxBodyBytes, maxRunBody = m_opt.maxRunBodyBytes;
    h.set_pre_routing_handler([this, maxBody, maxRunBody](const httplib::Request& req, httplib::Response& res) {
        auto refuse = [&](int status, const char* message, const char* code = "InvalidRequest") {
            res.status = status;
            res.set_header("Connection", "close");
            ConnectionDispatcher::CloseAfterAnswer();  // the unread body must not be taken for the next request
            res.set_content(nlohmann::json{{"error", code}, {"errorMessage", message}}.dump(), "application/json");
            return httplib::Server::HandlerResponse::Handled;
        };
        std::string encoding = req.get_header_value("Content-Encoding");
        if (!encoding.empty() && encoding != "identity")
            return refuse(415, "compressed request bodies are not accepted");
        bool takesBody = req.method == "POST" || req.method == "PUT" || req.method == "PATCH" || req.method == "DELETE";
        if (req.has_header("Transfer-Encoding") || (takesBody && !req.has_header("Content-Length")))
            return refuse(411, "a request body needs a Content-Length");
        // Refused before a byte of it is read: the library would otherwise read the whole
        // declared length to skip it, holding a worker for as long as the sender likes.
        std::string length = req.get_header_value("Content-Length");
        if (!length.empty() && (length.size() > 12 || length.find_first_not_of("0123456789") != std::string::npos ||
                                std::stoull(length) > (req.path == "/v1/SubmitRun" ? maxRunBody : maxBody)))
            return refuse(413, "the body is larger than the server accepts");
        if (req.path.rfind("/v1/", 0) == 0 && !m_addressLimit.Allow(ClientAddress(req))) {
            m_service.Metrics().CountRateLimited("address");
            res.set_header("Retry-After", "1");
            return refuse(429, "too many requests, try again shortly", "TooManyRequests");
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    h.Post(R"(/v1/([A-Za-z]{1,64}))", [this](const httplib::Request& req, httplib::Response& res) {
        std::string op = req.matches[1];
        std::string ticket;
        std::string auth = req.get_header_value("Authorization");
        if (auth.rfind("Bearer ", 0) == 0) ticket = auth.substr(7);
        BackendService::Reply r = m_service.HandleText(op, ticket, req.body, ClientAddress(req));
        res.status = r.status;
        if (r.retryAfter > 0) res.set_header("Retry-After", std::to_string(r.retryAfter));
        else if (r.status == 429 || r.status == 503) res.set_header("Retry-After", "1");
        res.set_content(r.body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
    });
    h.Get("/health", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok\n", "text/plain"); });
    // For a load balancer's checks: a process whose database does not answer takes no requests.
    h.Get("/healthz", [this](const httplib::Request&, httplib::Response& res) {
        bool ok = m_service.Reachable();
        res.status = ok ? 200 : 503;
        res.set_content(ok ? "ok\n" : "database unreachable\n", "text/plain");
    });
    h.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(m_service.Metrics().Prometheus(), "text/plain; version=0.0.4");
    });
    h.set_logger([this](const httplib::Request& req, const httplib::Response& res) { Record(req, res); });
    StaticFiles::AllowCrossOrigin(h);
    if (!m_opt.webDir.empty()) {
        m_web = std::make_unique<StaticFiles>(m_opt.webDir);
        if (!m_web->Ok()) m_error = m_web->Error();
        // The page served from here uses this server as its backend.
        h.Get("/brambleway-page.json", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Cache-Control", "no-cache");
            res.set_content(R"({"Backend": "/"})", "application/json");
        });
    }
    if (!m_opt.contentDir.empty()) {
        char* real = ::realpath(m_opt.contentDir.c_str(), nullptr);
        struct stat st {};
        if (real && ::stat(real, &st) == 0 && S_ISDIR(st.st_mode)) m_contentRoot = real;
        else m_error = "cannot serve " + m_opt.contentDir;
        std::free(real);
    }
    if (m_web || !m_contentRoot.empty())
        h.Get("/.*", [this](const httplib::Request& req, httplib::Response& res) {
            if (m_web && m_web->Serve(req, res)) return;
            if (!m_contentRoot.empty()) ServeContent(req.path, res);
            else res.status = 404;
        });
    h.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (ConnectionDispatcher::RequestTimedOut()) {
            res.status = 408;
            res.set_header("Connection", "close");
            res.set_content(nlohmann::json{{"error", "RequestTimeout"}, {"errorMessage", "the request did not arrive in time"}}.dump(),
                            "application/json");
            return;
        }
        if (res.body.empty())
            res.set_content(nlohmann::json{{"error", "HttpError"}, {"errorMessage", std::to_string(res.status)}}.dump(),
                            "application/json");
    });
}

BackendHttpServer::~BackendHttpServer() { Stop(); }

std::string BackendHttpServer::ClientAddress(const httplib::Request& req) const {
    bool trusted = false;
    for (const std::string& p : m_opt.trustedProxies) trusted = trusted || p == req.remote_addr;
    size_t headers = req.get_header_value_count("X-Forwarded-For");
    if (!trusted || headers == 0) return req.remote_addr;
    // The proxy appends the address it saw: the last one named is the only one it vouches for.
    std::string list = req.get_header_value("X-Forwarded-For", headers - 1);
    std::string last = list.substr(list.rfind(',') == std::string::npos ? 0 : list.rfind(',') + 1);
    while (!last.empty() && (last.front() == ' ' || last.front() == '\t')) last.erase(last.begin());
    while (!last.empty() && (last.back() == ' ' || last.back() == '\t')) last.pop_back();
    unsigned char buf[sizeof(in6_addr)];
    if (inet_pton(AF_INET, last.c_str(), buf) == 1 || inet_pton(AF_INET6, last.c_str(), buf) == 1) return last;
    return req.remote_addr;
}

void BackendHttpServer::Record(const httplib::Request& req, const httplib::Response& res) {
    // Labels and log fields come from fixed names only: a client's path or text never reaches them.
    std::string op = "content";
    if (req.path.rfind("/v1/", 0) == 0) {
        op = req.path.substr(4);
        if (!BackendService::IsOperation(op)) op = "unknown";
    } else if (req.path == "/healthz" || req.path == "/health") {
        op = "healthz";
    } else if (req.path == "/metrics") {
        op = "metrics";
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - ConnectionDispatcher::RequestBegan()).count();
    m_service.Metrics().CountRequest(op, res.status, seconds);
    if (!m_opt.accessLog || op == "healthz" || op == "metrics") return;
    char line[256];
    int n = std::snprintf(line, sizeof line, "request op=%s status=%d ms=%.3f client=%s\n", op.c_str(), res.status,
                          seconds * 1000, ClientAddress(req).c_str());
    // One write per line, so lines of many workers never interleave.
    if (n > 0) [[maybe_unused]] ssize_t w = ::write(STDOUT_FILENO, line, size_t(std::min(n, int(sizeof line) - 1)));
}

namespace {

std::string ContentTypeOf(const std::string& path) {
    auto dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    if (ext == "xml") return "application/xml";
    if (ext == "json") return "application/json";
    if (ext == "txt") return "text/plain";
    return "application/octet-stream";
}

// A path of plain names: no empty, "." or ".." step, no backslash and no NUL.
bool IsPlainRelativePath(const std::string& rel) {
    if (rel.empty() || rel.find('\0') != std::string::npos || rel.find('\\') != std::string::npos) return false;
    size_t start = 0;
    for (;;) {
        size_t slash = rel.find('/', start);
        std::string step = rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (step.empty() || step == "." || step == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

}  // namespace

void BackendHttpServer::ServeContent(const std::string& path, httplib::Response& res) const {
    // Links are followed only as far as their target stays inside the folder; anything but a
    // regular file (a folder, a device, a pipe) is not served.
    res.status = 404;
    if (path.empty() || path[0] != '/' || !IsPlainRelativePath(path.substr(1))) return;
    char* real = ::realpath((m_contentRoot + path).c_str(), nullptr);
    if (!real) return;
    std::string file = real;
    std::free(real);
    if (file.compare(0, m_contentRoot.size() + 1, m_contentRoot + "/") != 0) return;
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;
    auto handle = std::shared_ptr<int>(new int(fd), [](int* f) {
        ::close(*f);
        delete f;
    });
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    res.status = 200;
    if (st.st_size == 0) {
        res.set_content("", ContentTypeOf(file));
        return;
    }
    // Streamed from the open file, so a large package never sits whole in memory.
    res.set_content_provider(size_t(st.st_size), ContentTypeOf(file),
                             [handle](size_t offset, size_t length, httplib::DataSink& sink) {
                                 char buf[16 * 1024];
                                 ssize_t n = ::pread(*handle, buf, std::min(length, sizeof buf), off_t(offset));
                                 return n > 0 && sink.write(buf, size_t(n));
                             });
}

bool BackendHttpServer::Bind() {
    if (!m_error.empty()) return false;
    if (m_opt.port == 0) m_port = m_http->bind_to_any_port(m_opt.host);
    else m_port = m_http->bind_to_port(m_opt.host, m_opt.port) ? m_opt.port : -1;
    if (m_port < 0) m_error = "cannot listen on " + m_opt.host + ":" + std::to_string(m_opt.port);
    else static_cast<ConnectionDispatcher&>(*m_http).WidenBacklog();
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
