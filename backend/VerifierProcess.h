#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend/GameRules.h"

namespace bws {

// A verdict as one line of JSON, the way a verifier process answers it.
std::string FormatVerdict(const RunVerdict& v);
RunVerdict ParseVerdict(const std::string& line);

// A verifier process: the game's rules live in process-wide services, so each run is played
// again in a process of its own (the game or server binary started with its verifier option),
// kept for the runs that follow. A request is the replays' length in decimal, a line break and
// the replays; the answer is one line of FormatVerdict. A process that dies, answers nonsense or
// takes longer than the deadline is ended and started afresh for the next run.
//   VerifierProcess p({"/usr/bin/brambleway-server", "--verify-worker"});  RunVerdict v = p.Verify(text);
class VerifierProcess {
public:
    explicit VerifierProcess(std::vector<std::string> argv, int deadlineSeconds = 60);
    ~VerifierProcess();
    VerifierProcess(const VerifierProcess&) = delete;
    VerifierProcess& operator=(const VerifierProcess&) = delete;
    RunVerdict Verify(const std::string& replays);

private:
    bool Start();
    void Stop();
    std::vector<std::string> m_argv;
    int m_deadline;
    int m_pid = -1, m_in = -1, m_out = -1;
    std::string m_buffer;
};

// As many verifier processes as runs may be verified at once; a call waits for a free one.
class VerifierProcessPool {
public:
    VerifierProcessPool(std::vector<std::string> argv, int processes);
    RunVerdict Verify(const std::string& replays);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::unique_ptr<VerifierProcess>> m_free;
};

}  // namespace bws
