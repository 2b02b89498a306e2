// brambleway-server: the game's backend over HTTP, and optionally a content folder for updates.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "backend/BackendService.h"
#include "server/core/BackendHttpServer.h"
#include "server/core/PgDb.h"

namespace {

const char* HELP = R"(brambleway-server: the Brambleway game backend over HTTP (JSON).

Usage: brambleway-server [options]
  --port N           port to listen on (default 8080; 0 picks a free one)
  --host ADDR        address to listen on (default 0.0.0.0)
  --db TARGET        storage: an SQLite file (default brambleway-backend.sqlite) or
                     postgresql://user@host:port/dbname for PostgreSQL
  --pool N           PostgreSQL connections per process (default 16)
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
  --title-data FILE  a JSON object of title data keys and texts to store at start
  --leaderboard-cache-ms N
                     serve the top of the leaderboard from memory for N ms (default 1000;
                     0 reads it afresh every time); the caller's own row is always fresh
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
Operations: UpdateLeaderboardScore, UpdateLeaderboardLevel, GetLeaderboard, UpdateDataTalent,
GetUserData, GetPlayerProfile, GetUserGold, UpdateUserGold, GetTitleData,
UpdateUserTitleDisplayName.

Scaling: each process keeps no state of its own (tickets live in the database), so run as many
as needed behind any HTTP load balancer, all over one PostgreSQL database.
)";

bws::BackendHttpServer* g_server = nullptr;
void OnSignal(int) {
    if (g_server) g_server->Stop();
}

bool ParseInt(const char* s, long long lo, long long hi, long long& out) {
    char* end = nullptr;
    long long v = std::strtoll(s, &end, 10);
    if (!s[0] || *end || v < lo || v > hi) return false;
    out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bws::BackendHttpServer::Options opt;
    opt.port = 8080;
    std::string db = "brambleway-backend.sqlite", titleFile;
    long long pool = 16, cacheMs = 1000;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::cerr << "brambleway-server: " << a << " needs a value (see --help)\n";
                std::exit(2);
            }
            return argv[++i];
        };
        long long v = 0;
        auto number = [&](long long lo, long long hi) {
            const char* s = next();
            if (!ParseInt(s, lo, hi, v)) {
                std::cerr << "brambleway-server: " << a << " takes a number from " << lo << " to " << hi << "\n";
                std::exit(2);
            }
            return v;
        };
        if (a == "--help" || a == "-h") { std::cout << HELP; return 0; }
        else if (a == "--version") { std::cout << "brambleway-server " << BW_VERSION << "\n"; return 0; }
        else if (a == "--port") opt.port = int(number(0, 65535));
        else if (a == "--host") opt.host = next();
        else if (a == "--db") db = next();
        else if (a == "--pool") pool = number(1, 1000);
        else if (a == "--threads") opt.threads = int(number(1, 4096));
        else if (a == "--max-body") opt.maxBodyBytes = size_t(number(256, 64 * 1024 * 1024));
        else if (a == "--timeout") opt.timeoutSeconds = int(number(1, 3600));
        else if (a == "--request-timeout") opt.requestSeconds = int(number(1, 3600));
        else if (a == "--max-per-address") opt.maxConnectionsPerAddress = int(number(0, 1000000));
        else if (a == "--title-data") titleFile = next();
        else if (a == "--leaderboard-cache-ms") cacheMs = number(0, 60000);
        else if (a == "--content") opt.contentDir = next();
        else if (a == "--web") opt.webDir = next();
        else {
            std::cerr << "brambleway-server: unknown option " << a << " (see --help)\n";
            return 2;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    try {
        bws::BackendService service(bws::OpenSqlDb(db, int(pool)));
        service.SetLeaderboardCacheMs(int(cacheMs));
        if (!titleFile.empty()) {
            std::ifstream in(titleFile);
            auto j = nlohmann::json::parse(in, nullptr, false);
            if (!in || j.is_discarded() || !j.is_object()) {
                std::cerr << "brambleway-server: " << titleFile << " is not a JSON object\n";
                return 2;
            }
            for (auto& [k, v] : j.items())
                if (v.is_string()) service.SetTitleData(k, v.get<std::string>());
        }
        bws::BackendHttpServer server(service, opt);
        g_server = &server;
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        if (server.Start() < 0) {
            std::cerr << "brambleway-server: " << server.Error() << "\n";
            return 1;
        }
        // Storage is named by its kind only: a PostgreSQL address may carry a password.
        std::cout << "brambleway-server listening on port " << server.Port() << " (" << service.Db().Kind() << ")"
                  << std::endl;
        pause();
        server.Stop();
        g_server = nullptr;
    } catch (const std::exception& e) {
        std::cerr << "brambleway-server: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
