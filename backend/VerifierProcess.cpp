/*
 * Has replays judged by child processes and turns their one-line JSON answers into a RunVerdict. A
 * pool call borrows one process, which starts its child on demand, writes the request to the
 * child's stdin and polls its stdout until a whole line is there. A failed start, a broken pipe, a
 * missed deadline or unreadable JSON comes back as a verdict with the error "VerifierFailed". Only
 * the pool's list is locked, so a process must be used by one thread at a time.
 */
#include "backend/VerifierProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include <nlohmann/json.hpp>

extern char** environ;

namespace bws {

std::string FormatVerdict(const RunVerdict& v) {
    nlohmann::json j{{"ok", v.ok},         {"error", v.error},   {"message", v.message},
                     {"score", v.score},   {"days", v.days},     {"coins", v.coins},
                     {"runKey", v.runKey}, {"content", v.contentVersion}, {"talents", v.talents}};
    // Indent -1 and JSON's escaping of line breaks keep the text on one line, so the reader can
    // cut at the first one. Invalid UTF-8 is replaced instead of throwing.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

RunVerdict ParseVerdict(const std::string& line) {
    RunVerdict v;
    // With exceptions off, malformed text gives a discarded value, which is no object and so ends
    // in the same catch as a missing key.
    auto j = nlohmann::json::parse(line, nullptr, false);
    try {
        if (!j.is_object()) throw std::runtime_error("not an object");
        v.ok = j.at("ok").get<bool>();
        v.error = j.at("error").get<std::string>();
        v.message = j.at("message").get<std::string>();
        v.score = j.at("score").get<long long>();
        v.days = j.at("days").get<int>();
        v.coins = j.at("coins").get<long long>();
        v.runKey = j.at("runKey").get<std::string>();
        v.contentVersion = j.at("content").get<std::string>();
        v.talents = j.at("talents").get<std::vector<int>>();
    } catch (const std::exception&) {
        // Drops the fields already read: an answer with "ok" true but no "score" must not come out
        // as ok.
        v = RunVerdict{};
        v.error = "VerifierFailed";
        v.message = "the verifier's answer cannot be read";
    }
    return v;
}

VerifierProcess::VerifierProcess(std::vector<std::string> argv, int deadlineSeconds)
    : m_argv(std::move(argv)), m_deadline(deadlineSeconds) {}

VerifierProcess::~VerifierProcess() { Stop(); }

bool VerifierProcess::Start() {
    int toChild[2], fromChild[2];
    // Close-on-exec keeps these ends out of other children, which could otherwise hold this one's
    // input open after Stop. The copies made by dup2 at 0 and 1 stay open.
    if (pipe2(toChild, O_CLOEXEC) != 0) return false;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&fa, fromChild[1], 1);
    std::vector<char*> args;
    for (auto& a : m_argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(toChild[0]);
    // While the parent held this write end, reading from a dead child would never report end of
    // file.
    close(fromChild[1]);
    if (rc != 0) {
        close(toChild[1]);
        close(fromChild[0]);
        return false;
    }
    m_pid = pid;
    m_in = toChild[1];
    m_out = fromChild[0];
    // Bytes left by an earlier child must not be taken for this one's answer.
    m_buffer.clear();
    return true;
}

void VerifierProcess::Stop() {
    if (m_in >= 0) close(m_in);
    if (m_out >= 0) close(m_out);
    m_in = m_out = -1;
    if (m_pid > 0) {
        // Its input is closed: it ends by itself; one that does not within a moment is killed.
        for (int i = 0; i < 50; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            // 50 rounds of 10 ms give the child about half a second.
            usleep(10000);
        }
        kill(m_pid, SIGKILL);
        // Reaps the killed child, which would otherwise stay a zombie.
        waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
}

RunVerdict VerifierProcess::Verify(const std::string& replays) {
    RunVerdict failed;
    failed.error = "VerifierFailed";
    if (m_pid < 0 && !Start()) {
        failed.message = "the verifier cannot be started: " + m_argv[0];
        return failed;
    }
    const std::string request = std::to_string(replays.size()) + "\n" + replays;
    for (size_t off = 0; off < request.size();) {
        ssize_t n = ::write(m_in, request.data() + off, request.size() - off);
        if (n <= 0) {
            Stop();
            failed.message = "the verifier went away";
            return failed;
        }
        // A pipe may take only part of a long request, so the loop goes on from there.
        off += size_t(n);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(m_deadline);
    for (;;) {
        size_t nl = m_buffer.find('\n');
        if (nl != std::string::npos) {
            std::string line = m_buffer.substr(0, nl);
            m_buffer.erase(0, nl + 1);
            RunVerdict v = ParseVerdict(line);
            if (v.error == "VerifierFailed") Stop();
            return v;
        }
        // Measured against a fixed end, so an answer arriving in pieces does not extend the
        // deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        pollfd p{m_out, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, int(left)) <= 0) {
            Stop();
            failed.message = "the verifier took longer than " + std::to_string(m_deadline) + " s";
            return failed;
        }
        char buf[4096];
        ssize_t n = ::read(m_out, buf, sizeof buf);
        // Zero bytes mean the child closed its output; the size limit stops an answer that never
        // ends its line at about 1 MiB.
        if (n <= 0 || m_buffer.size() > (1 << 20)) {
            Stop();
            failed.message = "the verifier went away";
            return failed;
        }
        m_buffer.append(buf, size_t(n));
    }
}

VerifierProcessPool::VerifierProcessPool(std::vector<std::string> argv, int processes) {
    // At least one, since with none every call would wait forever. No child runs until its first
    // Verify.
    for (int i = 0; i < std::max(processes, 1); ++i) m_free.push_back(std::make_unique<VerifierProcess>(argv));
}

RunVerdict VerifierProcessPool::Verify(const std::string& replays) {
    std::unique_ptr<VerifierProcess> p;
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [&] { return !m_free.empty(); });
        p = std::move(m_free.back());
        m_free.pop_back();
    }
    // Runs unlocked, so other callers can verify on other processes meanwhile.
    RunVerdict v = p->Verify(replays);
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(std::move(p));
    }
    m_cv.notify_one();
    return v;
}

}  // namespace bws
