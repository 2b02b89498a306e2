#include "game/online/BackendEmbeddedClient.h"

#include "backend/BackendService.h"
#include "backend/GameRules.h"
#include "engine/core/Log.h"
#include "engine/core/Threads.h"
#include "game/online/BackendLocalStore.h"
#include "game/online/JsonRead.h"

BackendEmbeddedClient::BackendEmbeddedClient(std::string path, std::shared_ptr<const bws::GameRules> rules)
    : m_path(std::move(path)) {
    BackendLocalStore::MakePrivate(m_path);  // it holds every account's secret too
    try {
        m_service = std::make_unique<bws::BackendService>(bws::OpenSqlite(m_path));
        bws::BackendService::Policy policy;
        policy.verifyWorkers = 1;  // one player: one run at a time, off the frame's thread
        policy.verifyQueue = 4;
        if (rules && !rules->CanVerify()) {
            policy.verifyRuns = false;
            // The browser's page: it starts no verifier process, and its backend is the player's
            // own offline store, whose runs nobody else ranks against.
            eng::Log::Info("BackendEmbeddedClient: no run verifier in this build: runs are recorded as the game sends them, unverified");
        }
        m_service->SetPolicy(policy);
        m_service->SetRules(std::move(rules));
    } catch (const std::exception& e) {
        eng::Log::Error(std::string("BackendEmbeddedClient error: ") + e.what());
    }
    if (eng::kThreads) m_thread = std::thread([this] { Work(); });
}

BackendEmbeddedClient::~BackendEmbeddedClient() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void BackendEmbeddedClient::Send(const std::string& operation, const std::string& ticket, nlohmann::json body,
                                 std::function<void(Result)> done) {
    Job job{operation, ticket, std::move(body), std::move(done)};
    if (!eng::kThreads) {
        // Without a worker the request is answered here; `done` only queues the reply for a later frame.
        Answer(job);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_cv.notify_one();
}

void BackendEmbeddedClient::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [&] { return m_stop || !m_jobs.empty(); });
            if (m_jobs.empty()) return;  // stopping with nothing left to answer
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        Answer(job);
    }
}

void BackendEmbeddedClient::Answer(Job& job) {
    Result r;
    if (!m_service) {
        r.error = "the embedded backend could not open " + m_path;
    } else {
        auto reply = m_service->Handle(job.op, job.ticket, job.body);
        r.status = reply.status;
        r.body = std::move(reply.body);
        if (!r.Ok() && r.body.is_object()) {
            JsonRead in;
            r.error = in.OptText(r.body, "error").value_or("");
            r.errorMessage = in.OptText(r.body, "errorMessage").value_or("");
        }
    }
    if (job.done) job.done(std::move(r));
}
