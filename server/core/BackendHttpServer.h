#pragma once
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "backend/RateLimiter.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}

namespace bws {

class BackendService;
class StaticFiles;

// The backend's requests over HTTP: POST /v1/<operation> with a JSON body; the session ticket
// from Login travels in "Authorization: Bearer <ticket>". Optionally serves a content folder
// (GET under /): only regular files whose real path lies inside it. Request bodies are capped
// as sent (compressed or chunked bodies are refused); a request must arrive whole within its
// deadline, an address may hold only so many connections and make only so many requests a
// second, and a connection holds a worker only once its request has arrived whole. GET /healthz
// answers whether the database answers, GET /metrics the counters in the Prometheus format.
//   BackendHttpServer srv(service, opts); int port = srv.Start(); ... srv.Stop();
class BackendHttpServer {
public:
    struct Options {
        std::string host = "0.0.0.0";
        int port = 0;                    // 0 picks a free port
        int threads = 64;                // requests handled at once
        size_t maxBodyBytes = 16 * 1024;
        size_t maxRunBodyBytes = 320 * 1024;  // SubmitRun carries a run's replays
        int timeoutSeconds = 5;          // per read or write on a connection; also how long one may idle between requests
        int requestSeconds = 10;         // the headers and body of one request, together
        int maxConnectionsPerAddress = 16;  // open connections of one client address (0: no cap)
        std::string contentDir;          // served under / when set
        size_t maxQueued = 1024;         // whole requests waiting for a worker; more are answered 503
        // Peers whose X-Forwarded-For names the client (a load balancer): the client's address is
        // taken from there, and the peer itself has no connection cap.
        std::vector<std::string> trustedProxies;
        double ratePerAddress = 0, burstPerAddress = 0;  // requests per second of one client address (0: no limit)
        bool accessLog = false;          // one line per request on standard output
        std::string webDir;              // the built web page, served under / when set (StaticFiles)
    };

    BackendHttpServer(BackendService& service, Options options);
    ~BackendHttpServer();
    BackendHttpServer(const BackendHttpServer&) = delete;
    BackendHttpServer& operator=(const BackendHttpServer&) = delete;

    // Binds and starts serving on a thread of its own; the bound port, or -1.
    int Start();
    // Serves on the calling thread until Stop (from a signal-safe watcher or another thread).
    bool Run();
    void Stop();
    int Port() const { return m_port; }
    const std::string& Error() const { return m_error; }
    // The address a request came from: the peer, or the client a trusted proxy names.
    std::string ClientAddress(const httplib::Request& req) const;

private:
    bool Bind();
    void Record(const httplib::Request& req, const httplib::Response& res);  // metrics and the access log
    void ServeContent(const std::string& path, httplib::Response& res) const;
    BackendService& m_service;
    Options m_opt;
    std::unique_ptr<httplib::Server> m_http;
    std::thread m_thread;
    int m_port = -1;
    std::string m_error;
    std::string m_contentRoot;  // the content folder's real path
    RateLimiter m_addressLimit;
    std::unique_ptr<StaticFiles> m_web;
};

}  // namespace bws
