#pragma once
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "game/online/IBackendClient.h"

namespace bws {
class BackendService;
class GameRules;
}

// The default backend: the same service as brambleway-server, over an SQLite file in the data
// folder, answering on a worker thread so the frame never waits for the disk. It holds the same
// rules as the server: runs are recorded once their replays were played again (on the
// service's own verification thread), talents are bought at the table's price.
// Usage: BackendManager::SetClient(std::make_unique<BackendEmbeddedClient>(path, rules));
class BackendEmbeddedClient : public IBackendClient {
public:
    // Without rules nothing can be verified or bought (the service answers 503 and the writes wait).
    explicit BackendEmbeddedClient(std::string path, std::shared_ptr<const bws::GameRules> rules = nullptr);
    ~BackendEmbeddedClient() override;
    void Send(const std::string& operation, const std::string& ticket, nlohmann::json body,
              std::function<void(Result)> done) override;
    std::string Describe() const override { return "embedded " + m_path; }
    bool Ok() const { return m_service != nullptr; }

private:
    void Work();
    struct Job {
        std::string op, ticket;
        nlohmann::json body;
        std::function<void(Result)> done;
    };
    void Answer(Job& job);
    std::string m_path;
    std::unique_ptr<bws::BackendService> m_service;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Job> m_jobs;
    bool m_stop = false;
    std::thread m_thread;
};
