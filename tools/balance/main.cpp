// The balancing bot: plays days of the real game headless with a policy and reports how hard
// each day is.
//   bw_balance [--policies greedy,lookahead,random] [--seeds N] [--first-seed S] [--days A-B]
//              [--jobs J] [--out DIR] [--content DIR] [--step SECONDS] [--lookahead K1,K2]
//              [--replays DIR] [--check BASELINE.csv [--tolerance POINTS]] [--trace FILE]
//   bw_balance --verify FILE|DIR... [--jobs J]     re-plays kept replays, each must end as recorded
// Each seed is one run through the days: a day starts with the chances the run's day before left
// (a lost day leaves none, and the run goes on with the next day), so every day is played by
// every seed. Workers are processes, one game each; the parent hands out runs and gathers days.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <deque>
#include <functional>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "game/driver/DriverScript.h"
#include "game/driver/ReplayVerifier.h"
#include "tools/balance/BotReport.h"
#include "tools/balance/BotWorld.h"

namespace {

// Plays days of the game with one or more bot policies across many seeds, or re-checks kept
// replays, and turns the outcome into an exit code. main parses the options, builds a queue of
// text tasks and hands it to RunPool, which forks workers and speaks with each over two pipes, one
// line per message. A worker answers with day, trace or verdict lines, then "done" to ask for its
// next task, or "error" when it cannot go on. The parent alone parses those lines, fills the
// report, writes the files and compares with a baseline. Workers share no memory, so what they
// find must fit on a line.
struct Args {
    std::vector<BotPolicy> policies{BotPolicy::Greedy};
    int seeds = 20;
    unsigned firstSeed = 1;
    int firstDay = 1, lastDay = 60;
    int jobs = 0;  // 0: every core
    std::string out;
    std::string content;
    float step = 0.02f;  // the frame clock's fixed step
    // Handed to BotWorld as they are: the first moves Lookahead settles, and the second moves it
    // settles after each of those. 0 second moves is allowed, 0 first moves is not.
    int k1 = 4, k2 = 0;
    std::string check;
    // In percentage points of win rate, from 0 to 100, and read only together with --check.
    double tolerance = 15;
    std::string traceFile;  // the target progress after each move of every day
    bool trace = false;
    std::string replays;               // where each day's replay is kept ("": out/replays; "-": none)
    std::vector<std::string> verify;   // replay files or folders to verify instead of playing
};

// Writes to stderr, so stdout keeps nothing but results, and returns 2 so that a caller can end
// with "return Usage(err)".
int Usage(const std::string& why) {
    std::fprintf(stderr,
                 "bw_balance: %s\n"
                 "usage: bw_balance [--policies greedy,lookahead,random] [--seeds N] [--first-seed S] [--days A-B]\n"
                 "                  [--jobs J] [--out DIR] [--content DIR] [--step SECONDS] [--lookahead K1,K2]\n"
                 "                  [--replays DIR] [--check BASELINE.csv [--tolerance POINTS]] [--trace FILE]\n"
                 "       bw_balance --verify FILE|DIR... [--jobs J] [--content DIR] [--step SECONDS]\n",
                 why.c_str());
    return 2;
}

// Takes the bounds before the output, the other way round from ParseDriverInteger. The long long
// result lets callers check the full unsigned range before they narrow it.
bool ParseInt(const std::string& s, long long lo, long long hi, long long& out) {
    return ParseDriverInteger(s, out, lo, hi);
}

// Options come in pairs of name and value, so each turn of the loop uses up two arguments. A
// repeated option replaces its earlier value, except --verify, which adds to its list. On false,
// err holds the message and a may be half filled, so the caller must not go on with it.
bool ParseArgs(int argc, char** argv, Args& a, std::string& err) {
    for (int i = 1; i < argc; ++i) {
        const std::string k = argv[i];
        // Checked before the name is looked at, so that reading the value below can never run past
        // the end of argv.
        if (i + 1 >= argc) {
            err = k == "--help" ? "" : k + " needs a value";
            return false;
        }
        const std::string v = argv[++i];
        long long n = 0, m = 0;
        if (k == "--policies") {
            // The default policy goes first, so that the list holds just what was asked for.
            a.policies.clear();
            std::stringstream ss(v);
            std::string name;
            while (std::getline(ss, name, ',')) {
                BotPolicy p;
                if (!ParseBotPolicy(name.c_str(), p)) {
                    err = "unknown policy '" + name + "' (random, greedy, lookahead)";
                    return false;
                }
                a.policies.push_back(p);
            }
            // An empty value yields no names at all, so the loop above ends without an error and
            // the list is still empty.
            if (a.policies.empty()) {
                err = "--policies needs at least one policy";
                return false;
            }
        } else if (k == "--seeds") {
            // The comma operator sets err and then returns false; the same form serves the other
            // range checks below.
            if (!ParseInt(v, 1, 100000, n)) return err = "--seeds needs 1 to 100000", false;
            a.seeds = int(n);
        } else if (k == "--first-seed") {
            if (!ParseInt(v, 0, 4294967295LL, n)) return err = "--first-seed needs 0 to 4294967295", false;
            a.firstSeed = unsigned(n);
        } else if (k == "--days") {
            const size_t dash = v.find('-');
            // A single number means one day: "7" gives lo and hi both "7", while "3-10" splits
            // into "3" and "10".
            const std::string lo = v.substr(0, dash), hi = dash == std::string::npos ? lo : v.substr(dash + 1);
            if (!ParseInt(lo, 1, 10000, n) || !ParseInt(hi, 1, 10000, m) || m < n)
                return err = "--days needs A-B with 1 <= A <= B <= 10000", false;
            a.firstDay = int(n);
            a.lastDay = int(m);
        } else if (k == "--jobs") {
            if (!ParseInt(v, 1, 256, n)) return err = "--jobs needs 1 to 256", false;
            a.jobs = int(n);
        } else if (k == "--out") {
            a.out = v;
        } else if (k == "--content") {
            a.content = v;
        } else if (k == "--step") {
            double s = 0;
            // Written as a negated range, so that a value that is not a number fails as well: each
            // comparison with it is false.
            if (!ParseDriverDecimal(v, s) || !(s >= 0.001 && s <= 0.1)) return err = "--step needs 0.001 to 0.1 seconds", false;
            a.step = float(s);
        } else if (k == "--lookahead") {
            const size_t comma = v.find(',');
            if (comma == std::string::npos || !ParseInt(v.substr(0, comma), 1, 50, n) ||
                !ParseInt(v.substr(comma + 1), 0, 50, m))
                return err = "--lookahead needs K1,K2 (first moves 1..50, second moves 0..50)", false;
            a.k1 = int(n);
            a.k2 = int(m);
        } else if (k == "--trace") {
            a.traceFile = v;
            a.trace = true;
        } else if (k == "--replays") {
            a.replays = v;
        } else if (k == "--verify") {
            // The first path is taken whatever it looks like; further ones are gathered until an
            // argument starts with '-', which is read as the next option.
            a.verify.push_back(v);
            while (i + 1 < argc && argv[i + 1][0] != '-') a.verify.push_back(argv[++i]);
        } else if (k == "--check") {
            a.check = v;
        } else if (k == "--tolerance") {
            double t = 0;
            if (!ParseDriverDecimal(v, t) || !(t >= 0 && t <= 100)) return err = "--tolerance needs 0 to 100 points", false;
            a.tolerance = t;
        } else {
            err = "unknown option " + k;
            return false;
        }
    }
    return true;
}


// A worker: reads "policy seed" lines, plays that run's days and writes one line per day, then
// "done"; "error MESSAGE" when its game cannot play.
int Worker(const Args& a, int in, int out) {
    FILE* tasks = ::fdopen(in, "r");
    FILE* results = ::fdopen(out, "w");
    // One world serves all the runs this process is given, because a process can hold only one.
    BotWorld world(a.step, a.k1, a.k2);
    std::string err;
    if (!world.Boot(a.content, err)) {
        // The parent knows this line by its "error " prefix. The flush is needed because the
        // process leaves through _exit, which does not write out stdio buffers.
        std::fprintf(results, "error %s\n", err.c_str());
        std::fflush(results);
        return 1;
    }
    int policy = 0;
    unsigned seed = 0;
    // Blocks until the parent sends a run and ends when the parent closes the pipe, which is how a
    // worker is told to leave.
    while (std::fscanf(tasks, "%d %u", &policy, &seed) == 2) {
        // Starts at 0 for every run, so nothing passes from one seed or policy to the next.
        int carried = 0;
        // The days must be played in order, since each one needs the chances the day before it
        // left.
        for (int d = a.firstDay; d <= a.lastDay; ++d) {
            // For seed 7 and day 12 the replay name is the policy's name followed by
            // "-s7-d12.jsonl", so runs that differ in policy, seed or day never write to the same
            // file.
            DayPlan plan{seed, d, carried, BotPolicy(policy), {}};
            const std::string name = a.replays.empty() ? std::string()
                                                       : std::string(BotPolicyName(BotPolicy(policy))) + "-s" +
                                                             std::to_string(seed) + "-d" + std::to_string(d) + ".jsonl";
            if (!name.empty()) plan.replayTo = (std::filesystem::path(a.replays) / name).string();
            DayOutcome o;
            if (!world.PlayDay(plan, o, err)) {
                std::fprintf(results, "error %s\n", err.c_str());
                std::fflush(results);
                return 1;
            }
            // Won with 3 chances left, the next day starts with 3 extra; lost or stuck, it starts
            // with none.
            carried = o.won ? o.chancesLeft : 0;
            // Fourteen fields in the order main's sscanf reads them; a change here needs the same
            // change there. The replay goes as a bare file name without its folder, so spaces in
            // the folder's path cannot split the field, and "-" fills the place when none was
            // kept.
            std::fprintf(results, "day %d %u %d %d %d %d %d %d %d %d %d %d %.6f %s\n", policy, seed, d, int(o.won),
                         int(o.stuck), o.chancesLeft, o.chancesTotal, o.target, o.targetNum, o.score, o.moves,
                         o.sceneId, o.seconds, o.replayKept ? name.c_str() : "-");
            // Sent as a line of its own after the day line, since the number of moves varies and
            // would not fit the fixed fields.
            if (a.trace) {
                std::fprintf(results, "trace %s %u %d", BotPolicyName(BotPolicy(policy)), seed, d);
                for (int v : o.progress) std::fprintf(results, " %d", v);
                std::fprintf(results, "\n");
            }
            // Sent after each day rather than at the end of the run, so that the parent's progress
            // bar moves while a run is still being played.
            std::fflush(results);
        }
        // Asks for the next run, so it must follow the last day line of this one.
        std::fprintf(results, "done\n");
        std::fflush(results);
    }
    return 0;
}

// The parent's side of one worker. Tasks go out through a stdio stream, but results are read from
// the bare descriptor: poll cannot see data that stdio has already buffered. The buffer keeps the
// start of a line whose end has not arrived yet, and busy means a task was sent and neither "done"
// nor an error has come back.
struct Proc {
    pid_t pid = -1;
    FILE* tasks = nullptr;
    int results = -1;
    std::string buffer;
    bool busy = false;
};

void Progress(int done, int total, double seconds, const char* what) {
    const int width = 40;
    // 15 of 60 fills 15 * 40 / 60 = 10 places and leaves 30 blank. A total of 0 shows a full bar
    // instead of dividing by zero.
    const int filled = total ? done * width / total : width;
    // The carriage return draws over the previous bar, which is why callers print a line break
    // before any other message on a terminal.
    std::fprintf(stderr, "\r[%.*s%*s] %d/%d %s  %.0f s ", filled, "########################################",
                 width - filled, "", done, total, what, seconds);
    std::fflush(stderr);
}

// Runs `jobs` worker processes: each gets task lines one at a time (the next when it writes
// "done"), and every other line it writes goes to `onLine`. False when a worker failed ("error
// ..." or it ended in the middle of a task).
using WorkerFn = std::function<int(int in, int out)>;
// Each worker holds at most one task, so a slow one never keeps others waiting in its queue.
// onLine runs in the parent, one line at a time, so it needs no locks; lines of one worker keep
// their order, while those of different workers mix.
bool RunPool(int jobs, std::deque<std::string> tasks, const WorkerFn& worker,
             const std::function<void(const std::string&)>& onLine) {
    ::signal(SIGPIPE, SIG_IGN);
    // Sized once and never grown, because the fork loop compares the addresses of its elements.
    std::vector<Proc> procs(static_cast<size_t>(jobs));
    for (Proc& p : procs) {
        int down[2], up[2];
        if (::pipe(down) != 0 || ::pipe(up) != 0) {
            std::perror("bw_balance: pipe");
            return false;
        }
        // Text still waiting in stdio buffers would be copied into the child and could be written
        // twice.
        std::fflush(nullptr);
        p.pid = ::fork();
        if (p.pid < 0) {
            std::perror("bw_balance: fork");
            return false;
        }
        if (p.pid == 0) {
            ::close(down[1]);
            ::close(up[0]);
            // Only the parent's ends of this worker's pipes: another's end held here would keep
            // that worker from seeing its tasks end.
            for (const Proc& q : procs)
                if (&q != &p && q.tasks) ::close(::fileno(q.tasks)), ::close(q.results);
            ::_exit(worker(down[0], up[1]));
        }
        ::close(down[0]);
        ::close(up[1]);
        p.tasks = ::fdopen(down[1], "w");
        p.results = up[0];
    }
    // Messages start with a line break only on a terminal, where a progress bar may be standing on
    // the current line.
    const bool tty = ::isatty(2);
    int alive = jobs;
    bool failed = false;
    auto dispatch = [&](Proc& p) {
        // With no task left the worker's pipe is closed. The worker then ends, its results pipe
        // reports the end, and the loop below counts it out.
        if (tasks.empty()) {
            if (p.tasks) std::fclose(p.tasks);  // the worker reads the end and leaves
            p.tasks = nullptr;
            p.busy = false;
            return;
        }
        std::fprintf(p.tasks, "%s\n", tasks.front().c_str());
        // Without the flush the line would stay in the parent's buffer while the worker waits for
        // it and the parent waits for the worker.
        std::fflush(p.tasks);
        tasks.pop_front();
        p.busy = true;
    };
    for (Proc& p : procs) dispatch(p);
    while (alive > 0) {
        // Built anew each round, because workers that have ended drop out of the set.
        std::vector<pollfd> fds;
        for (const Proc& p : procs)
            if (p.results >= 0) fds.push_back({p.results, POLLIN, 0});
        if (fds.empty()) break;
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            // A signal only interrupted the wait, so it is simply taken up again.
            if (errno == EINTR) continue;
            break;
        }
        for (Proc& p : procs) {
            if (p.results < 0) continue;
            bool ready = false;
            // A hang-up counts as ready too, since the read below is what finds the end of the
            // pipe.
            for (const pollfd& f : fds) ready |= f.fd == p.results && (f.revents & (POLLIN | POLLHUP | POLLERR));
            if (!ready) continue;
            char buf[4096];
            const ssize_t n = ::read(p.results, buf, sizeof buf);
            // The worker has closed its end. That is the normal way out after its last "done", but
            // a failure if it still had a task.
            if (n <= 0) {
                ::close(p.results);
                p.results = -1;
                --alive;
                if (p.busy) failed = true;
                continue;
            }
            p.buffer.append(buf, size_t(n));
            size_t nl;
            // One read may bring several lines or only part of one: "day ..\ndo" yields the day
            // line and keeps "do" until "ne\n" arrives.
            while ((nl = p.buffer.find('\n')) != std::string::npos) {
                const std::string line = p.buffer.substr(0, nl);
                p.buffer.erase(0, nl + 1);
                if (line == "done") {
                    dispatch(p);
                } else if (line.rfind("error ", 0) == 0) {
                    // The offset skips "error ". The failed worker gets no further task, while the
                    // others go on with what is left in the queue.
                    std::fprintf(stderr, "%sbw_balance: %s\n", tty ? "\n" : "", line.c_str() + 6);
                    failed = true;
                    p.busy = false;
                } else {
                    onLine(line);
                }
            }
        }
    }
    // Any task pipe still open is closed before the wait; a worker still reading from it would
    // otherwise never end, and neither would waitpid.
    for (Proc& p : procs) {
        if (p.tasks) std::fclose(p.tasks);
        int status = 0;
        ::waitpid(p.pid, &status, 0);
        // A worker killed by a signal, or one that returned other than 0, fails the whole pool
        // even if all its lines came through.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = true;
    }
    return !failed;
}

// A verifier: reads replay paths, writes "ok PATH" or "bad PATH: why" for each, then "done".
int VerifyWorker(const Args& a, int in, int out) {
    FILE* tasks = ::fdopen(in, "r");
    FILE* results = ::fdopen(out, "w");
    eng::Log::SetQuiet(true);
    // Built once and used for every path this worker is given.
    ReplayVerifier v({a.content, a.step, false});
    if (!v.Ok()) {
        std::fprintf(results, "error %s\n", v.Error().c_str());
        std::fflush(results);
        return 1;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, tasks)) {
        std::string path(line);
        while (!path.empty() && path.back() == '\n') path.pop_back();
        const ReplayCheck c = v.VerifyFile(path);
        // The message travels inside one line of the protocol, so its line breaks are turned into
        // spaces first.
        std::string msg = c.message;
        for (char& ch : msg)
            if (ch == '\n') ch = ' ';
        // Every path yields exactly one verdict line, which Verify counts, followed by the "done"
        // that fetches the next path.
        std::fprintf(results, "%s %s: %s\ndone\n", c.outcome == ReplayCheck::Outcome::Match ? "ok" : "bad", path.c_str(),
                     msg.c_str());
        std::fflush(results);
    }
    return 0;
}

// Returns 0 when every replay matched, 1 when some did not, and 2 when the check itself could not
// be carried through.
int Verify(const Args& a) {
    std::deque<std::string> files;
    for (const std::string& p : a.verify) {
        std::error_code ec;
        if (std::filesystem::is_directory(p, ec)) {
            std::vector<std::string> found;
            // Looks only at the folder itself, not below it, and only at .jsonl files. A path
            // given directly is taken whatever its extension.
            for (const auto& e : std::filesystem::directory_iterator(p, ec))
                if (e.is_regular_file() && e.path().extension() == ".jsonl") found.push_back(e.path().string());
            // Folder iteration has no set order; sorting hands the files out in the same order
            // each time.
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        } else {
            files.push_back(p);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "bw_balance: no replay to verify\n");
        return 2;
    }
    // Tasks are sent one to a line, so such a name would reach the worker as two paths.
    for (const std::string& f : files)
        if (f.find('\n') != std::string::npos) {
            std::fprintf(stderr, "bw_balance: a file name with a line break cannot be verified\n");
            return 2;
        }
    const int total = int(files.size());
    const auto t0 = std::chrono::steady_clock::now();
    const bool tty = ::isatty(2);
    int done = 0, matched = 0;
    // Never more workers than files, as each extra one would start up its verifier for nothing.
    const bool ran = RunPool(
        std::min<int>(a.jobs, total), files, [&](int in, int out) { return VerifyWorker(a, in, out); },
        [&](const std::string& line) {
            ++done;
            if (line.rfind("ok ", 0) == 0) {
                ++matched;
            } else {
                // Skips "bad " and prints the path with its reason.
                std::fprintf(stderr, "%sbw_balance: %s\n", tty ? "\n" : "", line.c_str() + 4);
            }
            if (tty) Progress(done, total, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), "replays");
        });
    if (tty) std::fprintf(stderr, "\n");
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%d of %d replays end as recorded (%.1f s)\n", matched, total, wall);
    // Fewer verdicts than files means some were never checked, which must not pass for a mere
    // mismatch.
    if (!ran || done != total) return 2;
    return matched == total ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Args a;
    std::string err;
    // Asked-for help prints the same text as a wrong call, but the comma operator drops Usage's 2
    // and the program ends with 0.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) return Usage("plays days of the game and reports how hard each is"), 0;
    if (!ParseArgs(argc, argv, a, err)) return Usage(err);
    // hardware_concurrency may return 0 when the count is unknown, so at least one worker is
    // ensured.
    if (a.jobs == 0) a.jobs = int(std::max(1u, std::thread::hardware_concurrency()));
    if (!a.verify.empty()) return Verify(a);
    // Must come before the "-" test below: a cleared path would otherwise be filled in again from
    // --out.
    if (a.replays.empty() && !a.out.empty()) a.replays = (std::filesystem::path(a.out) / "replays").string();
    if (a.replays == "-") a.replays.clear();  // keep none
    // Made before any worker starts, so a bad path ends the program before days are spent on it. A
    // folder that already exists is no error.
    for (const std::string& d : {a.out, a.replays}) {
        if (d.empty()) continue;
        std::error_code ec;
        std::filesystem::create_directories(d, ec);
        if (ec) {
            std::fprintf(stderr, "bw_balance: cannot make %s: %s\n", d.c_str(), ec.message().c_str());
            return 1;
        }
    }
    std::deque<std::string> chains;
    // One task per policy and seed, in the "policy seed" form Worker scans. The sum is unsigned,
    // so seeds past 4294967295 go on from 0.
    for (BotPolicy p : a.policies)
        for (int s = 0; s < a.seeds; ++s) chains.push_back(std::to_string(int(p)) + " " + std::to_string(a.firstSeed + unsigned(s)));
    // Two policies with 20 seeds over days 1 to 60 make 40 runs and 40 * 60 = 2400 days.
    const int total = int(chains.size()) * (a.lastDay - a.firstDay + 1);
    // A run cannot be split, since its days depend on each other, so more workers than runs would
    // have nothing to do.
    const int jobs = std::min<int>(a.jobs, int(chains.size()));
    const auto t0 = std::chrono::steady_clock::now();
    const bool tty = ::isatty(2);
    BotReport report;
    int done = 0;
    FILE* trace = a.trace ? std::fopen(a.traceFile.c_str(), "w") : nullptr;
    if (a.trace && !trace) {
        std::fprintf(stderr, "bw_balance: cannot write %s\n", a.traceFile.c_str());
        return 1;
    }
    const bool ran = RunPool(
        jobs, chains, [&](int in, int out) { return Worker(a, in, out); },
        [&](const std::string& line) {
            // The prefix is cut off, leaving policy, seed, day and then the progress values. Days
            // appear in the file as workers finish them, not sorted.
            if (trace && line.rfind("trace ", 0) == 0) std::fprintf(trace, "%s\n", line.c_str() + 6);
            if (line.rfind("day ", 0) != 0) return;
            DayRow r;
            int policy = 0, won = 0, stuck = 0;
            char replay[256] = "";
            // Reads from behind "day ". A line that does not give all 14 fields is not counted, so
            // the total falls short and the run is reported as failed below.
            if (std::sscanf(line.c_str() + 4, "%d %u %d %d %d %d %d %d %d %d %d %d %lf %255s", &policy, &r.seed, &r.day,
                            &won, &stuck, &r.chancesLeft, &r.chancesTotal, &r.target, &r.targetNum, &r.score, &r.moves,
                            &r.sceneId, &r.seconds, replay) != 14)
                return;
            if (std::strcmp(replay, "-") != 0) r.replay = replay;
            r.policy = BotPolicyName(BotPolicy(policy));
            r.won = won;
            r.stuck = stuck;
            // Rows arrive in the order the workers finish them, which differs from run to run.
            report.Add(r);
            ++done;
            if (tty) Progress(done, total, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), "days");
        });
    // Closing writes out the last buffered lines, so a full disk may only show here.
    const bool failed = !ran || (trace && std::fclose(trace) != 0);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (tty) std::fprintf(stderr, "\n");
    // No report is written from an incomplete set of days, as its rates would rest on fewer seeds
    // than were asked for.
    if (failed || done != total) {
        std::fprintf(stderr, "bw_balance: %d of %d days were played\n", done, total);
        return 1;
    }

    std::vector<std::string> asked;
    for (BotPolicy p : a.policies) asked.push_back(BotPolicyName(p));
    report.Order(asked);
    // Goes to stderr, so that stdout holds just the summary table.
    std::fprintf(stderr, "bw_balance: %d days in %.1f s on %d workers (%.1f days a second)\n", done, wall, jobs,
                 wall > 0 ? done / wall : 0.0);
    if (!a.out.empty()) {
        const std::filesystem::path dir(a.out);
        if (!report.WriteDays((dir / "days.csv").string()) || !report.WriteCsv((dir / "balance.csv").string()) ||
            !report.WriteMarkdown((dir / "balance.md").string())) {
            std::fprintf(stderr, "bw_balance: cannot write the report in %s\n", a.out.c_str());
            return 1;
        }
        if (!report.DrawChart(a.out, err)) {
            std::fprintf(stderr, "bw_balance: %s\n", err.c_str());
            return 1;
        }
    } else {
        for (const DaySummary& s : report.Summaries())
            std::printf("day %3d %-9s won %5.1f %%  chances left %5.1f  score %7.0f  moves %5.1f  %6.0f moves/s\n",
                        s.day, s.policy.c_str(), s.winRate, s.medianChancesLeft, s.medianScore, s.medianMoves,
                        s.movesPerSecond);
    }
    if (!a.check.empty()) {
        std::vector<DaySummary> baseline;
        // The comparison comes after the report is written, so the new numbers are there to look
        // at even when the check fails.
        if (!BotReport::ReadSummaries(a.check, baseline, err)) {
            std::fprintf(stderr, "bw_balance: %s\n", err.c_str());
            return 1;
        }
        // Like with like: a run that starts later carries other chances into its days.
        int baseFirst = 0, basePlayed = 0;
        // Finds the earliest greedy day and how many times it was played. Days start at 1, so 0
        // can stand for "none yet"; rows for days 3, 1 and 2 end with 1.
        for (const DaySummary& b : baseline)
            if (b.policy == "greedy" && (baseFirst == 0 || b.day < baseFirst)) baseFirst = b.day, basePlayed = b.played;
        // A baseline without greedy rows leaves baseFirst at 0, which no first day can equal, so
        // it is refused here as well.
        if (baseFirst != a.firstDay || basePlayed != a.seeds) {
            std::fprintf(stderr, "bw_balance: %s is a greedy run from day %d with %d seeds; this one is from day %d with %d\n",
                         a.check.c_str(), baseFirst, basePlayed, a.firstDay, a.seeds);
            return 1;
        }
        const auto moved = report.Moved(baseline, "greedy", a.tolerance);
        for (const auto& [was, now] : moved)
            std::fprintf(stderr, "bw_balance: day %d: greedy wins %.0f %% now, %.0f %% in the baseline\n", now.day,
                         now.winRate, was.winRate);
        // A moved day ends the program with 1, so a script can tell from the exit code alone.
        if (!moved.empty()) {
            std::fprintf(stderr, "bw_balance: %zu days moved by more than %.0f points against %s\n", moved.size(),
                         a.tolerance, a.check.c_str());
            return 1;
        }
    }
    return 0;
}
