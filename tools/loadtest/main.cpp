// bw_loadtest: many concurrent clients against brambleway-server (directly or through a load
// balancer), mixing logins, run submissions and top-99 reads; reports per operation the
// requests, errors, p50 and p99, and the throughput. With --runs the clients submit recorded runs
// (SubmitRun, as the game does) from a pool where each run is sent once, since a run belongs to
// the player who sent it first; without, the plain score update of a server that does not verify.
// A 503 with Retry-After (the verification queue is full) is waited out and sent again, and
// counted apart from the errors. With --kill-pid it kills that process with
// SIGKILL midway and reports the requests in flight then, the errors among them and after, and
// whether any acknowledged write was lost (every client's last acknowledged score must be on the
// board at the end).
//   bw_loadtest --url http://127.0.0.1:8080 --clients 64 --seconds 60 [--runs FILE] [--kill-pid PID --kill-after 30]
#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

const char* USAGE =
    "usage: bw_loadtest [--url http://HOST:PORT] [--clients N] [--seconds S] [--mix LOGIN:SUBMIT:READ]\n"
    "                   [--think MS] [--run NAME] [--runs FILE] [--metrics] [--kill-pid PID --kill-after S]\n"
    "  --mix        relative shares of logins, score submissions and top-99 reads (default 1:4:5)\n"
    "  --runs FILE  recorded runs, one SubmitRun body a line ({\"Score\",\"Days\",\"Coins\",\"Replays\"}, as\n"
    "               tools/loadtest/record_runs.sh writes them): submissions send these, each once;\n"
    "               once all are sent, a client reads instead\n"
    "  --metrics    print the server's verification lines of /metrics at the end\n"
    "  --think MS   a client's mean pause between requests (default 0: at once)\n"
    "  --run NAME   names this run's accounts (default: the start time), so runs do not share players\n"
    "  --kill-pid   a server process to kill with SIGKILL after --kill-after seconds (default: half the run)\n";

enum Op { LOGIN, SUBMIT, READ, OPS };
const char* OP_NAMES[OPS] = {"Login", "UpdateLeaderboardScore", "GetLeaderboard"};

// The recorded runs, handed out once each across all clients.
struct RunPool {
    std::vector<json> runs;
    std::atomic<size_t> next{0};
    const json* Take() {
        size_t i = next++;
        return i < runs.size() ? &runs[i] : nullptr;
    }
};

struct Sample {
    Op op;
    Clock::time_point start, end;
    bool ok;
};

struct ClientResult {
    std::vector<Sample> samples;
    std::map<std::string, long> errorKinds;
    long long bestAcked = -1, bestTried = -1;  // the best score acknowledged, and the best sent
    long busy = 0;                             // 503 answers waited out and sent again
    double busyWaitS = 0;
    std::string customId;
    std::string firstErrors;
};

struct Target {
    std::string host;
    int port = 80;
};

void RunClient(const Target& t, const std::string& customId, const int mix[OPS], int thinkMs, Clock::time_point end,
               unsigned seed, RunPool* pool, ClientResult& out) {
    httplib::Client http(t.host, t.port);
    http.set_keep_alive(true);
    http.set_tcp_nodelay(true);
    http.set_connection_timeout(5);
    http.set_read_timeout(10);
    std::mt19937 rng(seed);
    std::string ticket;
    long long score = 0;
    out.customId = customId;
    const std::string submitPath = pool ? "/v1/SubmitRun" : "/v1/UpdateLeaderboardScore";
    auto call = [&](Op op, const json& body, json* answer) {
        httplib::Headers h;
        if (!ticket.empty() && op != LOGIN) h.emplace("Authorization", "Bearer " + ticket);
        const std::string path = op == SUBMIT ? submitPath : std::string("/v1/") + OP_NAMES[op];
        const std::string text = body.dump();
        Sample s{op, Clock::now(), {}, false};
        auto res = http.Post(path.c_str(), h, text, "application/json");
        // A busy server says when to come back: the game waits and sends the same request again.
        while (res && res->status == 503 && res->has_header("Retry-After") && Clock::now() < end) {
            ++out.busy;
            int wait = std::clamp(std::atoi(res->get_header_value("Retry-After").c_str()), 1, 30);
            out.busyWaitS += wait;
            std::this_thread::sleep_for(std::chrono::seconds(wait));
            s.start = Clock::now();  // the time measured is the answered request's own
            res = http.Post(path.c_str(), h, text, "application/json");
        }
        s.end = Clock::now();
        s.ok = res && res->status == 200;
        out.samples.push_back(s);
        if (!s.ok) {
            // A server that cannot be reached is not hammered in a tight loop.
            if (!res) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::string kind = res ? std::to_string(res->status) : httplib::to_string(res.error());
            if (out.errorKinds[kind]++ == 0 && out.firstErrors.size() < 400)
                out.firstErrors += std::string(OP_NAMES[op]) + ": " + kind + (res ? " " + res->body.substr(0, 120) : "") + "\n";
            return false;
        }
        if (answer) *answer = json::parse(res->body, nullptr, false);
        return true;
    };
    const int total = mix[LOGIN] + mix[SUBMIT] + mix[READ];
    while (Clock::now() < end) {
        // A player between two requests: a pause of 0 to twice the mean, so clients do not march in step.
        if (thinkMs > 0) std::this_thread::sleep_for(std::chrono::microseconds(rng() % unsigned(thinkMs * 2000 + 1)));
        Op op = ticket.empty() ? LOGIN : READ;
        if (!ticket.empty()) {
            int r = int(rng() % unsigned(total));
            op = r < mix[LOGIN] ? LOGIN : r < mix[LOGIN] + mix[SUBMIT] ? SUBMIT : READ;
        }
        json answer;
        if (op == LOGIN) {
            if (call(LOGIN, {{"CustomId", customId}}, &answer) && answer.is_object())
                ticket = answer.value("SessionTicket", "");
        } else if (op == SUBMIT && pool) {
            const json* run = pool->Take();
            if (!run) {
                call(READ, {{"StatisticName", "Score"}, {"StartPosition", 0}, {"MaxResultsCount", 99}}, nullptr);
                continue;
            }
            json body = *run;
            body["RunId"] = customId + "-" + std::to_string(++score);
            long long v = body.value("Score", 0LL);
            out.bestTried = std::max(out.bestTried, v);
            if (call(SUBMIT, body, nullptr)) out.bestAcked = std::max(out.bestAcked, v);
        } else if (op == SUBMIT) {
            // Rising values, so the best acknowledged one must be what the board shows at the end.
            long long v = ++score;
            out.bestTried = v;
            if (call(SUBMIT, {{"Value", v}}, nullptr)) out.bestAcked = v;
        } else {
            call(READ, {{"StatisticName", "Score"}, {"StartPosition", 0}, {"MaxResultsCount", 99}}, nullptr);
        }
    }
}

// Of sorted times.
double Percentile(const std::vector<double>& ms, double p) {
    return ms.empty() ? 0 : ms[std::min(ms.size() - 1, size_t(p * double(ms.size())))];
}

// After the run: each client's score as the board holds it, through a fresh login.
long long StoredScore(const Target& t, const std::string& customId) {
    httplib::Client http(t.host, t.port);
    http.set_connection_timeout(5);
    http.set_read_timeout(10);
    for (int attempt = 0; attempt < 5; ++attempt) {
        auto login = http.Post("/v1/Login", json{{"CustomId", customId}, {"CreateAccount", false}}.dump(), "application/json");
        if (!login || login->status != 200) continue;
        std::string ticket = json::parse(login->body, nullptr, false).value("SessionTicket", "");
        httplib::Headers h{{"Authorization", "Bearer " + ticket}};
        auto board = http.Post("/v1/GetLeaderboard", h, json{{"MaxResultsCount", 1}}.dump(), "application/json");
        if (!board || board->status != 200) continue;
        json mine = json::parse(board->body, nullptr, false)["Mine"];
        return mine.is_object() ? mine.value("StatValue", -1LL) : -1;
    }
    return -2;  // could not be read
}

// The verification lines of the server's /metrics.
std::string VerifyMetrics(const Target& t) {
    httplib::Client http(t.host, t.port);
    http.set_connection_timeout(5);
    auto res = http.Get("/metrics");
    if (!res || res->status != 200) return "  /metrics unreadable\n";
    std::string out, line;
    std::stringstream in(res->body);
    while (std::getline(in, line))
        if (line.find("verif") != std::string::npos && line[0] != '#') out += "  " + line + "\n";
    return out;
}

// Threads a process still has.
int Threads(long pid) {
    int n = 0;
    if (DIR* d = ::opendir(("/proc/" + std::to_string(pid) + "/task").c_str())) {
        while (dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
        ::closedir(d);
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    std::string url = "http://127.0.0.1:8080", run;
    int clients = 64, seconds = 60, thinkMs = 0;
    std::string runsFile;
    bool metrics = false;
    int mix[OPS] = {1, 4, 5};
    long killPid = 0;
    double killAfter = -1;
    for (int i = 1; i < argc; ++i) {
        std::string k = argv[i];
        if (k == "--help") {
            std::printf("%s", USAGE);
            return 0;
        }
        if (k == "--metrics") {
            metrics = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s", USAGE);
            return 2;
        }
        const char* v = argv[++i];
        if (k == "--url") url = v;
        else if (k == "--clients") clients = std::max(1, std::atoi(v));
        else if (k == "--seconds") seconds = std::max(1, std::atoi(v));
        else if (k == "--run") run = v;
        else if (k == "--runs") runsFile = v;
        else if (k == "--think") thinkMs = std::max(0, std::atoi(v));
        else if (k == "--kill-pid") killPid = std::atol(v);
        else if (k == "--kill-after") killAfter = std::atof(v);
        else if (k == "--mix") {
            if (std::sscanf(v, "%d:%d:%d", &mix[LOGIN], &mix[SUBMIT], &mix[READ]) != 3 || mix[LOGIN] < 0 || mix[SUBMIT] < 0 ||
                mix[READ] < 0 || mix[LOGIN] + mix[SUBMIT] + mix[READ] == 0) {
                std::fprintf(stderr, "bw_loadtest: --mix takes LOGIN:SUBMIT:READ, e.g. 1:4:5\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "%s", USAGE);
            return 2;
        }
    }
    if (url.rfind("http://", 0) != 0) {
        std::fprintf(stderr, "bw_loadtest: only http:// addresses\n");
        return 2;
    }
    std::string rest = url.substr(7);
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    auto colon = rest.rfind(':');
    Target target{colon == std::string::npos ? rest : rest.substr(0, colon),
                  colon == std::string::npos ? 80 : std::atoi(rest.c_str() + colon + 1)};
    if (run.empty()) run = std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
    if (killPid > 0 && killAfter < 0) killAfter = seconds / 2.0;

    std::unique_ptr<RunPool> pool;
    if (!runsFile.empty()) {
        pool = std::make_unique<RunPool>();
        std::ifstream in(runsFile);
        for (std::string line; std::getline(in, line);) {
            json r = json::parse(line, nullptr, false);
            if (r.is_object() && r.contains("Replays")) pool->runs.push_back(std::move(r));
        }
        if (pool->runs.empty()) {
            std::fprintf(stderr, "bw_loadtest: no runs in %s\n", runsFile.c_str());
            return 2;
        }
        OP_NAMES[SUBMIT] = "SubmitRun";
    }

    std::vector<ClientResult> results(static_cast<size_t>(clients));
    auto start = Clock::now(), end = start + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back(RunClient, std::cref(target), "load-" + run + "-" + std::to_string(c), mix, thinkMs, end,
                             unsigned(c) * 7919u + 1u, pool.get(), std::ref(results[size_t(c)]));
    // A killed process takes a moment to go (its threads end, its sockets close): a request that
    // reaches it meanwhile is in flight on it too. It is gone once only its zombie is left.
    Clock::time_point killedAt{}, diedAt{};
    if (killPid > 0) {
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(killAfter)));
        killedAt = Clock::now();
        if (::kill(pid_t(killPid), SIGKILL) != 0) {
            std::perror("bw_loadtest: kill");
            killedAt = {};
        }
        const std::string stat = "/proc/" + std::to_string(killPid) + "/stat";
        while (killedAt != Clock::time_point{}) {
            std::string text;
            if (FILE* f = std::fopen(stat.c_str(), "r")) {
                char buf[512];
                text.assign(buf, std::fread(buf, 1, sizeof buf, f));
                std::fclose(f);
            }
            auto paren = text.rfind(')');
            char state = paren == std::string::npos || paren + 2 >= text.size() ? 'X' : text[paren + 2];
            // The leader is a zombie while its other threads still end, and its sockets close
            // only with the last of them.
            if (state == 'X' || (state == 'Z' && Threads(killPid) <= 1)) break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        diedAt = Clock::now();
    }
    for (auto& t : threads) t.join();
    double wall = std::chrono::duration<double>(Clock::now() - start).count();

    std::vector<double> ms[OPS], all;
    long errors[OPS] = {}, totalErrors = 0, inFlight = 0, inFlightErrors = 0, laterErrors = 0, earlierErrors = 0;
    std::map<std::string, long> kinds;
    std::string firstErrors;
    long busy = 0;
    double busyWaitS = 0;
    for (auto& r : results) {
        busy += r.busy;
        busyWaitS += r.busyWaitS;
        for (auto& s : r.samples) {
            double d = std::chrono::duration<double, std::milli>(s.end - s.start).count();
            ms[s.op].push_back(d);
            all.push_back(d);
            if (!s.ok) ++errors[s.op], ++totalErrors;
            if (killedAt != Clock::time_point{}) {
                bool during = s.start <= diedAt && s.end >= killedAt;
                inFlight += during;
                if (!s.ok) (during ? inFlightErrors : s.start > diedAt ? laterErrors : earlierErrors)++;
                if (!s.ok && s.start > diedAt && laterErrors <= 5)
                    std::fprintf(stderr, "bw_loadtest: %s failed %.0f ms after the process was gone (took %.1f ms)\n",
                                 OP_NAMES[s.op], std::chrono::duration<double, std::milli>(s.start - diedAt).count(),
                                 std::chrono::duration<double, std::milli>(s.end - s.start).count());
            }
        }
        for (auto& [k, n] : r.errorKinds) kinds[k] += n;
        if (firstErrors.size() < 800) firstErrors += r.firstErrors;
    }
    for (auto& m : ms) std::sort(m.begin(), m.end());
    std::sort(all.begin(), all.end());
    std::printf("bw_loadtest: %d clients (pause %d ms), %.1f s, %zu requests, %.0f requests/s, errors %ld\n", clients, thinkMs, wall, all.size(),
                double(all.size()) / wall, totalErrors);
    for (int op = 0; op < OPS; ++op)
        std::printf("  %-24s %8zu requests  errors %5ld  p50 %7.2f ms  p99 %7.2f ms  max %7.2f ms\n", OP_NAMES[op], ms[op].size(),
                    errors[op], Percentile(ms[op], 0.5), Percentile(ms[op], 0.99), ms[op].empty() ? 0.0 : ms[op].back());
    std::printf("  %-24s %8zu requests  errors %5ld  p50 %7.2f ms  p99 %7.2f ms\n", "all", all.size(), totalErrors,
                Percentile(all, 0.5), Percentile(all, 0.99));
    for (auto& [k, n] : kinds) std::printf("  error %s: %ld\n", k.c_str(), n);
    std::printf("  busy (503 with Retry-After, waited out and sent again) %ld, waited %.0f s in all\n", busy, busyWaitS);
    if (pool)
        std::printf("  runs sent %zu of %zu\n", std::min(pool->next.load(), pool->runs.size()), pool->runs.size());
    if (metrics) std::printf("%s", VerifyMetrics(target).c_str());
    if (!firstErrors.empty()) std::fprintf(stderr, "%s", firstErrors.c_str());

    // Acknowledged writes: every client's best acknowledged score must be stored (a better one
    // that failed in flight may have been applied too: it counts as not lost, not as acknowledged).
    long lost = 0, unreadable = 0, checked = 0;
    for (auto& r : results) {
        if (r.bestAcked < 0) continue;
        long long stored = StoredScore(target, r.customId);
        ++checked;
        if (stored == -2) ++unreadable;
        else if (stored < r.bestAcked || stored > r.bestTried) ++lost;
    }
    std::printf("  acknowledged writes checked %ld, lost %ld, unreadable %ld\n", checked, lost, unreadable);
    if (killedAt != Clock::time_point{})
        std::printf("  killed pid %ld at %.1f s, gone %.1f ms later: %ld requests in flight on all processes meanwhile,"
                    " %ld of them failed; errors before %ld, after %ld\n",
                    killPid, std::chrono::duration<double>(killedAt - start).count(),
                    std::chrono::duration<double, std::milli>(diedAt - killedAt).count(), inFlight, inFlightErrors, earlierErrors,
                    laterErrors);
    bool ok = lost == 0 && unreadable == 0 && (killedAt == Clock::time_point{} ? totalErrors == 0 : laterErrors + earlierErrors == 0);
    return ok ? 0 : 1;
}
