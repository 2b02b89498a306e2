#include "server/core/ConnectionDispatcher.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <string_view>
#include <thread>
#include <vector>

namespace bws {

using Clock = std::chrono::steady_clock;

// One client connection across its requests. What was read of it and not yet taken by the
// library stays with it, also while it waits in the poller. Closed, and its address's count
// released, when the last reference goes.
struct ConnectionDispatcher::Conn {
    ConnectionDispatcher* owner = nullptr;
    int fd = -1;
    bool admitted = false;
    std::string ip, localIp;
    int port = 0, localPort = 0;
    std::string in;  // read ahead, from pos on
    size_t pos = 0;
    bool eof = false;
    size_t served = 0;
    Clock::time_point since;  // when it began to idle, or when the request now arriving began
    Clock::time_point lastByte;
    // The request being read by a worker.
    Clock::time_point deadline;
    bool timedOut = false;
    bool closeAfter = false;

    ~Conn() {
        if (fd >= 0) ::close(fd);
        if (admitted) owner->Release(ip);
    }
    bool Buffered() const { return pos < in.size(); }
    std::string_view Pending() const { return std::string_view(in).substr(pos); }
};

namespace {

thread_local ConnectionDispatcher::Conn* t_conn = nullptr;
thread_local ConnectionDispatcher::Pool* t_pool = nullptr;
thread_local bool t_inPool = false;     // a worker or the poller
thread_local bool t_accepting = false;  // the listen loop handing over a new connection

// The library's view of a connection: reads wait at most ioMs each and never past the request's
// deadline; writes wait at most ioMs each. The socket is non-blocking, so nothing waits elsewhere.
class ConnStream final : public httplib::Stream {
public:
    ConnStream(ConnectionDispatcher::Conn& c, int ioMs) : m_c(c), m_ioMs(ioMs) {}

    bool is_readable() const override { return m_c.Buffered() || Wait(POLLIN, true); }
    bool is_writable() const override { return Wait(POLLOUT, false); }

    ssize_t read(char* ptr, size_t size) override {
        if (!m_c.Buffered()) {
            m_c.in.clear();
            m_c.pos = 0;
            if (m_c.eof) return 0;
            for (;;) {
                if (!Wait(POLLIN, true)) return -1;
                ssize_t n = ::recv(m_c.fd, ptr, size, 0);
                if (n >= 0) return n;
                if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
            }
        }
        size_t k = std::min(size, m_c.in.size() - m_c.pos);
        std::memcpy(ptr, m_c.in.data() + m_c.pos, k);
        m_c.pos += k;
        return ssize_t(k);
    }

    ssize_t write(const char* ptr, size_t size) override {
        for (;;) {
            if (!Wait(POLLOUT, false)) return -1;
            ssize_t n = ::send(m_c.fd, ptr, size, MSG_NOSIGNAL);
            if (n >= 0) return n;
            if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = m_c.ip;
        port = m_c.port;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = m_c.localIp;
        port = m_c.localPort;
    }
    socket_t socket() const override { return m_c.fd; }

private:
    bool Wait(short events, bool reading) const {
        for (;;) {
            int ms = m_ioMs;
            bool toDeadline = false;
            if (reading) {
                auto left = std::chrono::ceil<std::chrono::milliseconds>(m_c.deadline - Clock::now()).count();
                if (left <= 0) {
                    m_c.timedOut = true;
                    return false;
                }
                toDeadline = left <= ms;
                ms = int(std::min<long long>(ms, left));
            }
            pollfd p{m_c.fd, events, 0};
            int r = ::poll(&p, 1, ms);
            if (r > 0) return true;  // also a hang-up or an error: the read or write tells
            if (r < 0 && errno == EINTR) continue;
            if (r == 0 && toDeadline) m_c.timedOut = true;
            return false;
        }
    }

    ConnectionDispatcher::Conn& m_c;
    int m_ioMs;
};

void AddressOf(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) : ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    if (rc != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (a.ss_family == AF_INET6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

constexpr size_t HEAD_LIMIT = 16 * 1024;  // request line and headers gathered at most

// Reads what has arrived, without waiting, up to what one request may hold.
void Fill(ConnectionDispatcher::Conn& c, size_t limit) {
    if (c.pos > 0 && c.pos == c.in.size()) {
        c.in.clear();
        c.pos = 0;
    }
    char buf[16 * 1024];
    while (!c.eof && c.in.size() - c.pos < limit) {
        ssize_t n = ::recv(c.fd, buf, std::min(sizeof buf, limit - (c.in.size() - c.pos)), 0);
        if (n > 0) {
            c.lastByte = Clock::now();
            if (!c.Buffered()) c.since = c.lastByte;  // the first bytes of a request
            c.in.append(buf, size_t(n));
        } else if (n == 0) {
            c.eof = true;
        } else if (errno == EINTR) {
            continue;
        } else {
            if (errno != EAGAIN && errno != EWOULDBLOCK) c.eof = true;
            break;
        }
    }
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Whether a worker can take the connection: a whole request has arrived (headers and the body
// its Content-Length states), or the library will refuse what came without reading further (a
// body framed otherwise or too large, headers too long, a client waiting for 100 Continue), or
// the peer is gone.
bool ReadyForWorker(const ConnectionDispatcher::Conn& c, size_t maxBody) {
    std::string_view v = c.Pending();
    if (c.eof || v.size() >= HEAD_LIMIT + maxBody) return true;  // all there is, or all that is gathered
    size_t end = v.find("\r\n\r\n");
    if (end == std::string_view::npos) return v.size() >= HEAD_LIMIT;
    std::string_view head = v.substr(0, end + 2);
    size_t body = 0;
    for (size_t at = head.find("\r\n") + 2; at < head.size();) {
        size_t eol = head.find("\r\n", at);
        std::string_view line = head.substr(at, eol - at);
        at = eol + 2;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) return true;
        std::string_view name = line.substr(0, colon), value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        if (SameName(name, "Transfer-Encoding") || SameName(name, "Expect")) return true;
        if (SameName(name, "Content-Length")) {
            if (value.empty() || value.size() > 12) return true;
            body = 0;
            for (char ch : value) {
                if (ch < '0' || ch > '9') return true;
                body = body * 10 + size_t(ch - '0');
            }
            if (body > maxBody) return true;
        }
    }
    return v.size() >= end + 4 + body;
}

}  // namespace

// Workers for the connections that have something to do, and one poller thread for those that
// wait between requests. The library's listen loop makes it, hands it every accepted socket and
// shuts it down when it stops.
class ConnectionDispatcher::Pool final : public httplib::TaskQueue {
public:
    Pool(size_t threads, const Limits& limits)
        : m_maxQueued(limits.maxQueued), m_refused(limits.refused), m_idle(std::chrono::seconds(limits.ioSeconds)), m_request(std::chrono::seconds(limits.requestSeconds)),
          m_gather(HEAD_LIMIT + limits.maxBodyBytes), m_maxBody(limits.maxBodyBytes) {
        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = m_wake;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &ev);
        for (size_t i = 0; i < threads; ++i) m_workers.emplace_back([this] { Work(); });
        m_poller = std::thread([this] { Poll(); });
    }
    ~Pool() override {
        shutdown();
        ::close(m_epoll);
        ::close(m_wake);
    }

    void enqueue(std::function<void()> fn) override {
        if (!t_inPool) {
            // A new connection from the listen loop goes to the poller at once, never into the
            // queue: only whole requests queue for a worker, so only they meet its bound.
            t_pool = this;
            t_accepting = true;
            fn();
            t_accepting = false;
            t_pool = nullptr;
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(fn));
        }
        m_cv.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) return;
            m_stopping = true;
        }
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(m_wake, &one, sizeof one);
        m_poller.join();
        std::unordered_map<int, std::shared_ptr<Conn>> parked;
        {
            std::lock_guard lock(m_mutex);
            parked.swap(m_parked);
        }
        parked.clear();  // closes them
        m_cv.notify_all();
        for (auto& t : m_workers) t.join();  // they finish the jobs already queued
    }

    bool Stopping() {
        std::lock_guard lock(m_mutex);
        return m_stopping;
    }

    // A connection between requests, or with a request not yet whole: waits in the poller until
    // more arrives, or is closed once it idles or its request takes too long.
    void Park(std::shared_ptr<Conn> c) {
        std::lock_guard lock(m_mutex);
        if (m_stopping) return;  // dropped, so closed
        if (!c->Buffered()) c->since = Clock::now();
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
        ev.data.fd = c->fd;
        if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, c->fd, &ev) != 0) return;
        m_parked[c->fd] = std::move(c);
    }

    std::function<void(std::shared_ptr<Conn>)> serve;

private:
    void Work() {
        t_pool = this;
        t_inPool = true;
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_cv.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
                if (m_jobs.empty()) return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    void Poll() {
        t_inPool = true;
        std::array<epoll_event, 64> events;
        for (;;) {
            int n = ::epoll_wait(m_epoll, events.data(), int(events.size()), 250);
            std::vector<std::shared_ptr<Conn>> ready, late, idle, busy;
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping) return;
                for (int i = 0; i < n; ++i) {
                    auto it = m_parked.find(events[size_t(i)].data.fd);
                    if (it == m_parked.end()) continue;  // the wake-up
                    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, it->first, nullptr);
                    ready.push_back(std::move(it->second));
                    m_parked.erase(it);
                }
                auto now = Clock::now();
                for (auto it = m_parked.begin(); it != m_parked.end();) {
                    bool partial = it->second->Buffered();
                    if (partial ? !Late(*it->second, now) : now - it->second->since < m_idle) {
                        ++it;
                        continue;
                    }
                    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, it->first, nullptr);
                    (partial ? late : idle).push_back(std::move(it->second));
                    it = m_parked.erase(it);
                }
            }
            for (auto& c : ready) {
                Fill(*c, m_gather);
                if (c->eof && !c->Buffered()) continue;  // closed by the peer between requests
                if (ReadyForWorker(*c, m_maxBody)) {
                    if (Full()) busy.push_back(std::move(c));
                    else enqueue([this, c] { serve(c); });
                }
                else if (Late(*c, Clock::now())) late.push_back(std::move(c));  // a trickle is checked as it comes
                else Park(std::move(c));
            }
            for (auto& c : late) {
                static const std::string body = R"({"error":"RequestTimeout","errorMessage":"the request did not arrive in time"})";
                static const std::string answer = "HTTP/1.1 408 Request Timeout\r\nContent-Type: application/json\r\nContent-Length: " +
                                                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
                [[maybe_unused]] ssize_t sent = ::send(c->fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
            for (auto& c : busy) {
                static const std::string body = R"({"error":"ServerBusy","errorMessage":"the server is busy, try again shortly"})";
                static const std::string answer = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: " +
                                                  std::to_string(body.size()) + "\r\nConnection: close\r\nRetry-After: 1\r\n\r\n" + body;
                [[maybe_unused]] ssize_t sent = ::send(c->fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
            if (m_refused) {
                for (size_t i = 0; i < late.size(); ++i) m_refused(408);
                for (size_t i = 0; i < busy.size(); ++i) m_refused(503);
            }
            // late, idle and busy ones close here, outside the lock
        }
    }

    bool Full() {
        std::lock_guard lock(m_mutex);
        return m_maxQueued > 0 && m_jobs.size() >= m_maxQueued;
    }

    // A request still arriving is cut off at its deadline, or when it stalls as long as a read may wait.
    bool Late(const Conn& c, Clock::time_point now) const { return now - c.since >= m_request || now - c.lastByte >= m_idle; }

public:
    size_t Gather() const { return m_gather; }
    size_t MaxBody() const { return m_maxBody; }

private:
    size_t m_maxQueued;
    std::function<void(int)> m_refused;
    Clock::duration m_idle, m_request;
    size_t m_gather, m_maxBody;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::unordered_map<int, std::shared_ptr<Conn>> m_parked;  // by socket
    std::vector<std::thread> m_workers;
    std::thread m_poller;
    int m_epoll = -1, m_wake = -1;
};

ConnectionDispatcher::ConnectionDispatcher(Limits limits) : m_limits(limits) {
    m_limits.threads = std::max(1, m_limits.threads);
    m_limits.ioSeconds = std::max(1, m_limits.ioSeconds);
    m_limits.requestSeconds = std::max(1, m_limits.requestSeconds);
    new_task_queue = [this] {
        auto* pool = new Pool(size_t(m_limits.threads), m_limits);
        pool->serve = [this](std::shared_ptr<Conn> c) { Serve(std::move(c)); };
        return pool;
    };
}

void ConnectionDispatcher::WidenBacklog() {
    if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
}

void ConnectionDispatcher::CloseAfterAnswer() {
    if (t_conn) t_conn->closeAfter = true;
}

bool ConnectionDispatcher::RequestTimedOut() { return t_conn && t_conn->timedOut; }

Clock::time_point ConnectionDispatcher::RequestBegan() { return t_conn ? t_conn->since : Clock::now(); }

bool ConnectionDispatcher::Admit(const std::string& address) {
    std::lock_guard lock(m_mutex);
    for (const std::string& u : m_limits.uncapped)
        if (u == address) return true;
    int& n = m_perAddress[address];
    if (m_limits.maxPerAddress > 0 && n >= m_limits.maxPerAddress) {
        if (n == 0) m_perAddress.erase(address);
        return false;
    }
    ++n;
    return true;
}

void ConnectionDispatcher::Release(const std::string& address) {
    std::lock_guard lock(m_mutex);
    auto it = m_perAddress.find(address);
    if (it != m_perAddress.end() && --it->second <= 0) m_perAddress.erase(it);
}

bool ConnectionDispatcher::process_and_close_socket(socket_t sock) {
    auto c = std::make_shared<Conn>();
    c->owner = this;
    c->fd = sock;
    ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
    int yes = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);  // small answers go out at once
    AddressOf(sock, true, c->ip, c->port);
    AddressOf(sock, false, c->localIp, c->localPort);
    if (!Admit(c->ip)) {
        static const std::string body = R"({"error":"TooManyConnections","errorMessage":"too many connections from one address"})";
        static const std::string answer = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: " +
                                          std::to_string(body.size()) + "\r\nConnection: close\r\nRetry-After: 1\r\n\r\n" + body;
        [[maybe_unused]] ssize_t n = ::send(sock, answer.data(), answer.size(), MSG_NOSIGNAL);
        if (m_limits.refused) m_limits.refused(503);
        return true;  // closed with c
    }
    c->admitted = true;
    Serve(std::move(c));
    return true;
}

void ConnectionDispatcher::Serve(std::shared_ptr<Conn> c) {
    Pool* pool = t_pool;
    if (t_accepting) {
        // Whatever has arrived already makes the poller hand it on at once.
        pool->Park(std::move(c));
        return;
    }
    for (;;) {
        bool stopping = !pool || pool->Stopping();
        if (pool) Fill(*c, pool->Gather());
        if (c->eof && !c->Buffered()) return;
        if (!pool || !ReadyForWorker(*c, pool->MaxBody())) {
            if (!stopping) pool->Park(std::move(c));
            return;
        }
        c->deadline = c->since + std::chrono::seconds(m_limits.requestSeconds);
        c->timedOut = c->closeAfter = false;
        ConnStream strm(*c, m_limits.ioSeconds * 1000);
        bool last = stopping || c->served + 1 >= keep_alive_max_count_;
        bool closed = false;
        t_conn = c.get();
        bool ok = process_request(strm, last, closed, nullptr);
        t_conn = nullptr;
        ++c->served;
        if (!ok || closed || last || c->closeAfter || c->timedOut) return;
        if (c->Buffered()) c->since = c->lastByte = Clock::now();  // the next request, already begun
    }
}

}  // namespace bws
