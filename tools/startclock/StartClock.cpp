// Times cold starts from outside: each command is started afresh, and the time runs from just
// before it is spawned until it writes "Start-up: first frame presented" on stderr (so the
// loader and static set-up count too). Its anonymous memory (RssAnon) is sampled every 2 ms
// until --hold ms after that line, then it is sent SIGTERM. Commands take turns, round after
// round, so that a machine's changing load falls on all of them alike; medians are printed.
//   bw_startclock [--runs N] [--hold MS] -- CMD [ARGS...] [-- CMD [ARGS...]]...
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Handed to posix_spawnp in Once, so every timed command inherits this tool's environment.
extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;
constexpr const char* kMarker = "Start-up: first frame presented after ";

// The result of one start. A negative outsideMs means no frame was seen, whether the spawn failed,
// the program ended early or time ran out; main leaves such runs out of the medians.
struct Run {
    double outsideMs = -1;  // spawn to the line
    double insideMs = -1;   // what the line says
    double peakAnonMb = 0;
};

// Returns -1 if the status file can't be opened or has no RssAnon line, as for a process that has
// exited but not been reaped. Once starts its peak at 0 and takes the maximum, so -1 never shows.
long RssAnonKb(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", int(pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "RssAnon:", 8) == 0) {
            kb = std::strtol(line + 8, nullptr, 10);
            break;
        }
    std::fclose(f);
    return kb;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Runs one command from spawn to reaping. A single loop both samples memory and reads the child's
// stderr; the child is always reaped before returning, so runs don't overlap. argv must end with a
// null pointer.
Run Once(const std::vector<char*>& argv, int holdMs) {
    Run run;
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child, except for the copy that dup2 places on
    // descriptor 2.
    if (pipe2(fds, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const Clock::time_point t0 = Clock::now();
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent must drop its write end, or read would never report end of file once the child
    // closes stderr.
    close(fds[1]);
    if (rc != 0) {
        std::fprintf(stderr, "bw_startclock: cannot start %s: %s\n", argv[0], std::strerror(rc));
        close(fds[0]);
        return run;
    }
    std::string pending;
    Clock::time_point seen{};
    bool open = true;
    long peak = 0;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (run.outsideMs >= 0 && Ms(now - seen) >= holdMs) break;
        if (run.outsideMs < 0 && Ms(now - t0) > 20000) {
            std::fprintf(stderr, "bw_startclock: %s showed no first frame in 20 s\n", argv[0]);
            break;
        }
        peak = std::max(peak, RssAnonKb(pid));
        // A closed stderr doesn't mean the child has exited, so sampling goes on, paced by usleep
        // because poll no longer does it.
        if (!open) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                // Already reaped, so the clean-up below must not signal or wait for this pid.
                pid = -1;
                break;
            }
            usleep(2000);
            continue;
        }
        pollfd p{fds[0], POLLIN, 0};
        // The 2 ms timeout also sets the sampling interval while the child is quiet.
        if (poll(&p, 1, 2) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) {
            open = false;
            continue;
        }
        const Clock::time_point got = Clock::now();
        pending.append(buf, size_t(n));
        // A read may end mid-line, so the unfinished tail stays in pending until its newline
        // arrives. The erase is in the loop header so that continue still consumes the line.
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
            const std::string line = pending.substr(0, nl);
            const size_t at = line.find(kMarker);
            // Only the first marker line counts; later ones can't move the time.
            if (at == std::string::npos || run.outsideMs >= 0) continue;
            run.outsideMs = Ms(got - t0);
            // atof stops at the first non-numeric character, so "after 143 ms" gives 143.
            run.insideMs = std::atof(line.c_str() + at + std::strlen(kMarker));
            seen = got;
        }
    }
    close(fds[0]);
    run.peakAnonMb = double(peak) / 1024;
    if (pid > 0) {
        kill(pid, SIGTERM);
        // Allows up to 200 x 10 ms, about 2 s, for a normal exit. If this loop reaps the child,
        // the next waitpid returns -1, not 0, and SIGKILL is skipped.
        for (int i = 0; i < 200 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) usleep(10000);
        if (waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    return run;
}

// Takes a copy to sort. {3, 1, 2} gives 2, {4, 1, 3, 2} gives 2.5, and an empty list gives -1.
double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int Usage() {
    std::fprintf(stderr, "usage: bw_startclock [--runs N] [--hold MS] -- CMD [ARGS...] [-- CMD [ARGS...]]...\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    int runs = 7, hold = 1500;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (i + 1 >= argc) return Usage();
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--hold") == 0)
            hold = std::atoi(argv[++i]);
        else
            return Usage();
    }
    std::vector<std::vector<char*>> commands;
    // Starts on the first "--", so a command exists before any push_back. Every later "--" begins
    // another command and can't be passed on as an argument.
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            commands.emplace_back();
            continue;
        }
        commands.back().push_back(argv[i]);
    }
    commands.erase(std::remove_if(commands.begin(), commands.end(), [](auto& c) { return c.empty(); }), commands.end());
    if (commands.empty() || runs < 1 || hold < 0) return Usage();
    // Added only after empty commands are dropped, since the terminator would make them look
    // non-empty.
    for (auto& c : commands) c.push_back(nullptr);

    std::vector<std::vector<Run>> results(commands.size());
    for (int r = 0; r < runs; ++r)
        for (size_t c = 0; c < commands.size(); ++c) {
            const Run x = Once(commands[c], hold);
            results[c].push_back(x);
            std::printf("run %d  %-28s  %7.1f ms (it says %5.0f)  peak anon %6.1f MB\n", r + 1, commands[c][0],
                        x.outsideMs, x.insideMs, x.peakAnonMb);
            std::fflush(stdout);
        }
    std::printf("\nmedians of %d runs: spawn to first frame, what the program says, peak anonymous memory\n", runs);
    for (size_t c = 0; c < commands.size(); ++c) {
        std::vector<double> out, in, mem;
        for (const Run& x : results[c]) {
            // Drops the run's memory figure too, so all three medians cover the same runs.
            if (x.outsideMs < 0) continue;
            out.push_back(x.outsideMs);
            in.push_back(x.insideMs);
            mem.push_back(x.peakAnonMb);
        }
        std::printf("%-40s %7.1f ms  %7.1f ms  %6.1f MB  (%zu of %d runs showed a frame)\n", commands[c][0],
                    Median(out), Median(in), Median(mem), out.size(), runs);
    }
    return 0;
}
