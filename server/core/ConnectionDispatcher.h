#pragma once
#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace bws {

// The HTTP library's server with connections handled our way: a poller gathers each request
// (headers, and a body up to the size limit) while it arrives, holding no worker, and hands the
// connection to a worker only once the request is whole; between requests a connection waits in
// the poller again. A request has a deadline for its headers and body together (besides the
// timeout of each read): one that is not whole by then is answered 408 and closed. An address may
// hold only so many connections at once: more are answered 503 and closed.
//   ConnectionDispatcher http(limits);  http.Post(...);  http.bind_to_port(...);  http.listen_after_bind();
class ConnectionDispatcher : public httplib::Server {
public:
    struct Limits {
        int threads = 64;
        int ioSeconds = 5;           // a read or write that waits this long fails; also the idle time of a kept-alive connection
        int requestSeconds = 10;     // headers and body of one request, from when it is taken up
        int maxPerAddress = 16;      // open connections of one client address; 0: no cap
        size_t maxBodyBytes = 16 * 1024;  // a larger body is not gathered: the library refuses it
        // Whole requests waiting for a worker; one more is answered 503 at once, so a client
        // learns the server is busy instead of waiting out its timeout. 0: no bound.
        size_t maxQueued = 1024;
        std::vector<std::string> uncapped;  // addresses without a connection cap (a load balancer's)
        std::function<void(int status)> refused;  // told of every answer the dispatcher gives itself
    };
    explicit ConnectionDispatcher(Limits limits);

    // After binding: room for many connections arriving at once (a balancer opening its pool, a
    // crowd of clients). The library listens with a backlog of 5: those beyond it wait for a SYN
    // retry, a second or more.
    void WidenBacklog();

    // For the handlers: the request on this thread is answered and then its connection closed
    // (its body was not read, so what follows cannot be taken for a request).
    static void CloseAfterAnswer();
    // For the error handler: whether the request on this thread ran out of its deadline.
    static bool RequestTimedOut();
    // For the handlers: when the first byte of the request on this thread arrived.
    static std::chrono::steady_clock::time_point RequestBegan();

    struct Conn;
    class Pool;

private:
    bool process_and_close_socket(socket_t sock) override;
    void Serve(std::shared_ptr<Conn> c);
    bool Admit(const std::string& address);
    void Release(const std::string& address);

    Limits m_limits;
    std::mutex m_mutex;
    std::unordered_map<std::string, int> m_perAddress;
    Pool* m_pool = nullptr;  // the task queue of the running listen loop, made by new_task_queue
};

}  // namespace bws
