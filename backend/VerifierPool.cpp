/*
 * Run queues a job and sleeps until a worker has passed it through Play and stored the verdict.
 * The pool's mutex guards the queue, the count of admitted jobs and the stop flag; each job has
 * its own mutex and condition for handing back its result.
 */
#include "backend/VerifierPool.h"

#include <chrono>

#include "engine/core/Threads.h"

namespace bws {

// Lives on the stack of the Run call that waits for it; m_jobs holds plain pointers.
struct VerifierPool::Job {
    std::function<RunVerdict()> fn;
    RunVerdict result;
    bool done = false;
    std::mutex m;
    std::condition_variable cv;
};

VerifierPool::VerifierPool(int workers, int queueCap) : m_cap(std::max(queueCap, 0)) {
    // A build without threads (the browser) verifies on the caller's thread instead.
    if (!eng::kThreads) return;
    for (int i = 0; i < std::max(workers, 1); ++i) m_threads.emplace_back([this] { Work(); });
}

VerifierPool::~VerifierPool() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    for (auto& t : m_threads) t.join();
}

int VerifierPool::Waiting() const {
    std::lock_guard lock(m_mutex);
    return int(m_jobs.size());
}

std::optional<RunVerdict> VerifierPool::Run(std::function<RunVerdict()> fn) {
    if (!eng::kThreads) return Play(fn);
    Job job;
    job.fn = std::move(fn);
    {
        std::lock_guard lock(m_mutex);
        // Jobs being played count too: with 2 workers and a cap of 16, the nineteenth is refused.
        // A cap of 0 still lets idle workers take jobs.
        if (m_inSystem >= m_cap + int(m_threads.size()) || m_stop) {
            ++m_refused;
            return std::nullopt;
        }
        m_jobs.push_back(&job);
        ++m_inSystem;
    }
    m_cv.notify_one();
    std::unique_lock lock(job.m);
    job.cv.wait(lock, [&] { return job.done; });
    return std::move(job.result);
}

RunVerdict VerifierPool::Play(const std::function<RunVerdict()>& fn) {
    auto t0 = std::chrono::steady_clock::now();
    RunVerdict v;
    try {
        v = fn();
    } catch (const std::exception& e) {
        // An exception escaping a worker thread would end the process, so it becomes a verdict
        // with ok false.
        v = RunVerdict{};
        v.error = "VerifierFailed";
        v.message = e.what();
    }
    m_busyMicros += std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    ++m_completed;
    return v;
}

void VerifierPool::Work() {
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [&] { return m_stop || !m_jobs.empty(); });
            // Stopping alone is not enough to leave: jobs already queued are still played, since
            // their callers are waiting.
            if (m_jobs.empty()) return;
            job = m_jobs.front();
            m_jobs.pop_front();
        }
        RunVerdict v = Play(job->fn);
        {
            std::lock_guard lock(m_mutex);
            // The place is freed before the caller wakes, so its next Run is not refused on
            // account of this finished job.
            --m_inSystem;
        }
        {
            std::lock_guard lock(job->m);
            job->result = std::move(v);
            job->done = true;
        }
        job->cv.notify_one();
    }
}

}  // namespace bws
