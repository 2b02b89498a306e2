/*
 * Allow tops up a key's bucket for the time since its last request, then takes one token or
 * refuses. Set changes the limits and drops the buckets, so keys start full again.
 */
#include "backend/RateLimiter.h"

#include <algorithm>

namespace bws {

void RateLimiter::Set(double perSecond, double burst) {
    std::lock_guard lock(m_mutex);
    m_rate = std::max(0.0, perSecond);
    m_burst = std::max(1.0, burst);
    m_buckets.clear();
}

bool RateLimiter::Allow(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    if (m_rate <= 0) return true;
    const double refill = m_burst / m_rate;  // seconds until an empty bucket is full again
    // A bucket idle for refill seconds is full, just like a fresh one, so dropping it changes no
    // answer: 3 seconds at rate 10 and burst 30.
    if (m_buckets.size() > 4096 && std::chrono::duration<double>(now - m_lastSweep).count() > refill) {
        m_lastSweep = now;
        for (auto it = m_buckets.begin(); it != m_buckets.end();)
            it = std::chrono::duration<double>(now - it->second.at).count() >= refill ? m_buckets.erase(it) : std::next(it);
    }
    auto [it, fresh] = m_buckets.try_emplace(key, Bucket{m_burst, now});
    Bucket& b = it->second;
    if (!fresh) {
        b.tokens = std::min(m_burst, b.tokens + std::chrono::duration<double>(now - b.at).count() * m_rate);
        b.at = now;
    }
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

}  // namespace bws
