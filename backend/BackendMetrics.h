#pragma once
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace bws {

// The backend's counters in the Prometheus text format: requests by operation and status with
// their latency, and the run verification's queue and times (fed by whoever verifies runs).
// Labels come from fixed sets only (the caller passes known operation names), so no client text
// reaches the output. Safe from many threads.
//   metrics.CountRequest("Login", 200, 0.0012);  std::string text = metrics.Prometheus();
class BackendMetrics {
public:
    static constexpr std::array<double, 12> BUCKETS = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                       0.05,   0.1,   0.25,   0.5,   1,    2.5};

    void CountRequest(const std::string& operation, int status, double seconds);
    // Runs waiting for verification now, and one verification done with its result ("ok",
    // "refused", ...) and time.
    void SetVerifyQueue(long waiting) { m_verifyQueue.store(waiting); }
    void CountVerification(const std::string& result, double seconds);
    void CountRateLimited(const char* by);  // "player" or "address"

    std::string Prometheus() const;

private:
    struct Histogram {
        std::array<unsigned long long, BUCKETS.size()> le{};  // not cumulative; summed on output
        unsigned long long count = 0;
        double sum = 0;
        void Observe(double seconds);
    };
    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, int>, unsigned long long> m_requests;
    std::map<std::string, Histogram> m_latency;  // by operation
    std::map<std::string, unsigned long long> m_verifications, m_rateLimited;
    Histogram m_verifyTime;
    std::atomic<long> m_verifyQueue{0};
};

}  // namespace bws
