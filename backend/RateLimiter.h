#pragma once
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace bws {

// A token bucket per key (a player, an address): `perSecond` requests on average, up to `burst`
// at once. Keys idle long enough to have a full bucket are forgotten, so memory follows the keys
// seen lately. Each process keeps its own buckets: behind a balancer of N processes a key may get
// up to N times the rate, unless the balancer keeps a key on one process. Safe from many threads.
//   RateLimiter l; l.Set(10, 30); if (!l.Allow(player)) -> 429
class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;
    void Set(double perSecond, double burst);
    bool Enabled() const { return m_rate > 0; }
    // Whether a request of `key` may go now (always when no rate is set).
    bool Allow(const std::string& key, Clock::time_point now = Clock::now());

private:
    struct Bucket {
        double tokens;
        Clock::time_point at;
    };
    double m_rate = 0, m_burst = 0;
    std::mutex m_mutex;
    std::unordered_map<std::string, Bucket> m_buckets;
    Clock::time_point m_lastSweep{};
};

}  // namespace bws
