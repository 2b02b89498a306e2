#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "backend/GameRules.h"

namespace bws {

// Runs verifications on a few threads of their own, so that a burst of run submissions takes
// at most `workers` cores and the other requests stay fast. At most `queueCap` wait; a
// submission beyond that is not taken (the caller answers 503 with Retry-After).
//   VerifierPool pool(2, 16);  auto v = pool.Run([&] { return rules.VerifyRun(text); });
class VerifierPool {
public:
    VerifierPool(int workers, int queueCap);
    ~VerifierPool();
    VerifierPool(const VerifierPool&) = delete;
    VerifierPool& operator=(const VerifierPool&) = delete;

    // Runs fn on a worker and waits for it; none when the queue is full. Without threads, runs it here.
    std::optional<RunVerdict> Run(std::function<RunVerdict()> fn);

    int Workers() const { return int(m_threads.size()); }
    int QueueCap() const { return m_cap; }
    int Waiting() const;                // submissions waiting for a worker now
    long long Completed() const { return m_completed.load(); }
    long long Refused() const { return m_refused.load(); }
    double BusySeconds() const { return double(m_busyMicros.load()) / 1e6; }  // worker time spent verifying

private:
    struct Job;
    void Work();
    RunVerdict Play(const std::function<RunVerdict()>& fn);  // timed and counted
    int m_cap;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Job*> m_jobs;
    int m_inSystem = 0;  // waiting or being verified
    bool m_stop = false;
    std::vector<std::thread> m_threads;
    std::atomic<long long> m_completed{0}, m_refused{0}, m_busyMicros{0};
};

}  // namespace bws
