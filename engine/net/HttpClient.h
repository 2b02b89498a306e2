#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace eng {

struct HttpRequest {
    std::string method = "GET";            // GET or POST
    std::string url;                       // http:// or https:// only
    std::string body;                      // POST body
    std::vector<std::string> headers;      // "Name: value"
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 15000;           // the whole transfer, so an endless response ends too
    long stallSeconds = 10;                // fewer than 1 byte/s for this long ends the transfer
    int64_t maxBytes = 64 * 1024 * 1024;   // a larger response is cut off and fails
    std::string toFile;                    // when set, the body is written there instead of kept
    // Bytes received so far and the announced total (0 when unknown); called on the worker thread.
    std::function<void(int64_t received, int64_t total)> progress;
};

struct HttpResponse {
    int status = 0;         // HTTP status; 0 when no answer came
    std::string body;       // empty when written to a file
    std::string error;      // network failure text; empty when an answer came
    int64_t bytes = 0;
    bool Ok() const { return error.empty() && status >= 200 && status < 300; }
};

// An asynchronous HTTP client on libcurl: requests run on worker threads, one at a time per
// worker, in the order sent when there is one worker. `done` runs on a worker thread: callers
// hand the result to the main thread themselves (a queue drained in their frame update).
// Usage: HttpClient http(1); http.Send(req, [](HttpResponse r) { inbox.Post(std::move(r)); });
class HttpClient {
public:
    explicit HttpClient(int workers = 1);
    ~HttpClient();  // cancels what is running, drops what waits; `done` is not called for them
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void Send(HttpRequest request, std::function<void(HttpResponse)> done);
    void CancelAll();  // running transfers end with an error, waiting ones are dropped

    // A blocking request on the calling thread (tools, tests).
    static HttpResponse Perform(const HttpRequest& request, std::function<bool()> cancelled = {});

private:
    void Work();
    struct Job {
        uint64_t seq = 0;
        HttpRequest req;
        std::function<void(HttpResponse)> done;
    };
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Job> m_jobs;
    std::vector<std::thread> m_workers;
    uint64_t m_nextSeq = 1;
    std::atomic<uint64_t> m_cancelBelow{0};  // jobs numbered below this are cancelled
    bool m_stop = false;
    bool m_curlGlobal = false;  // holds libcurl's process state while this client lives
};

}  // namespace eng
