#pragma once
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "backend/GameRules.h"
#include "backend/BackendMetrics.h"
#include "backend/RateLimiter.h"
#include "backend/SqlDb.h"
#include "backend/VerifierPool.h"

namespace bws {

// The game backend's requests over one database, shared by the network server and the game's
// embedded backend. Handle() takes an operation name, the caller's session ticket and the JSON
// body and answers an HTTP-like status with a JSON body ({"error": ..., "errorMessage": ...} on
// failure). Every operation but Login needs a valid ticket (401 otherwise, nothing changed);
// Logout revokes the caller's ticket ({"AllSessions": true}: every ticket of the player).
// Secrets (custom ids, tickets) are stored only as hashes. Safe to call from many threads.
// The backend is the authority for what it stores: scores and days come only from runs whose
// replays it played again (SubmitRun), coins change only by what earns or spends them (a run's
// verified reward, the advert reward within its daily limit, a talent bought at the price of
// its table), user data keys are a fixed set with their ranges.
//   BackendService svc(OpenSqlite("backend.sqlite"));
//   auto r = svc.Handle("Login", "", {{"CustomId", id}});
class BackendService {
public:
    struct Reply {
        int status = 200;
        nlohmann::json body = nlohmann::json::object();
        int retryAfter = 0;  // seconds, for a Retry-After header; 0 for none
    };

    // The operator's settings (the server's options).
    struct Policy {
        bool verifyRuns = true;           // off only for a test server: scores are then taken as sent
        int advertRewardsPerDay = 10;     // advert rewards of one player in one UTC day
        int maxSessionsPerPlayer = 8;     // live tickets of one account; a new login ends the oldest
        int accountsPerAddressHour = 20;  // new accounts from one client address in an hour (0: no cap)
        int verifyWorkers = 2;            // runs played again at once (each by a verifier process)
        int verifyQueue = 16;             // submissions that may wait for one; more get 503
    };
    static constexpr long long ADVERT_REWARD_COINS = 1000;

    static constexpr int MAX_LEADERBOARD_COUNT = 100;
    static constexpr int64_t TICKET_SECONDS = 24 * 3600;     // a session ticket lives this long
    static constexpr int MAX_JSON_DEPTH = 32;                // nesting of arrays and objects in a request body

    explicit BackendService(std::unique_ptr<SqlDb> db);

    // `address` is the client's network address (empty for the embedded backend): account
    // creation is limited per address.
    Reply Handle(const std::string& operation, const std::string& ticket, const nlohmann::json& body,
                 const std::string& address = "");
    // The same from the body's text as a client sent it ("" is an empty object): text that is not
    // JSON, or nests deeper than MAX_JSON_DEPTH, is refused with 400 before anything is built from it.
    Reply HandleText(const std::string& operation, const std::string& ticket, std::string_view body,
                     const std::string& address = "");

    // The game's rules (run replays, talent prices). Without them runs cannot be verified (503)
    // and talents cannot be bought.
    void SetRules(std::shared_ptr<const GameRules> rules) { m_rules = std::move(rules); }
    void SetPolicy(const Policy& policy);
    const Policy& GetPolicy() const { return m_policy; }
    const VerifierPool& Verifiers() const { return *m_pool; }

    // Title-wide data, set by the operator (the server's --title-data file).
    void SetTitleData(const std::string& key, const std::string& value);
    const SqlDb& Db() const { return *m_db; }
    // Whether the database answers a trivial query now.
    bool Reachable();
    int SchemaVersionAtStart() const { return m_schemaVersion; }

    // The top of a leaderboard may be served from memory for this long (0: never); the caller's
    // own row is always read afresh.
    void SetLeaderboardCacheMs(int ms) { m_cacheMs = std::clamp(ms, 0, MAX_CACHE_MS); }
    static constexpr int MAX_CACHE_MS = 1000;  // what one process answers from memory is at most this stale

    // Requests of one player per second, with a burst (0: no limit); more are answered 429.
    void SetPlayerRateLimit(double perSecond, double burst) { m_playerLimit.Set(perSecond, burst); }
    BackendMetrics& Metrics() { return m_metrics; }

    // Test hook: the clock in seconds since the epoch.
    void SetClock(std::function<int64_t()> now) { m_now = std::move(now); }

    // Whether `op` names an operation (the metrics label only these).
    static bool IsOperation(const std::string& op);

private:
    void CreateSchema();
    std::string PlayerOfTicket(const std::string& ticket);
    Reply Login(const nlohmann::json& body, const std::string& address);
    Reply Logout(const std::string& player, const std::string& ticket, const nlohmann::json& body);
    Reply SubmitRun(const std::string& player, const nlohmann::json& body);
    Reply GetRunReplay(const std::string& player, const nlohmann::json& body);
    Reply ClaimAdvertReward(const std::string& player, const nlohmann::json& body);
    void RecordBest(SqlConn& c, const std::string& player, const std::string& name, long long value);
    int64_t NextReached();
    Reply UpdateStatistics(const std::string& player, const std::string& name, const nlohmann::json& body);
    Reply GetLeaderboard(const std::string& player, const nlohmann::json& body);
    Reply UpdateUserData(const std::string& player, const nlohmann::json& body);
    Reply GetUserData(const std::string& player);
    Reply GetPlayerProfile(const std::string& player, const nlohmann::json& body);
    Reply GetUserGold(const std::string& player);
    Reply UpdateUserGold(const std::string& player, const nlohmann::json& body);
    Reply GetTitleData();
    Reply UpdateDisplayName(const std::string& player, const nlohmann::json& body);
    nlohmann::json StatisticsOf(SqlConn& c, const std::string& player);
    // The 0-based place of a row on its statistic's board, from the kept counts.
    static long long RankOf(SqlConn& c, const std::string& name, long long value, long long reachedAt,
                            const std::string& player);
    // Where the page at `start` begins: at most value `top`, after `skip` rows of up to that value.
    static void PageStart(SqlConn& c, const std::string& name, long long start, long long& top, long long& skip);

    std::unique_ptr<SqlDb> m_db;
    std::shared_ptr<const GameRules> m_rules;
    Policy m_policy;
    std::unique_ptr<VerifierPool> m_pool;
    std::function<int64_t()> m_now;
    std::atomic<int64_t> m_lastReached{0};  // microseconds, strictly rising: equal values rank by who came first
    int m_cacheMs = 0;
    int m_schemaVersion = 0;
    RateLimiter m_playerLimit;
    BackendMetrics m_metrics;
    std::mutex m_cacheMutex;
    struct CachedTop {
        std::chrono::steady_clock::time_point at;
        nlohmann::json entries;
    };
    std::map<std::string, CachedTop> m_cache;  // by statistic, start and count
};

// Whether the arrays and objects of a JSON text nest at most maxDepth deep (brackets inside strings
// do not count). Linear and without recursion, so it can run on any text before a parser does.
bool JsonDepthWithin(std::string_view text, int maxDepth);

// Lower-case hex of a BLAKE2b hash, used for stored secrets (all of them long and random).
std::string HashSecret(const std::string& secret);
// Random bytes as lower-case hex.
std::string RandomHex(size_t bytes);

}  // namespace bws
