// brambleway-server: the game's backend over HTTP, and optionally a content folder for updates.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "backend/BackendService.h"
#include "backend/VerifierProcess.h"
#include "engine/content/DeviceInfo.h"
#include "game/driver/RunVerifier.h"
#include "game/online/ContentRules.h"
#include "server/core/BackendHttpServer.h"
#include "server/core/PgDb.h"

namespace {

// The defaults quoted in this text are written by hand, not taken from the variables in main, so a
// changed default such as the port 8080 or the pool of 16 has to be changed in both places. The
// switch --verify-worker is left out because the server passes it to its own child processes. As a
// raw string, the text ends at the first closing parenthesis followed directly by a double quote.
const char* HELP = R"(brambleway-server: the Brambleway game backend over HTTP (JSON).

Usage: brambleway-server [options]
  --port N           port to listen on (default 8080; 0 picks a free one)
  --host ADDR        address to listen on (default 0.0.0.0)
  --db TARGET        storage: an SQLite file (default brambleway-backend.sqlite) or
                     postgresql://user@host:port/dbname for PostgreSQL
  --pool N           PostgreSQL connections per process (default 16)
  --readers N        SQLite read-only connections beside its one writer (default 4)
  --threads N        requests handled at once (default 64)
  --max-body BYTES   largest request body accepted, as sent: compressed or chunked bodies
                     are refused (default 16384)
  --timeout SECONDS  a connection that sends or reads nothing this long is closed, also one
                     idle between requests (default 5)
  --request-timeout SECONDS
                     the headers and body of one request must arrive within this (default 10)
  --max-per-address N
                     open connections of one client address; more are answered 503 (default
                     16; 0: no cap; raise it for load tests from one machine)
  --max-run-body BYTES
                     largest SubmitRun body, which carries a run's replays (default 327680)
  --verify-runs on|off
                     play every submitted run again before its score, days and coins are
                     recorded (default on); off only for a test server: runs and the plain
                     score updates are then taken as sent
  --verify-workers N verifier processes that play runs again (default 2)
  --verify-queue N   submitted runs that may wait for one; more are answered 503 with
                     Retry-After (default 16)
  --game-content DIR the game's shipped-files folder whose rules and tables verify runs and
                     price talents (default: the content installed with the server, else the
                     game's)
  --advert-rewards-per-day N
                     advert rewards one player may claim in a UTC day (default 10)
  --sessions-per-account N
                     live session tickets of one account; a new login ends the oldest
                     (default 8)
  --accounts-per-address N
                     new accounts one client address may make in an hour; more are answered
                     429 (default 20; 0: no cap)
  --title-data FILE  a JSON object of title data keys and texts to store at start
  --leaderboard-cache-ms N
                     serve the top of the leaderboard from memory for N ms (0 to 1000,
                     default 1000; 0 reads it afresh every time); the caller's own row is
                     always fresh
  --max-queue N      whole requests waiting for a worker; more are answered 503 with
                     Retry-After (default 1024; 0: no bound)
  --rate-per-player N[:BURST]
                     requests per second of one player, BURST at once (default 10:30;
                     0: no limit); more are answered 429
  --rate-per-address N[:BURST]
                     requests per second of one client address (default 50:100; 0: no
                     limit); more are answered 429
  --trusted-proxy ADDR
                     a load balancer at ADDR (repeatable): its X-Forwarded-For names the
                     client, and it has no connection cap
  --no-access-log    no line per request on standard output
  --content DIR      also serve the files of DIR under / (content updates): regular files
                     only, and links only when what they lead to lies inside DIR
  --web DIR          also serve the built web page in DIR (build-web/) under /, with
                     the right types and its precompressed .br and .gz files; the page then
                     plays against this server as its backend
  --help             this text
  --version          the version

Requests: POST /v1/<operation> with a JSON body. Login first:
  POST /v1/Login {"CustomId": "<secret id of the installation>"}
    -> {"PlayerId": ..., "SessionTicket": ..., "NewlyCreated": ...}
and send "Authorization: Bearer <SessionTicket>" with every other request (401 without it).
Operations: Logout ({"AllSessions": true} revokes every ticket of the player), SubmitRun,
GetRunReplay, GetLeaderboard, ClaimAdvertReward, UpdateDataTalent, GetUserData,
GetPlayerProfile, GetUserGold, GetTitleData, UpdateUserTitleDisplayName; UpdateLeaderboardScore
and UpdateLeaderboardLevel only with --verify-runs off; UpdateUserGold is refused (coins are
earned and spent by the operations above).

GET /healthz answers 200 while the database answers (503 otherwise), GET /metrics the
request counters and latencies in the Prometheus text format.

Scaling: each process keeps no state of its own (tickets live in the database), so run as many
as needed behind any HTTP load balancer, all over one PostgreSQL database. The schema is
migrated at start, once, also when several processes start together. SIGTERM stops taking
connections and lets the requests in flight finish.
)";

// Path of the running binary, used both to find the content installed beside it and to start the
// verifier processes. readlink writes no terminating NUL, so the string is built from the returned
// length. When the link cannot be read, the bare program name stands in.
std::string SelfPath() {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    return n > 0 ? std::string(exe, size_t(n)) : std::string("brambleway-server");
}

// The game content installed with the server, else the game's own (installed or built).
std::string DefaultGameContent() {
    const std::string self = SelfPath();
    // The folder is found relative to the binary: /usr/bin/brambleway-server gives
    // /usr/bin/../share/brambleway-server/content. If the path has no slash, rfind gives npos,
    // adding 1 wraps it to 0, and the result is relative to the working directory.
    const std::string installed = self.substr(0, self.rfind('/') + 1) + "../share/brambleway-server/content";
    struct stat st {};
    // Version.xml serves as the mark of an installed content folder; a folder without it is passed
    // over for the game's own.
    if (::stat((installed + "/Version.xml").c_str(), &st) == 0) return installed;
    return eng::DeviceInfo::ShippedDir();
}

// Takes a whole decimal number within lo and hi, both included, and leaves out untouched on
// failure. Text after the digits fails, so "80x" is refused, and so is an empty string, which
// strtoll alone would read as 0. A number too large for long long comes back as the largest one,
// so it fails the range check for any hi below that.
bool ParseInt(const char* s, long long lo, long long hi, long long& out) {
    char* end = nullptr;
    long long v = std::strtoll(s, &end, 10);
    if (!s[0] || *end || v < lo || v > hi) return false;
    out = v;
    return true;
}

// "N" or "N:BURST"; a burst defaults to three times the rate (players) or twice (addresses).
bool ParseRate(const char* s, double burstFactor, double& rate, double& burst) {
    // Without a colon, substr(0, npos) is the whole text. "10" with a factor of 3 gives rate 10
    // and burst 30, and "10:40" gives 10 and 40. "10:" is refused because the part after the colon
    // is empty. A rate may be 0 but a written burst is at least 1.
    std::string t = s;
    auto colon = t.find(':');
    long long r = 0, b = 0;
    if (!ParseInt(t.substr(0, colon).c_str(), 0, 1000000, r)) return false;
    if (colon != std::string::npos && (!ParseInt(t.substr(colon + 1).c_str(), 1, 1000000, b))) return false;
    // Both results are written only after both parts have parsed, so a refused text leaves the
    // caller's defaults as they were.
    rate = double(r);
    burst = colon == std::string::npos ? rate * burstFactor : double(b);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bws::BackendHttpServer::Options opt;
    opt.port = 8080;
    opt.accessLog = true;
    std::string db = "brambleway-backend.sqlite", titleFile;
    // These are long long because number returns that type. The option ranges keep them small
    // enough for the casts to int further down. The pool of 16 is passed on explicitly, so the
    // default of 8 declared for OpenSqlDb does not apply here.
    long long pool = 16, readers = 4, cacheMs = 1000;
    bws::BackendService::Policy policy;
    std::string gameContent;
    bool verifyWorker = false;  // this process is one of a server's run verifiers
    double playerRate = 10, playerBurst = 30;
    // The rate limit per address goes to the HTTP server through opt, while the one per player is
    // held in locals and handed to the service later.
    opt.ratePerAddress = 50;
    opt.burstPerAddress = 100;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the argument after the current option and moves i onto it, so the loop's own step
        // then skips the value. It must be called just once for each option that has a value: a
        // second call would swallow the next option.
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::cerr << "brambleway-server: " << a << " needs a value (see --help)\n";
                std::exit(2);
            }
            return argv[++i];
        };
        long long v = 0;
        // Reads the option's value and checks its range, ending the process with status 2 when it
        // does not fit. It captures i through next, so calling it also consumes an argument.
        // Status 2 stands for a bad command line or title data file, 1 for a server that cannot
        // start.
        auto number = [&](long long lo, long long hi) {
            const char* s = next();
            if (!ParseInt(s, lo, hi, v)) {
                std::cerr << "brambleway-server: " << a << " takes a number from " << lo << " to " << hi << "\n";
                std::exit(2);
            }
            return v;
        };
        // Options are handled in order, so --help or --version ends the program as soon as it is
        // reached: a bad value before it is still reported, and anything after it is not looked
        // at.
        if (a == "--help" || a == "-h") { std::cout << HELP; return 0; }
        else if (a == "--version") { std::cout << "brambleway-server " << BW_VERSION << "\n"; return 0; }
        else if (a == "--port") opt.port = int(number(0, 65535));
        else if (a == "--host") opt.host = next();
        else if (a == "--db") db = next();
        else if (a == "--pool") pool = number(1, 1000);
        else if (a == "--readers") readers = number(0, 64);
        else if (a == "--threads") opt.threads = int(number(1, 4096));
        else if (a == "--max-body") opt.maxBodyBytes = size_t(number(256, 64 * 1024 * 1024));
        else if (a == "--timeout") opt.timeoutSeconds = int(number(1, 3600));
        else if (a == "--request-timeout") opt.requestSeconds = int(number(1, 3600));
        else if (a == "--max-per-address") opt.maxConnectionsPerAddress = int(number(0, 1000000));
        else if (a == "--title-data") titleFile = next();
        else if (a == "--max-run-body") opt.maxRunBodyBytes = size_t(number(1024, 64 * 1024 * 1024));
        else if (a == "--verify-runs") {
            std::string v = next();
            if (v != "on" && v != "off") {
                std::cerr << "brambleway-server: --verify-runs takes on or off\n";
                return 2;
            }
            policy.verifyRuns = v == "on";
        }
        else if (a == "--verify-workers") policy.verifyWorkers = int(number(1, 256));
        else if (a == "--verify-queue") policy.verifyQueue = int(number(0, 100000));
        else if (a == "--game-content") gameContent = next();
        else if (a == "--verify-worker") verifyWorker = true;
        else if (a == "--advert-rewards-per-day") policy.advertRewardsPerDay = int(number(0, 1000));
        else if (a == "--sessions-per-account") policy.maxSessionsPerPlayer = int(number(1, 1000));
        else if (a == "--accounts-per-address") policy.accountsPerAddressHour = int(number(0, 1000000));
        else if (a == "--leaderboard-cache-ms") cacheMs = number(0, bws::BackendService::MAX_CACHE_MS);
        else if (a == "--max-queue") opt.maxQueued = size_t(number(0, 1000000));
        else if (a == "--rate-per-player" || a == "--rate-per-address") {
            const char* s = next();
            bool player = a == "--rate-per-player";
            // Each conditional yields a reference to one of two doubles, so ParseRate writes
            // straight into the setting that was named. With a plain N, "--rate-per-player 20"
            // gets a burst of 60 and "--rate-per-address 20" one of 40.
            if (!ParseRate(s, player ? 3 : 2, player ? playerRate : opt.ratePerAddress,
                           player ? playerBurst : opt.burstPerAddress)) {
                std::cerr << "brambleway-server: " << a << " takes N or N:BURST (requests per second)\n";
                return 2;
            }
        }
        else if (a == "--trusted-proxy") opt.trustedProxies.push_back(next());
        else if (a == "--no-access-log") opt.accessLog = false;
        else if (a == "--content") opt.contentDir = next();
        else if (a == "--web") opt.webDir = next();
        else {
            std::cerr << "brambleway-server: unknown option " << a << " (see --help)\n";
            return 2;
        }
    }
    // Without this, writing to a socket or pipe whose other end has closed would kill the whole
    // process; now the write fails with an error instead. It comes before the branch below, so it
    // holds for verifier processes too.
    std::signal(SIGPIPE, SIG_IGN);
    // A verifier process leaves main here, before the database is opened or a port is taken. It
    // needs the game content and nothing of the server's other settings.
    if (verifyWorker) {
        eng::DeviceInfo::SetShippedDir(gameContent.empty() ? DefaultGameContent() : gameContent);
        return ServeRunVerifications(eng::DeviceInfo::ShippedDir());
    }
    // Stop signals are taken by the main thread alone, outside any handler: every thread made
    // from here on inherits the blocked set.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    // sigwait further down needs these signals blocked, and this must come before the first thread
    // is made: a thread with them unblocked could take SIGTERM with its default action and end the
    // process at once. A stop signal that arrives during startup stays pending until sigwait
    // collects it.
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    try {
        // The service takes over the database and gets its settings, rules and title data in the
        // steps that follow, all before the HTTP server starts, so the first request already meets
        // the finished setup.
        bws::BackendService service(bws::OpenSqlDb(db, int(pool), int(readers)));
        service.SetLeaderboardCacheMs(int(cacheMs));
        service.SetPolicy(policy);
        // Runs are played again by verifier processes: this binary, started as one.
        const std::string contentDir = gameContent.empty() ? DefaultGameContent() : gameContent;
        // The content folder is settled here and passed on explicitly, so the verifiers play runs
        // with the same rules as this process loads. The child's main reads these arguments and
        // takes the verifyWorker branch.
        std::vector<std::string> worker{SelfPath(), "--verify-worker", "--game-content", contentDir};
        // The pool is shared because the callback given to the rules holds a copy of the pointer,
        // which keeps the processes available for as long as that callback exists.
        auto processes = std::make_shared<bws::VerifierProcessPool>(worker, policy.verifyWorkers);
        std::string why;
        // The content is loaded even with --verify-runs off, since talent prices come from it as
        // well. A null result leaves the reason in why. With verification on that ends the start
        // with status 1; with it off the server goes on without talent purchases.
        auto rules = ContentRules::LoadShipped(contentDir, [processes](const std::string& replays) { return processes->Verify(replays); }, why);
        if (rules) {
            service.SetRules(rules);
            std::cout << "brambleway-server: game content " << rules->ContentVersion() << " verifies runs and prices talents"
                      << std::endl;
        } else if (policy.verifyRuns) {
            std::cerr << "brambleway-server: cannot load the game's content from " << contentDir << " (" << why
                      << "); runs cannot be verified without it (--game-content DIR, or --verify-runs off)\n";
            return 1;
        } else {
            std::cerr << "brambleway-server: no game content (" << why << "): talents cannot be bought\n";
        }
        service.SetPlayerRateLimit(playerRate, playerBurst);
        if (!titleFile.empty()) {
            std::ifstream in(titleFile);
            // The last argument turns exceptions off, so malformed text gives a discarded value to
            // test for. Valid JSON of another shape, such as [1], is refused by the object check.
            auto j = nlohmann::json::parse(in, nullptr, false);
            if (!in || j.is_discarded() || !j.is_object()) {
                std::cerr << "brambleway-server: " << titleFile << " is not a JSON object\n";
                return 2;
            }
            for (auto& [k, v] : j.items())
                if (v.is_string()) service.SetTitleData(k, v.get<std::string>());
        }
        // Declared after the service it is given, so it is destroyed first, also when an exception
        // leaves this block.
        bws::BackendHttpServer server(service, opt);
        if (server.Start() < 0) {
            std::cerr << "brambleway-server: " << server.Error() << "\n";
            return 1;
        }
        // Storage is named by its kind only: a PostgreSQL address may carry a password.
        std::cout << "brambleway-server listening on port " << server.Port() << " (" << service.Db().Kind() << ", schema "
                  << service.SchemaVersionAtStart() << ")"
                  << std::endl;
        int sig = 0;
        // The main thread sleeps here for the server's whole life while other threads answer
        // requests. The signal that woke it is stored in sig, and shutdown then runs as ordinary
        // code, free of the limits on what a signal handler may call.
        sigwait(&stops, &sig);
        // No new connections from here; the requests in flight and those already whole finish.
        std::cout << "brambleway-server stopping (" << (sig == SIGTERM ? "SIGTERM" : "SIGINT")
                  << "): finishing the requests in flight" << std::endl;
        server.Stop();
        std::cout << "brambleway-server stopped" << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "brambleway-server: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
