/*
 * Counts requests, refusals by rate limit and run verifications, and prints them in the Prometheus
 * text format. The Count methods and Prometheus share one mutex, so one printed text shows a
 * consistent set of counts; the length of the verify queue is an atomic outside that lock. An
 * observation lands in a single bucket, and the running totals the format expects are summed only
 * while printing. Labels are written unescaped, so callers must pass names without quotes,
 * backslashes or line breaks.
 */
#include "backend/BackendMetrics.h"

#include <cstdio>

namespace bws {

namespace {

// Nine significant digits without trailing zeros, so a bucket bound prints as "0.0005" or "1";
// even the longest such number fits 32 characters.
std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

}  // namespace

// Bounds are inclusive and the first that fits takes the value: 0.003 goes to le[3] (0.005). Above
// 2.5 no bucket counts it, and it shows only in count, sum and the +Inf line.
void BackendMetrics::Histogram::Observe(double seconds) {
    for (size_t i = 0; i < BUCKETS.size(); ++i)
        if (seconds <= BUCKETS[i]) {
            ++le[i];
            break;
        }
    ++count;
    sum += seconds;
}

void BackendMetrics::CountRequest(const std::string& operation, int status, double seconds) {
    std::lock_guard lock(m_mutex);
    ++m_requests[{operation, status}];
    m_latency[operation].Observe(seconds);
}

void BackendMetrics::CountVerification(const std::string& result, double seconds) {
    std::lock_guard lock(m_mutex);
    ++m_verifications[result];
    m_verifyTime.Observe(seconds);
}

void BackendMetrics::CountRateLimited(const char* by) {
    std::lock_guard lock(m_mutex);
    ++m_rateLimited[by];
}

std::string BackendMetrics::Prometheus() const {
    std::lock_guard lock(m_mutex);
    std::string out;
    auto histogram = [&](const std::string& name, const std::string& labels, const Histogram& h) {
        std::string sep = labels.empty() ? "" : ",";
        // Turns single buckets into running totals: le values 1, 0, 2 print as 1, 1, 3.
        unsigned long long below = 0;
        for (size_t i = 0; i < BUCKETS.size(); ++i) {
            below += h.le[i];
            out += name + "_bucket{" + labels + sep + "le=\"" + Number(BUCKETS[i]) + "\"} " + std::to_string(below) + "\n";
        }
        out += name + "_bucket{" + labels + sep + "le=\"+Inf\"} " + std::to_string(h.count) + "\n";
        std::string braces = labels.empty() ? "" : "{" + labels + "}";
        out += name + "_sum" + braces + " " + Number(h.sum) + "\n";
        out += name + "_count" + braces + " " + std::to_string(h.count) + "\n";
    };
    out += "# HELP bw_requests_total Requests answered, by operation and status.\n# TYPE bw_requests_total counter\n";
    for (auto& [key, n] : m_requests)
        out += "bw_requests_total{operation=\"" + key.first + "\",status=\"" + std::to_string(key.second) + "\"} " +
               std::to_string(n) + "\n";
    out += "# HELP bw_request_seconds Time from a request's arrival to its answer, by operation.\n"
           "# TYPE bw_request_seconds histogram\n";
    for (auto& [op, h] : m_latency) histogram("bw_request_seconds", "operation=\"" + op + "\"", h);
    out += "# HELP bw_rate_limited_total Requests refused with 429, by what was limited.\n"
           "# TYPE bw_rate_limited_total counter\n";
    for (auto& [by, n] : m_rateLimited) out += "bw_rate_limited_total{by=\"" + by + "\"} " + std::to_string(n) + "\n";
    out += "# HELP bw_verify_queue Runs waiting for verification.\n# TYPE bw_verify_queue gauge\n";
    out += "bw_verify_queue " + std::to_string(m_verifyQueue.load()) + "\n";
    out += "# HELP bw_verifications_total Runs verified, by result.\n# TYPE bw_verifications_total counter\n";
    for (auto& [r, n] : m_verifications) out += "bw_verifications_total{result=\"" + r + "\"} " + std::to_string(n) + "\n";
    out += "# HELP bw_verify_seconds Time one run's verification took.\n# TYPE bw_verify_seconds histogram\n";
    histogram("bw_verify_seconds", "", m_verifyTime);
    return out;
}

}  // namespace bws
