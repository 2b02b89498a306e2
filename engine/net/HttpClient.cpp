/*
 * Runs HTTP requests on libcurl, either blocking in Perform or queued for worker threads. Send
 * numbers each job and queues it; Work takes jobs from the front, runs Perform outside the lock
 * and hands the response to the job's callback. Cancelling goes by number: raising m_cancelBelow
 * marks the jobs numbered below it, and running transfers notice through OnProgress. The mutex
 * guards the queue, the numbering and the stop flag, while m_cancelBelow is atomic so that a
 * transfer can poll it without locking.
 */
#include "engine/net/HttpClient.h"

#include <cstdio>
#include <filesystem>
#include <string_view>

#include <curl/curl.h>

namespace eng {

namespace {

// libcurl's (and its TLS library's) process state, counted by libcurl itself: held by every
// client for its whole life and by every blocking request for its own, so the last one out
// cleans it up and nothing is set up from a worker thread while no client holds it.
struct CurlGlobal {
    bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    CurlGlobal() = default;
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;
    ~CurlGlobal() {
        if (ok) curl_global_cleanup();
    }
};

// What the libcurl callbacks need of one Perform call. It points into that call's arguments and
// locals, so it is valid only while the call runs.
struct Transfer {
    const HttpRequest* req;
    const std::function<bool()>* cancelled;
    HttpResponse* res;
    FILE* file = nullptr;
    bool tooLarge = false;
    bool writeFailed = false;
};

// Checks the limit before storing anything: with maxBytes 100 and 90 received, a chunk of 20 is
// dropped whole. Returning less than len makes libcurl abort, and the flags let Perform tell the
// cause.
size_t OnData(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t len = size * n;
    if (t->res->bytes + int64_t(len) > t->req->maxBytes) {
        t->tooLarge = true;
        return 0;  // ends the transfer
    }
    t->res->bytes += int64_t(len);
    if (t->file) {
        if (std::fwrite(data, 1, len, t->file) != len) {
            t->writeFailed = true;
            return 0;
        }
    } else {
        t->res->body.append(data, len);
    }
    return len;
}

int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    // A nonzero return aborts the transfer. The function may be empty, as it is by default, so it
    // is tested before the call.
    if (*t->cancelled && (*t->cancelled)()) return 1;
    if (t->req->progress && now > 0) t->req->progress(int64_t(now), int64_t(total));
    return 0;
}

}  // namespace

HttpResponse HttpClient::Perform(const HttpRequest& req, std::function<bool()> cancelled) {
    CurlGlobal global;
    HttpResponse res;
    if (req.url.rfind("http://", 0) != 0 && req.url.rfind("https://", 0) != 0) {
        res.error = "only http and https addresses are fetched";
        return res;
    }
    for (auto& h : req.headers)
        if (h.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
            // A line break would end the header and start others of the sender's choosing.
            res.error = "a request header holds a line break";
            return res;
        }
    CURL* c = curl_easy_init();
    if (!c) {
        res.error = "curl cannot start";
        return res;
    }
    Transfer t{&req, &cancelled, &res};
    if (!req.toFile.empty()) {
        t.file = std::fopen(req.toFile.c_str(), "wb");
        if (!t.file) {
            curl_easy_cleanup(c);
            res.error = "cannot write " + req.toFile;
            return res;
        }
    }
    curl_slist* headers = nullptr;
    for (auto& h : req.headers) headers = curl_slist_append(headers, h.c_str());
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is returned as the answer, so a 302 has no error but is not Ok().
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for timeouts, which does not suit a process with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, req.connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, req.totalTimeoutMs);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, req.stallSeconds);
    // Applies to the length the server announces; OnData bounds a response that announces none.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(req.maxBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    if (req.method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // libcurl does not copy this body, so req must stay alive until the transfer ends. The
        // explicit size lets it contain zero bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(req.body.size()));
    }
    CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    res.status = int(status);
    if (t.tooLarge) res.error = "the response is larger than " + std::to_string(req.maxBytes) + " bytes";
    else if (t.writeFailed) res.error = "cannot write " + req.toFile;
    else if (rc != CURLE_OK) res.error = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    // fclose flushes the buffered data, so a full disk may show only here. An earlier error is
    // kept, being nearer the cause.
    if (t.file && std::fclose(t.file) != 0 && res.error.empty()) res.error = "cannot write " + req.toFile;
    // With an error set, the status survives only if the transfer completed or OnData cut it for
    // size; a timeout after a 200 header reports 0.
    if (!res.error.empty()) res.status = rc == CURLE_OK || t.tooLarge ? res.status : 0;
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    return res;
}

HttpClient::HttpClient(int workers) {
    m_curlGlobal = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;  // on this thread, before any worker runs
    for (int i = 0; i < std::max(1, workers); ++i) m_workers.emplace_back([this] { Work(); });
}

// UINT64_MAX is above every job number, so running transfers count as cancelled, and the joins
// wait for them to end. This must not run inside a `done` callback, where a worker would join
// itself.
HttpClient::~HttpClient() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_jobs.clear();
        m_cancelBelow = UINT64_MAX;
    }
    m_cv.notify_all();
    for (auto& w : m_workers) w.join();
    if (m_curlGlobal) curl_global_cleanup();  // after the workers: their transfers' TLS state is gone with them
}

void HttpClient::Send(HttpRequest request, std::function<void(HttpResponse)> done) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back({m_nextSeq++, std::move(request), std::move(done)});
    }
    m_cv.notify_one();
}

void HttpClient::CancelAll() {
    // Declared outside the lock so that the dropped jobs and whatever their callbacks captured are
    // destroyed after the mutex is released.
    std::deque<Job> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_jobs);
        // With jobs 1 to 3 sent, m_nextSeq is 4: those three are cancelled, while the next Send
        // gets 4 and runs.
        m_cancelBelow = m_nextSeq;  // running transfers see it at their next progress call
    }
}

void HttpClient::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [&] { return m_stop || !m_jobs.empty(); });
            if (m_stop) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        uint64_t seq = job.seq;
        HttpResponse r = Perform(job.req, [this, seq] { return seq < m_cancelBelow.load(); });
        {
            std::lock_guard lock(m_mutex);
            if (m_stop) return;
        }
        // Also discards a response that was complete before CancelAll came, so its `done` is not
        // called.
        if (seq < m_cancelBelow.load()) continue;
        if (job.done) job.done(std::move(r));
    }
}

}  // namespace eng
