// The browser's HttpClient: requests go through the page's fetch (emscripten_fetch), which the
// browser runs beside the frame; `done` is called on the main thread between frames. Built instead
// of HttpClient.cpp for the browser.
#include <emscripten/fetch.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "engine/net/HttpClient.h"

namespace eng {

namespace {

struct Pending {
    HttpClient* owner = nullptr;  // null once cancelled: the answer is dropped
    HttpRequest req;
    std::function<void(HttpResponse)> done;
    std::vector<std::string> headerText;  // name, value, name, value ...
    std::vector<const char*> headerPtrs;
    emscripten_fetch_t* fetch = nullptr;
    bool tooLarge = false;
    bool closing = false;  // our own close: its abort report is no answer
};

// The transfers of each client still on their way.
std::unordered_map<const HttpClient*, std::vector<Pending*>>& InFlight() {
    static std::unordered_map<const HttpClient*, std::vector<Pending*>> m;
    return m;
}

void Forget(Pending* p) {
    if (!p->owner) return;
    auto it = InFlight().find(p->owner);
    if (it == InFlight().end()) return;
    auto& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), p), v.end());
    if (v.empty()) InFlight().erase(it);
}

// Ends a transfer with its answer (or with none when it was cancelled) and frees it.
void Finish(emscripten_fetch_t* f, bool success) {
    auto* p = static_cast<Pending*>(f->userData);
    if (p->closing) return;  // emscripten_fetch_close below reports the abort through here
    HttpResponse res;
    res.status = f->status;
    const uint64_t n = f->numBytes;
    res.bytes = int64_t(n);
    if (p->tooLarge || int64_t(n) > p->req.maxBytes) {
        res.error = "the response is larger than " + std::to_string(p->req.maxBytes) + " bytes";
    } else if (!success && f->status == 0) {
        res.error = f->statusText[0] ? f->statusText : "the request failed";
    } else if (f->data && n > 0) {
        if (!p->req.toFile.empty()) {
            FILE* out = std::fopen(p->req.toFile.c_str(), "wb");
            const bool ok = out && std::fwrite(f->data, 1, size_t(n), out) == size_t(n);
            if (out && std::fclose(out) != 0) res.error = "cannot write " + p->req.toFile;
            if (!ok) res.error = "cannot write " + p->req.toFile;
        } else {
            res.body.assign(f->data, size_t(n));
        }
    } else if (!p->req.toFile.empty()) {
        FILE* out = std::fopen(p->req.toFile.c_str(), "wb");
        if (!out || std::fclose(out) != 0) res.error = "cannot write " + p->req.toFile;
    }
    const bool wanted = p->owner != nullptr;
    Forget(p);
    p->closing = true;
    emscripten_fetch_close(f);
    std::function<void(HttpResponse)> done = std::move(p->done);
    delete p;
    if (wanted && done) done(std::move(res));
}

void OnSuccess(emscripten_fetch_t* f) { Finish(f, true); }
void OnError(emscripten_fetch_t* f) { Finish(f, false); }

void OnProgress(emscripten_fetch_t* f) {
    auto* p = static_cast<Pending*>(f->userData);
    const int64_t now = int64_t(f->dataOffset + f->numBytes), total = int64_t(f->totalBytes);
    if (now > p->req.maxBytes || total > p->req.maxBytes) {
        // The answer is larger than asked for: stop it here rather than hold it in memory.
        p->tooLarge = true;
        Finish(f, false);
        return;
    }
    if (p->owner && p->req.progress && now > 0) p->req.progress(now, total);
}

}  // namespace

HttpResponse HttpClient::Perform(const HttpRequest&, std::function<bool()>) {
    HttpResponse res;
    res.error = "a blocking request cannot run in the browser";
    return res;
}

HttpClient::HttpClient(int) {}

HttpClient::~HttpClient() { CancelAll(); }

void HttpClient::Send(HttpRequest request, std::function<void(HttpResponse)> done) {
    auto fail = [&done](std::string why) {
        HttpResponse res;
        res.error = std::move(why);
        if (done) done(std::move(res));
    };
    if (request.url.rfind("http://", 0) != 0 && request.url.rfind("https://", 0) != 0)
        return fail("only http and https addresses are fetched");
    if (request.method != "GET" && request.method != "POST") return fail("only GET and POST are sent");
    auto p = std::make_unique<Pending>();
    for (const std::string& h : request.headers) {
        if (h.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            return fail("a request header holds a line break");
        const size_t colon = h.find(':');
        if (colon == std::string::npos || colon == 0) return fail("a request header has no name");
        const size_t v = h.find_first_not_of(' ', colon + 1);
        p->headerText.push_back(h.substr(0, colon));
        p->headerText.push_back(v == std::string::npos ? std::string() : h.substr(v));
    }
    for (const std::string& t : p->headerText) p->headerPtrs.push_back(t.c_str());
    p->headerPtrs.push_back(nullptr);
    p->owner = this;
    p->req = std::move(request);
    p->done = std::move(done);

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, p->req.method.c_str());
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_REPLACE;
    attr.timeoutMSecs = (unsigned long)std::max(0L, p->req.totalTimeoutMs);
    attr.requestHeaders = p->headerPtrs.data();
    if (p->req.method == "POST") {
        attr.requestData = p->req.body.data();
        attr.requestDataSize = p->req.body.size();
    }
    attr.onsuccess = OnSuccess;
    attr.onerror = OnError;
    attr.onprogress = OnProgress;
    Pending* raw = p.release();
    attr.userData = raw;
    InFlight()[this].push_back(raw);
    raw->fetch = emscripten_fetch(&attr, raw->req.url.c_str());
}

void HttpClient::CancelAll() {
    auto it = InFlight().find(this);
    if (it == InFlight().end()) return;
    std::vector<Pending*> running = std::move(it->second);
    InFlight().erase(it);
    for (Pending* p : running) {
        p->owner = nullptr;  // its answer, when it comes, is dropped
        p->done = nullptr;
        p->req.progress = nullptr;
    }
}

void HttpClient::Work() {}

}  // namespace eng
