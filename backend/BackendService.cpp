/*
 * Answers the game's requests about accounts, talents, coins, leaderboards and submitted runs from
 * an SQL store. HandleText bounds and parses the body, then Handle finds the player behind the
 * ticket and calls one method per operation, which replies with a status and a JSON body. Login
 * goes first and without a ticket, since it issues the one the others need. Coins move only inside
 * transactions, where a thrown Refusal undoes the writes made so far and carries the answer.
 * Talent purchases, advert claims and runs recognise a request sent again and do not apply it
 * twice.
 */
#include "backend/BackendService.h"

#include "backend/DisplayName.h"
#include "backend/RunPayload.h"
#include "engine/core/Log.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <vector>
#include <chrono>
#include <map>

#include <sodium.h>

#include "backend/Migrations.h"

using nlohmann::json;

namespace bws {

namespace {

// Part of the key of stored balances: another code here would make players start again from 0.
constexpr const char* CURRENCY = "GD";
// Lengths are in bytes, as std::string counts them. Several error texts below spell these numbers
// out, so a changed limit needs its text changed too.
constexpr size_t MAX_CUSTOM_ID = 128;
constexpr size_t MAX_KEY = 64, MAX_VALUE = 1024, MAX_KEYS_PER_WRITE = 32;
constexpr long long MAX_AMOUNT = 1000000000LL;
// The largest score, day count or coin reward a run may record: the game's values saturate at 32 bits.
constexpr long long MAX_STAT_VALUE = 1000000000LL;
constexpr size_t MAX_RUN_ID = 64;

BackendService::Reply Error(int status, const std::string& code, const std::string& message) {
    return {status, json{{"error", code}, {"errorMessage", message}}};
}

// Leaves out untouched on failure, so a default set by the caller survives. 5.0 and "5" are
// refused, as JSON holds them as a float and a text. An unsigned number past the signed range
// turns negative in the conversion, which the callers' lower bounds of 0 or 1 reject.
bool GetInt(const json& body, const char* key, long long& out, long long lo, long long hi) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_number_integer()) return false;
    long long v = it->get<long long>();
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

std::string GetText(const json& body, const char* key) {
    auto it = body.find(key);
    return (it != body.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

long long ToInt(const std::optional<std::string>& s) { return s ? std::atoll(s->c_str()) : 0; }

// Whole seconds, the unit of expires_at, created_at and submitted_at; reached_at is in
// microseconds instead (see NextReached).
int64_t SystemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// Counts open brackets in one pass without recursion, so the check itself cannot run deep. With
// maxDepth 1, "[[" fails at the second bracket. Whether the text is valid JSON is left to the
// parser.
bool JsonDepthWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char ch : text) {
        // Brackets inside a string are text, not nesting. The escaped flag lasts one character, so
        // a quote after one backslash stays inside the string and a quote after two ends it.
        if (inString) {
            if (escaped) escaped = false;
            else if (ch == '\\') escaped = true;
            else if (ch == '"') inString = false;
        } else if (ch == '"') {
            inString = true;
        } else if (ch == '[' || ch == '{') {
            if (++depth > maxDepth) return false;
        } else if ((ch == ']' || ch == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

// An unkeyed 32-byte BLAKE2b hash as 64 hex digits. Custom ids and tickets are stored only in this
// form and looked up by hashing the input again, so with another hash the stored accounts and
// sessions could no longer be found.
std::string HashSecret(const std::string& secret) {
    unsigned char h[32];
    crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), nullptr, 0);
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, h, sizeof h);
    return hex;
}

// Gives two hex digits per byte: RandomHex(8) is 16 characters. sodium_bin2hex also writes a
// closing zero, hence the extra character that pop_back takes off again.
std::string RandomHex(size_t bytes) {
    std::vector<unsigned char> b(bytes);
    randombytes_buf(b.data(), b.size());
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), b.data(), b.size());
    hex.pop_back();
    return hex;
}

// libsodium must start before the first hash or random number; it returns 1 when it was started
// before, so only a negative value is a failure. The pool begins with the sizes of the default
// policy until SetPolicy gives others.
BackendService::BackendService(std::unique_ptr<SqlDb> db) : m_db(std::move(db)), m_now(SystemSeconds) {
    if (sodium_init() < 0) throw SqlError("libsodium cannot start");
    CreateSchema();
    m_pool = std::make_unique<VerifierPool>(m_policy.verifyWorkers, m_policy.verifyQueue);
}

// Rebuilds the pool only when its sizes change, as that ends the old one. SubmitRun keeps a plain
// pointer to the pool while a run is verified, and m_policy is read without a lock, so set the
// policy before requests are served.
void BackendService::SetPolicy(const Policy& policy) {
    bool poolChanged = policy.verifyWorkers != m_policy.verifyWorkers || policy.verifyQueue != m_policy.verifyQueue;
    m_policy = policy;
    if (poolChanged) m_pool = std::make_unique<VerifierPool>(m_policy.verifyWorkers, m_policy.verifyQueue);
}

void BackendService::CreateSchema() { m_schemaVersion = Migrate(*m_db, BackendMigrations()); }

bool BackendService::Reachable() {
    try {
        m_db->Read([](SqlConn& c) { c.Exec("SELECT 1"); });
        return true;
    } catch (const SqlError&) {
        return false;
    }
}

// Setting a key again replaces its text. GetTitleData hands all of these to any logged-in player,
// so nothing private belongs here.
void BackendService::SetTitleData(const std::string& key, const std::string& value) {
    m_db->With([&](SqlConn& c) {
        c.Exec("INSERT INTO title_data (key, value) VALUES ($1, $2) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
               {key, value});
    });
}

// Empty means no valid session, whether the ticket is unknown, expired or of a wrong length.
// Login's tickets have 64 characters, so one above 256 is turned away before it is hashed. A
// ticket ends at the very second in expires_at.
std::string BackendService::PlayerOfTicket(const std::string& ticket) {
    if (ticket.empty() || ticket.size() > 256) return {};
    std::string player;
    m_db->Read([&](SqlConn& c) {
        auto rows = c.Exec("SELECT player_id FROM sessions WHERE ticket_hash = $1 AND expires_at > $2",
                           {HashSecret(ticket), (long long)m_now()});
        if (!rows.empty() && rows[0][0]) player = *rows[0][0];
    });
    return player;
}

// Handle relies on this list: a name added here without its own branch there would end in
// UpdateDisplayName, the last return. A name with a branch there but missing here answers 404.
bool BackendService::IsOperation(const std::string& op) {
    static const char* known[] = {"Login", "Logout", "UpdateLeaderboardScore", "UpdateLeaderboardLevel",
                                  "GetLeaderboard", "UpdateDataTalent", "GetUserData", "GetPlayerProfile",
                                  "GetUserGold", "UpdateUserGold", "GetTitleData", "UpdateUserTitleDisplayName",
                                  "SubmitRun", "GetRunReplay", "ClaimAdvertReward"};
    for (const char* k : known)
        if (op == k) return true;
    return false;
}

// The name is checked before the ticket, so an unknown operation answers 404 without a database
// read, and the limit is counted once the ticket has shown which player asks. Login returns before
// m_playerLimit and is not covered by it. A store failure becomes 503 and a wrongly typed JSON
// value 400, so the methods below let both exceptions pass. Refusal is not caught here: a method
// that throws it must catch it itself.
BackendService::Reply BackendService::Handle(const std::string& op, const std::string& ticket, const json& body,
                                            const std::string& address) {
    if (!body.is_object()) return Error(400, "InvalidRequest", "the body must be a JSON object");
    try {
        if (op == "Login") return Login(body, address);
        bool isKnown = IsOperation(op);
        if (!isKnown) {
            // Only a plain name is echoed: the answer must stay valid UTF-8 and free of markup.
            bool plain = !op.empty() && op.size() <= 64;
            for (char ch : op) plain = plain && std::isalnum(static_cast<unsigned char>(ch));
            return Error(404, "UnknownOperation", plain ? "no operation " + op : std::string("no such operation"));
        }
        std::string player = PlayerOfTicket(ticket);
        if (player.empty()) return Error(401, "NotAuthenticated", "a valid session ticket is needed");
        if (!m_playerLimit.Allow(player)) {
            m_metrics.CountRateLimited("player");
            return Error(429, "TooManyRequests", "too many requests, try again shortly");
        }
        if (op == "Logout") return Logout(player, ticket, body);
        if (op == "UpdateLeaderboardScore") return UpdateStatistics(player, "Score", body);
        if (op == "UpdateLeaderboardLevel") return UpdateStatistics(player, "Level", body);
        if (op == "GetLeaderboard") return GetLeaderboard(player, body);
        if (op == "UpdateDataTalent") return UpdateUserData(player, body);
        if (op == "GetUserData") return GetUserData(player);
        if (op == "GetPlayerProfile") return GetPlayerProfile(player, body);
        if (op == "GetUserGold") return GetUserGold(player);
        if (op == "UpdateUserGold") return UpdateUserGold(player, body);
        if (op == "GetTitleData") return GetTitleData();
        if (op == "SubmitRun") return SubmitRun(player, body);
        if (op == "GetRunReplay") return GetRunReplay(player, body);
        if (op == "ClaimAdvertReward") return ClaimAdvertReward(player, body);
        return UpdateDisplayName(player, body);
    } catch (const SqlError&) {
        return Error(503, "StorageUnavailable", "the store did not answer");
    } catch (const json::exception&) {
        return Error(400, "InvalidRequest", "malformed request");
    }
}

BackendService::Reply BackendService::HandleText(const std::string& op, const std::string& ticket, std::string_view text,
                                                const std::string& address) {
    // The parser itself holds deep nesting, but copying, printing and freeing such a value recurse
    // once per level: a small body of brackets would overflow the stack.
    if (!JsonDepthWithin(text, MAX_JSON_DEPTH))
        return Error(400, "InvalidRequest", "the body nests deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels");
    // An empty body counts as {}, so operations without arguments need none. With exceptions off,
    // broken text comes back as a discarded value, caught on the next line.
    json body = text.empty() ? json::object() : json::parse(text, nullptr, false);
    if (body.is_discarded()) return Error(400, "InvalidRequest", "the body is not JSON");
    return Handle(op, ticket, body, address);
}

// Finds the account by the hash of its custom id, makes one if allowed, then issues a new ticket.
// Only this answer holds the ticket itself; the store keeps its hash. Account and session are
// written in two steps, so a failure between them leaves an account that the next login simply
// finds.
BackendService::Reply BackendService::Login(const json& body, const std::string& address) {
    std::string customId = GetText(body, "CustomId");
    if (customId.empty() || customId.size() > MAX_CUSTOM_ID) return Error(400, "InvalidCustomId", "a custom id of 1 to 128 bytes is needed");
    // A missing CreateAccount means yes. A value that is not a boolean throws, which Handle
    // answers with 400.
    bool create = !body.contains("CreateAccount") || body.value("CreateAccount", true);
    std::string hash = HashSecret(customId);
    std::string player;
    bool created = false, limited = false;
    const long long now = m_now();
    m_db->With([&](SqlConn& c) {
        auto rows = c.Exec("SELECT id FROM players WHERE custom_hash = $1", {hash});
        if (rows.empty() && create) {
            // Only a new account counts against the address, so a known player is not held up by
            // it. An empty address or a limit of 0 or less skips the check.
            if (!address.empty() && m_policy.accountsPerAddressHour > 0) {
                // The window slides by the second: at now = 10000, rows up to 6400 are dropped and
                // those from 6401 on are counted.
                c.Exec("DELETE FROM account_creations WHERE created_at <= $1", {now - 3600});
                auto n = c.Exec("SELECT COUNT(*) FROM account_creations WHERE address = $1 AND created_at > $2",
                                {address, now - 3600});
                if (ToInt(n[0][0]) >= m_policy.accountsPerAddressHour) {
                    limited = true;
                    return;
                }
            }
            std::string id = RandomHex(8);
            for (auto& ch : id) ch = char(std::toupper(static_cast<unsigned char>(ch)));
            c.Exec("INSERT INTO players (id, custom_hash, display_name, created_at) VALUES ($1, $2, NULL, $3)"
                   " ON CONFLICT (custom_hash) DO NOTHING",
                   {id, hash, now});
            // Zero changes means another login made the same account after the first SELECT. The
            // SELECT below finds that row, so both logins get the same player and only one reports
            // NewlyCreated.
            created = c.Changes() > 0;
            if (created && !address.empty()) c.Exec("INSERT INTO account_creations (address, created_at) VALUES ($1, $2)", {address, now});
            rows = c.Exec("SELECT id FROM players WHERE custom_hash = $1", {hash});
        }
        if (!rows.empty() && rows[0][0]) player = *rows[0][0];
    });
    if (limited) {
        Reply r = Error(429, "TooManyAccounts", "too many new accounts from this address; try again later");
        r.retryAfter = 3600;
        return r;
    }
    if (player.empty()) return Error(404, "AccountNotFound", "no account with that custom id");
    std::string ticket = RandomHex(32);
    m_db->With([&](SqlConn& c) {
        c.Exec("DELETE FROM sessions WHERE player_id = $1 AND expires_at <= $2", {player, now});
        // Now and then a login also clears a batch of anyone's expired sessions, so players who
        // never come back do not keep theirs forever; the batch keeps the statement short.
        if (randombytes_uniform(64) == 0)
            c.Exec("DELETE FROM sessions WHERE ticket_hash IN (SELECT ticket_hash FROM sessions WHERE expires_at <= $1"
                   " LIMIT 1000)", {now});
        c.Exec("INSERT INTO sessions (ticket_hash, player_id, expires_at) VALUES ($1, $2, $3)",
               {HashSecret(ticket), player, now + TICKET_SECONDS});
        // An account holds a few live tickets (a phone, a tablet, a retry); the oldest go first. The
        // new one always stays: tickets of one second expire together, and their order among
        // themselves would otherwise drop it as often as any other.
        const std::string newHash = HashSecret(ticket);
        // The new ticket takes one place, so LIMIT is the cap less one: with a cap of 5, the 4
        // others that expire last stay. A cap of 0 or less counts as 1, which leaves just the new
        // one.
        c.Exec("DELETE FROM sessions WHERE player_id = $1 AND ticket_hash <> $3 AND ticket_hash NOT IN (SELECT ticket_hash"
               " FROM sessions WHERE player_id = $1 AND ticket_hash <> $3 ORDER BY expires_at DESC, ticket_hash LIMIT $2)",
               {player, (long long)std::max(1, m_policy.maxSessionsPerPlayer) - 1, newHash});
    });
    return {200, json{{"PlayerId", player}, {"SessionTicket", ticket}, {"NewlyCreated", created}}};
}

BackendService::Reply BackendService::Logout(const std::string& player, const std::string& ticket, const json& body) {
    // A revoked ticket is gone from the store, so every process refuses it from the next request on.
    bool all = body.value("AllSessions", false);
    long long revoked = 0;
    m_db->With([&](SqlConn& c) {
        if (all) c.Exec("DELETE FROM sessions WHERE player_id = $1", {player});
        else c.Exec("DELETE FROM sessions WHERE ticket_hash = $1", {HashSecret(ticket)});
        // The number of rows deleted, so with AllSessions it includes expired sessions that were
        // still stored.
        revoked = c.Changes();
    });
    return {200, json{{"Revoked", revoked}}};
}

// Gives strictly rising microsecond stamps within this object, even if the clock stands still or
// steps back: with the last stamp at 105 and the clock at 100 it gives 106. When another thread
// gets in first, compare_exchange_weak reloads last and the loop tries again from it.
int64_t BackendService::NextReached() {
    int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch()).count();
    int64_t last = m_lastReached.load();
    int64_t reached;
    do {
        reached = std::max(now, last + 1);
    } while (!m_lastReached.compare_exchange_weak(last, reached));
    return reached;
}

// Keeps the best value: the time it was reached moves only when it rises, so an equal value
// keeps its place.
void BackendService::RecordBest(SqlConn& c, const std::string& player, const std::string& name, long long value) {
    // The WHERE belongs to the update alone: a first value is always inserted, and a later one not
    // above the stored value changes nothing and raises no error. The connection is passed in so
    // that SubmitRun can call this inside its transaction.
    c.Exec("INSERT INTO statistics (player_id, name, value, reached_at) VALUES ($1, $2, $3, $4)"
           " ON CONFLICT (player_id, name) DO UPDATE SET value = excluded.value, reached_at = excluded.reached_at"
           " WHERE statistics.value < excluded.value",
           {player, name, value, (long long)NextReached()});
}

// Takes the game's word for a value, which is why it is closed while runs are verified. The answer
// repeats the value sent, even when a better one was stored and kept.
BackendService::Reply BackendService::UpdateStatistics(const std::string& player, const std::string& name,
                                                       const json& body) {
    if (m_policy.verifyRuns)
        return Error(403, "VerificationRequired", "scores and days are recorded only from runs the server played again (SubmitRun)");
    long long value = 0;
    if (!GetInt(body, "Value", value, 0, MAX_STAT_VALUE))
        return Error(400, "InvalidStatistic", "Value must be 0 to " + std::to_string(MAX_STAT_VALUE));
    m_db->With([&](SqlConn& c) { RecordBest(c, player, name, value); });
    return {200, json{{"StatisticName", name}, {"Value", value}}};
}

json BackendService::StatisticsOf(SqlConn& c, const std::string& player) {
    json stats = json::array();
    for (auto& r : c.Exec("SELECT name, value FROM statistics WHERE player_id = $1 ORDER BY name", {player}))
        stats.push_back(json{{"Name", r[0].value_or("")}, {"Value", ToInt(r[1])}});
    return stats;
}

namespace {

// The counts of ranks keep levels RANK_LOW_LEVEL and up (the schema's rank_levels): a value's
// bucket of 2^RANK_LOW_LEVEL values is counted from the statistics index.
constexpr int RANK_LOW_LEVEL = 8, RANK_TOP_LEVEL = 31;
// Must match the 2147483648 written into the schema's triggers and the queries below. It makes
// 32-bit values non-negative, so that shifting them gives ordered prefixes: -1 counts as
// 2147483647 and 0 as 2147483648.
constexpr long long RANK_OFFSET = 2147483648LL;  // a value as counted: value + 2^31

// Takes a counted value and gives the highest plain value in its bucket of 256. For value 300, u
// is 300 + 2^31; setting its low 8 bits and taking the offset off gives 511.
long long BucketTop(long long u) { return ((u >> RANK_LOW_LEVEL) << RANK_LOW_LEVEL | ((1LL << RANK_LOW_LEVEL) - 1)) - RANK_OFFSET; }

}  // namespace

// The zero-based position: how many rows stand before this one by value falling, then reached_at,
// then player_id. GetLeaderboard sorts its page in the same order; if only one of them changed,
// Mine and the page would disagree.
long long BackendService::RankOf(SqlConn& c, const std::string& name, long long value, long long reachedAt,
                                 const std::string& player) {
    // Above the value's bucket: for every level at which the value lies in the lower half, the
    // count of the upper half. Inside it: the rows of higher value, then the ties that came first.
    long long u = value + RANK_OFFSET;
    // With values 1000, 600, 300 and 10, take 300. Its bit is 0 at level 9, where the upper half
    // is 512 to 1023 and counts 2; the upper halves at levels 10 to 30 are empty, and at levels 8
    // and 31 its bit is 1, so they add nothing. No row lies in 301 to 511 and none ties, so the
    // answer is 2. A missing rank_counts row gives NULL, which SUM passes over.
    auto rows = c.Exec(
        "SELECT (SELECT COALESCE(SUM((SELECT r.n FROM rank_counts r WHERE r.name = $1 AND r.level = l.level"
        "  AND r.prefix = ((($2 + 2147483648) >> l.level) | 1))), 0)"
        "  FROM rank_levels l WHERE ((($2 + 2147483648) >> l.level) & 1) = 0)"
        " + (SELECT COUNT(*) FROM statistics WHERE name = $1 AND value > $2 AND value <= $3)"
        " + (SELECT COUNT(*) FROM statistics WHERE name = $1 AND value = $2"
        "  AND (reached_at < $4 OR (reached_at = $4 AND player_id < $5)))",
        {name, value, BucketTop(u), reachedAt, player});
    return rows.empty() ? 0 : ToInt(rows[0][0]);
}

// Sets top to the highest value of the bucket that holds position start, and skip to the rows of
// that bucket before it. With values 1000, 600, 300 and 10 and start 2, the descent passes over
// the 2 rows in 512 to 1023, enters 256 to 511 and gives top 511, skip 0, so the page opens at
// 300. A start past the last row ends in the lowest bucket with a skip that leaves the page empty.
void BackendService::PageStart(SqlConn& c, const std::string& name, long long start, long long& top, long long& skip) {
    // Down the tree from its top in one statement: at each level go to the upper half when the
    // position lies in it, else pass over the upper half's count.
    auto rows = c.Exec(
        "WITH RECURSIVE d (level, prefix, remaining) AS ("
        " SELECT 32, CAST(0 AS BIGINT), CAST($2 AS BIGINT)"
        " UNION ALL SELECT d.level - 1,"
        "  CASE WHEN d.remaining < COALESCE((SELECT r.n FROM rank_counts r WHERE r.name = $1 AND r.level = d.level - 1"
        "   AND r.prefix = d.prefix * 2 + 1), 0) THEN d.prefix * 2 + 1 ELSE d.prefix * 2 END,"
        "  CASE WHEN d.remaining < COALESCE((SELECT r.n FROM rank_counts r WHERE r.name = $1 AND r.level = d.level - 1"
        "   AND r.prefix = d.prefix * 2 + 1), 0) THEN d.remaining ELSE d.remaining - COALESCE((SELECT r.n FROM rank_counts r"
        "   WHERE r.name = $1 AND r.level = d.level - 1 AND r.prefix = d.prefix * 2 + 1), 0) END"
        " FROM d WHERE d.level > $3)"
        " SELECT prefix, remaining FROM d WHERE level = $3",
        {name, start, (long long)RANK_LOW_LEVEL});
    long long prefix = rows.empty() ? 0 : ToInt(rows[0][0]);
    top = BucketTop(prefix << RANK_LOW_LEVEL);
    skip = rows.empty() ? start : ToInt(rows[0][1]);
}

// Answers one page of the leaderboard and, as Mine, the caller's own row, null when there is none.
// The page is the same for all callers and may come from the cache, while Mine is read afresh, so
// for up to m_cacheMs the two can differ. Positions count from 0.
BackendService::Reply BackendService::GetLeaderboard(const std::string& player, const json& body) {
    std::string name = body.contains("StatisticName") ? GetText(body, "StatisticName") : "Score";
    if (name.empty() || name.size() > MAX_KEY) return Error(400, "InvalidStatistic", "unknown statistic");
    long long start = 0, count = 99;
    if (body.contains("StartPosition") && !GetInt(body, "StartPosition", start, 0, 1000000))
        return Error(400, "InvalidRequest", "StartPosition must be 0 or more");
    if (body.contains("MaxResultsCount") && !GetInt(body, "MaxResultsCount", count, 1, MAX_LEADERBOARD_COUNT))
        return Error(400, "InvalidRequest", "MaxResultsCount must be 1 to 100");
    json entries = json::array();
    json mine = nullptr;
    const std::string cacheKey = name + "|" + std::to_string(start) + "|" + std::to_string(count);
    bool cached = false;
    if (m_cacheMs > 0) {
        std::lock_guard lock(m_cacheMutex);
        auto it = m_cache.find(cacheKey);
        if (it != m_cache.end() && std::chrono::steady_clock::now() - it->second.at < std::chrono::milliseconds(m_cacheMs)) {
            // Copied while the lock is held, since another thread may clear the cache right after.
            entries = it->second.entries;
            cached = true;
        }
    }
    m_db->Read([&](SqlConn& c) {
        if (cached) return;
        // A deep page starts from the counts: the highest value it may hold, and how many rows of
        // that value's bucket lie above it, so only those are skipped.
        long long top = INT32_MAX, skip = start;
        // Position 0 needs no descent: INT32_MAX lets in the values recorded here, as
        // MAX_STAT_VALUE lies below it.
        if (start > 0) PageStart(c, name, start, top, skip);
        // The page's rows with every statistic of each (their profiles), in one statement.
        auto rows = c.Exec(
            "SELECT t.player_id, p.display_name, t.value, st.name, st.value FROM"
            " (SELECT player_id, value, reached_at FROM statistics WHERE name = $1 AND value <= $4"
            "  ORDER BY value DESC, reached_at ASC, player_id ASC LIMIT $2 OFFSET $3) t"
            " JOIN players p ON p.id = t.player_id JOIN statistics st ON st.player_id = t.player_id"
            " ORDER BY t.value DESC, t.reached_at ASC, t.player_id ASC, st.name ASC",
            {name, count, skip, top});
        long long pos = start;
        // One row comes back per statistic of each player. LIMIT stands in the inner query, so it
        // counts players and not these rows, and the ordering keeps a player's rows together. A
        // new id therefore starts an entry and takes the next position; further rows only add to
        // its Statistics.
        for (auto& r : rows) {
            std::string id = r[0].value_or("");
            if (entries.empty() || entries.back()["PlayerId"] != id) {
                entries.push_back(json{{"PlayerId", id}, {"Position", pos++}, {"StatValue", ToInt(r[2])},
                                       {"DisplayName", r[1] ? json(*r[1]) : json(nullptr)},
                                       {"Profile", json{{"PlayerId", id}, {"Statistics", json::array()}}}});
            }
            entries.back()["Profile"]["Statistics"].push_back(json{{"Name", r[3].value_or("")}, {"Value", ToInt(r[4])}});
        }
    });
    // The lock is not held during the query, so a slow store does not block cache hits. Two
    // requests that miss together both query, and the later one overwrites the entry.
    if (m_cacheMs > 0 && !cached) {
        std::lock_guard lock(m_cacheMutex);
        if (m_cache.size() > 64) m_cache.clear();  // only a few distinct requests are ever made
        m_cache[cacheKey] = {std::chrono::steady_clock::now(), entries};
    }
    m_db->Read([&](SqlConn& c) {
        // The caller's own row, wherever it stands.
        auto me = c.Exec("SELECT s.value, s.reached_at, p.display_name FROM statistics s JOIN players p ON p.id = s.player_id"
                         " WHERE s.player_id = $1 AND s.name = $2", {player, name});
        if (!me.empty()) {
            long long v = ToInt(me[0][0]), at = ToInt(me[0][1]);
            mine = json{{"PlayerId", player}, {"Position", RankOf(c, name, v, at, player)}, {"StatValue", v},
                        {"DisplayName", me[0][2] ? json(*me[0][2]) : json(nullptr)},
                        {"Profile", json{{"PlayerId", player}, {"Statistics", StatisticsOf(c, player)}}}};
        }
    });
    return {200, json{{"Leaderboard", entries}, {"Mine", mine}}};
}

namespace {
// Thrown inside a transaction to roll it back and answer the reply.
struct Refusal {
    BackendService::Reply reply;
};

// A key or code from outside, echoed in an answer only when it is plain.
std::string Plain(const std::string& s) {
    // Underscores pass so that a name such as Talent_3 can be shown; a quote, space or line break
    // hides the whole text.
    bool plain = !s.empty() && s.size() <= 64;
    for (char ch : s) plain = plain && (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_');
    return plain ? s : std::string("(not shown)");
}

// Takes decimal digits only, without sign, space or point. The default length ends at 999999999,
// so the sum cannot overflow and the result fits an int.
std::optional<long long> Digits(const std::string& s, size_t maxLen = 9) {
    if (s.empty() || s.size() > maxLen) return std::nullopt;
    long long v = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9') return std::nullopt;
        v = v * 10 + (ch - '0');
    }
    return v;
}
}  // namespace

// User data is a fixed set of keys: the talent levels "Talent_<id>", each from 0 to the talent's
// last level. A talent is bought one level at a time: writing the next level pays its price from
// the balance (the price table is the server's; "Price", when sent, must be what the game showed),
// writing the level already held changes nothing (a retried write), anything else is refused.
BackendService::Reply BackendService::UpdateUserData(const std::string& player, const json& body) {
    // All keys are checked and collected first, then the purchases run in one transaction. A bad
    // key thus refuses the request before the store is touched, and several talents are bought
    // together or not at all.
    auto it = body.find("Data");
    if (it == body.end() || !it->is_object() || it->empty() || it->size() > MAX_KEYS_PER_WRITE)
        return Error(400, "InvalidUserData", "Data must hold 1 to 32 keys");
    if (!m_rules) return Error(503, "RulesUnavailable", "the server holds no talent table");
    long long shownPrice = -1;
    if (body.contains("Price") && !GetInt(body, "Price", shownPrice, 0, MAX_AMOUNT))
        return Error(400, "InvalidRequest", "Price must be 0 or more");
    struct Write {
        std::string key;
        int id;
        long long level;
    };
    std::vector<Write> writes;
    const std::string prefix = "Talent_";
    for (auto& [k, v] : it->items()) {
        std::optional<long long> id = k.rfind(prefix, 0) == 0 ? Digits(k.substr(prefix.size()), 4) : std::nullopt;
        if (!id || *id >= m_rules->TalentCount())
            return Error(400, "UnknownDataKey", "no data key " + Plain(k) + ": only Talent_0 to Talent_" +
                                                    std::to_string(m_rules->TalentCount() - 1));
        const int levels = m_rules->TalentLevels(int(*id));
        std::optional<long long> level = v.is_string() ? Digits(v.get<std::string>()) : std::nullopt;
        if (!level || *level >= levels)
            return Error(400, "ValueOutOfRange", k + " takes a level from 0 to " + std::to_string(levels - 1) + " as decimal text");
        writes.push_back({k, int(*id), *level});
    }
    long long paid = 0, balance = 0;
    try {
        m_db->InTransaction([&](SqlConn& c) {
            long long price = 0;
            for (const Write& w : writes) {
                auto rows = c.Exec("SELECT value FROM user_data WHERE player_id = $1 AND key = $2", {player, w.key});
                long long held = rows.empty() ? 0 : Digits(rows[0][0].value_or("")).value_or(0);
                if (w.level == held) continue;
                if (w.level != held + 1)
                    throw Refusal{Error(409, "TalentNotBought", w.key + " is at level " + std::to_string(held) +
                                                                 ": only the next level can be bought")};
                // Prices are looked up by the level held, not the one bought: going from level 2
                // to 3 asks for the price at 2.
                std::optional<long long> p = m_rules->TalentPrice(w.id, int(held));
                if (!p) throw Refusal{Error(409, "NotForSale", w.key + " level " + std::to_string(w.level) + " is not sold")};
                price += *p;
                // Written before the payment is taken; a Refusal below rolls it back, so an unpaid
                // level does not stay.
                c.Exec("INSERT INTO user_data (player_id, key, value) VALUES ($1, $2, $3)"
                       " ON CONFLICT (player_id, key) DO UPDATE SET value = excluded.value",
                       {player, w.key, std::to_string(w.level)});
            }
            // The shown price is compared with the sum over all talents of the request. The check
            // is skipped when the sum is 0, as for a retried write whose levels are already held;
            // otherwise that retry would fail with PriceChanged.
            if (shownPrice >= 0 && price != 0 && shownPrice != price)
                throw Refusal{Error(409, "PriceChanged", "the price is " + std::to_string(price))};
            c.Exec("INSERT INTO currency (player_id, code, balance) VALUES ($1, $2, 0) ON CONFLICT DO NOTHING", {player, CURRENCY});
            if (price > 0) {
                // Test and payment are one statement, so no other purchase can slip between them
                // and push the balance below zero. With a balance of 50 and a price of 80 no row
                // matches, and zero changes mean too few coins.
                c.Exec("UPDATE currency SET balance = balance - $3 WHERE player_id = $1 AND code = $2 AND balance >= $3",
                       {player, CURRENCY, price});
                if (c.Changes() == 0)
                    throw Refusal{Error(409, "InsufficientFunds", "the balance does not cover " + std::to_string(price))};
            }
            auto rows = c.Exec("SELECT balance FROM currency WHERE player_id = $1 AND code = $2", {player, CURRENCY});
            balance = rows.empty() ? 0 : ToInt(rows[0][0]);
            paid = price;
        });
    } catch (const Refusal& r) {
        return r.reply;
    }
    return {200, json{{"Paid", paid}, {"Balance", balance}}};
}

// Every key of the fixed set, a talent never bought at level "0": the game takes these levels.
BackendService::Reply BackendService::GetUserData(const std::string& player) {
    // Defaults go in first so that stored rows replace them. Levels are texts, the form
    // UpdateUserData takes. Without rules there are no defaults, only the stored rows.
    json data = json::object();
    if (m_rules)
        for (int id = 0; id < m_rules->TalentCount(); ++id) data["Talent_" + std::to_string(id)] = "0";
    m_db->Read([&](SqlConn& c) {
        for (auto& r : c.Exec("SELECT key, value FROM user_data WHERE player_id = $1 ORDER BY key", {player}))
            data[r[0].value_or("")] = r[1].value_or("");
    });
    return {200, json{{"Data", data}}};
}

// A player may ask for another's profile; without PlayerId it is the caller's own. A PlayerId that
// is not a text reads as empty and is refused, not taken as the caller.
BackendService::Reply BackendService::GetPlayerProfile(const std::string& player, const json& body) {
    std::string who = body.contains("PlayerId") ? GetText(body, "PlayerId") : player;
    if (who.empty() || who.size() > MAX_KEY) return Error(400, "InvalidRequest", "PlayerId must be a text");
    json profile = nullptr;
    m_db->Read([&](SqlConn& c) {
        auto rows = c.Exec("SELECT id, display_name FROM players WHERE id = $1", {who});
        if (rows.empty()) return;
        profile = json{{"PlayerId", who}, {"DisplayName", rows[0][1] ? json(*rows[0][1]) : json(nullptr)},
                       {"Statistics", StatisticsOf(c, who)}};
    });
    if (profile.is_null()) return Error(404, "AccountNotFound", "no such player");
    return {200, json{{"PlayerProfile", profile}}};
}

BackendService::Reply BackendService::GetUserGold(const std::string& player) {
    json balances = json::object();
    m_db->Read([&](SqlConn& c) {
        for (auto& r : c.Exec("SELECT code, balance FROM currency WHERE player_id = $1", {player}))
            balances[r[0].value_or("")] = ToInt(r[1]);
    });
    // The balance row is made with the first reward, run or talent write, so a new player has none
    // and is shown 0.
    if (!balances.contains(CURRENCY)) balances[CURRENCY] = 0;
    return {200, json{{"VirtualCurrency", balances}}};
}

// Coins are not set by a client: they are earned (SubmitRun, ClaimAdvertReward) and spent
// (UpdateDataTalent) by the operations that account for them.
BackendService::Reply BackendService::UpdateUserGold(const std::string&, const json&) {
    return Error(403, "CoinsAreEarned", "coins change only with a verified run, an advert reward or a talent bought");
}

// Gives a fixed reward once per RequestId and up to advertRewardsPerDay times a UTC day. Storing
// the request, counting it and paying share one transaction, so a failure leaves none of them.
BackendService::Reply BackendService::ClaimAdvertReward(const std::string& player, const json& body) {
    std::string requestId = GetText(body, "RequestId");
    if (requestId.empty() || requestId.size() > MAX_KEY) return Error(400, "InvalidRequest", "a RequestId of 1 to 64 bytes is needed");
    const long long now = m_now(), day = now / 86400;
    long long balance = 0;
    bool applied = true;
    try {
        m_db->InTransaction([&](SqlConn& c) {
            c.Exec("INSERT INTO applied_requests (player_id, request_id) VALUES ($1, $2) ON CONFLICT DO NOTHING", {player, requestId});
            // A change means the RequestId is new. One already stored makes the insert do nothing,
            // and the claim answers the present balance with BalanceChange 0.
            if (c.Changes() > 0) {
                c.Exec("INSERT INTO advert_rewards (player_id, day, count) VALUES ($1, $2, 0) ON CONFLICT DO NOTHING", {player, day});
                // The count rises only while it is below the limit, tested and raised in one
                // statement: with a limit of 5, the sixth claim changes no row.
                c.Exec("UPDATE advert_rewards SET count = count + 1 WHERE player_id = $1 AND day = $2 AND count < $3",
                       {player, day, (long long)m_policy.advertRewardsPerDay});
                if (c.Changes() == 0) {
                    Reply r = Error(429, "AdvertLimitReached", "advert rewards are given " + std::to_string(m_policy.advertRewardsPerDay) +
                                                                 " times a day");
                    // The seconds left until the next UTC day: 86000 seconds into a day it is 400.
                    r.retryAfter = int((day + 1) * 86400 - now);
                    // The rollback also takes back the stored RequestId, so the same claim can be
                    // sent again the next day and still be paid.
                    throw Refusal{r};
                }
                c.Exec("DELETE FROM advert_rewards WHERE player_id = $1 AND day < $2", {player, day});
                c.Exec("INSERT INTO currency (player_id, code, balance) VALUES ($1, $2, 0) ON CONFLICT DO NOTHING", {player, CURRENCY});
                c.Exec("UPDATE currency SET balance = balance + $3 WHERE player_id = $1 AND code = $2",
                       {player, CURRENCY, ADVERT_REWARD_COINS});
            } else {
                applied = false;  // a retried claim: its coins were given once
            }
            auto rows = c.Exec("SELECT balance FROM currency WHERE player_id = $1 AND code = $2", {player, CURRENCY});
            balance = rows.empty() ? 0 : ToInt(rows[0][0]);
        });
    } catch (const Refusal& r) {
        return r.reply;
    }
    return {200, json{{"VirtualCurrency", CURRENCY}, {"Balance", balance}, {"BalanceChange", applied ? ADVERT_REWARD_COINS : 0}}};
}

// A run: its replays are played again by the game's rules; the score, days and coins are recorded
// only when the replays come to what the game claims. A run played by one player is never
// another's: the run (its content and seed) is kept with its player, and the same run sent
// again by its player answers what was recorded.
BackendService::Reply BackendService::SubmitRun(const std::string& player, const json& body) {
    std::string runId = GetText(body, "RunId");
    if (runId.empty() || runId.size() > MAX_RUN_ID) return Error(400, "InvalidRequest", "a RunId of 1 to 64 bytes is needed");
    long long score = 0, days = 0, coins = 0;
    if (!GetInt(body, "Score", score, 0, MAX_STAT_VALUE) || !GetInt(body, "Days", days, 1, MAX_STAT_VALUE) ||
        !GetInt(body, "Coins", coins, 0, MAX_STAT_VALUE))
        return Error(400, "InvalidRun", "Score, Days (1 or more) and Coins must be numbers up to " + std::to_string(MAX_STAT_VALUE));
    std::string payload = GetText(body, "Replays");
    auto refuse = [&](const std::string& code, const std::string& why) {
        // Every refused run is logged with its reason: forgeries are worth seeing.
        eng::Log::Error("BackendService SubmitRun refused: player " + player + " run " + Plain(runId) + ": " + code + ": " + why);
        return Error(422, code, why);
    };
    std::string why;
    // The decoded text serves the check and the verifier; the payload as sent is what is stored
    // and what GetRunReplay returns.
    std::optional<std::string> replays = DecodeRunReplays(payload, why);
    if (!replays) return refuse("UnreadableReplay", why);

    // A run sent again (its answer was lost) answers what was recorded, without playing it again.
    json stored = nullptr;
    m_db->Read([&](SqlConn& c) {
        auto rows = c.Exec("SELECT score, days, coins FROM runs WHERE player_id = $1 AND run_id = $2", {player, runId});
        if (!rows.empty()) stored = json{{"Score", ToInt(rows[0][0])}, {"Days", ToInt(rows[0][1])}, {"Coins", ToInt(rows[0][2])}};
    });
    if (!stored.is_null()) {
        // The same RunId must carry the same numbers. A repeat returns here, before any coins are
        // added, so a retry is not paid twice.
        if (stored["Score"] != score || stored["Days"] != days || stored["Coins"] != coins)
            return refuse("RunMismatch", "this run was recorded with other values");
        stored["Verified"] = m_policy.verifyRuns;
        stored["Repeated"] = true;
        return {200, stored};
    }

    RunVerdict v;
    if (m_policy.verifyRuns) {
        if (!m_rules || !m_rules->CanVerify())
            return Error(503, "RulesUnavailable", "the server holds no game content to verify runs with");
        auto rules = m_rules;
        const std::string& text = *replays;
        VerifierPool* pool = m_pool.get();
        BackendMetrics* metrics = &m_metrics;
        // Run hands back the verdict itself, so this thread waits for it and the reference to text
        // stays valid meanwhile. An empty result is taken as a full queue.
        std::optional<RunVerdict> done = pool->Run([rules, &text, pool, metrics] {
            metrics->SetVerifyQueue(pool->Waiting());
            auto t0 = std::chrono::steady_clock::now();
            RunVerdict r = rules->VerifyRun(text);
            metrics->CountVerification(r.ok ? "match" : r.error.empty() ? "differs" : r.error,
                                       std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            return r;
        });
        m_metrics.SetVerifyQueue(pool->Waiting());
        if (!done) {
            m_metrics.CountVerification("busy", 0);
            Reply r = Error(503, "VerificationBusy", "too many runs are being verified; send it again later");
            r.retryAfter = 5;
            return r;
        }
        v = std::move(*done);
        if (!v.ok && v.error == "VerifierFailed") {
            // Not the run's fault: it is played again when it is sent again.
            eng::Log::Error("BackendService SubmitRun: the verifier failed: " + v.message);
            Reply r = Error(503, "VerificationUnavailable", "the run could not be played again now; send it again later");
            r.retryAfter = 30;
            return r;
        }
        if (!v.ok) return refuse(v.error.empty() ? "ReplayDiffers" : v.error, v.message);
        // The claim must equal what the replays came to in all three numbers; from here on only
        // the values in v are recorded and answered.
        if (v.score != score || v.days != days || v.coins != coins)
            return refuse("RunMismatch", "the replays come to score " + std::to_string(v.score) + ", " + std::to_string(v.days) +
                                             " days and " + std::to_string(v.coins) + " coins, not " + std::to_string(score) + ", " +
                                             std::to_string(days) + " and " + std::to_string(coins));
    } else {
        // Without verification the claim is recorded as sent, with verified = 0, which keeps it
        // out of GetRunReplay while verification is on. No verifier has named the run here, so its
        // key is made from player and RunId and is unique for that pair.
        v.ok = true;
        v.score = score;
        v.days = days;
        v.coins = coins;
        v.runKey = "unverified:" + player + ":" + runId;
        v.contentVersion = m_rules ? m_rules->ContentVersion() : "";
    }
    if (v.runKey.empty()) return refuse("UnreadableReplay", "the replays name no run");

    long long balance = 0;
    try {
        m_db->InTransaction([&](SqlConn& c) {
            // A run played with talents the player never bought is no run of theirs.
            for (size_t id = 0; id < v.talents.size(); ++id) {
                if (v.talents[id] <= 0) continue;
                auto rows = c.Exec("SELECT value FROM user_data WHERE player_id = $1 AND key = $2",
                                   {player, "Talent_" + std::to_string(id)});
                long long held = rows.empty() ? 0 : Digits(rows[0][0].value_or("")).value_or(0);
                // Only a level above the one held is refused. A run at level 2 passes when the
                // player holds 3 by now, since a talent may be bought after the run was played.
                if (v.talents[id] > held)
                    throw Refusal{refuse("TalentsNotOwned", "the run was played with Talent_" + std::to_string(id) + " at level " +
                                                               std::to_string(v.talents[id]) + ", the player holds " +
                                                               std::to_string(held))};
            }
            // run_key is unique across all players, so one run is not paid again under a new RunId
            // or to a second player.
            auto owner = c.Exec("SELECT player_id FROM runs WHERE run_key = $1", {v.runKey});
            if (!owner.empty()) {
                if (owner[0][0].value_or("") != player)
                    throw Refusal{refuse("AnotherPlayersRun", "this run was played and recorded by another player")};
                throw Refusal{refuse("DuplicateRun", "this run was recorded already under another RunId")};
            }
            // The run, its best values and its coins are written in one transaction, so all of
            // them are kept or none. The coins are paid for each new run, also when it beats no
            // earlier score.
            c.Exec("INSERT INTO runs (player_id, run_id, run_key, score, days, coins, content_version, verified, replay,"
                   " submitted_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)",
                   {player, runId, v.runKey, v.score, (long long)v.days, v.coins, v.contentVersion,
                    (long long)(m_policy.verifyRuns ? 1 : 0), payload, (long long)m_now()});
            RecordBest(c, player, "Score", v.score);
            RecordBest(c, player, "Level", v.days);
            c.Exec("INSERT INTO currency (player_id, code, balance) VALUES ($1, $2, 0) ON CONFLICT DO NOTHING", {player, CURRENCY});
            c.Exec("UPDATE currency SET balance = balance + $3 WHERE player_id = $1 AND code = $2", {player, CURRENCY, v.coins});
            auto rows = c.Exec("SELECT balance FROM currency WHERE player_id = $1 AND code = $2", {player, CURRENCY});
            balance = rows.empty() ? 0 : ToInt(rows[0][0]);
        });
    } catch (const Refusal& r) {
        return r.reply;
    }
    return {200, json{{"Score", v.score}, {"Days", v.days}, {"Coins", v.coins}, {"Balance", balance},
                      {"Verified", m_policy.verifyRuns}, {"Repeated", false}}};
}

// The best run of a player (by score; the earlier of equal ones), with its replays.
BackendService::Reply BackendService::GetRunReplay(const std::string& player, const json& body) {
    std::string who = body.contains("PlayerId") ? GetText(body, "PlayerId") : player;
    if (who.empty() || who.size() > MAX_KEY) return Error(400, "InvalidRequest", "PlayerId must be a text");
    json answer = nullptr;
    m_db->Read([&](SqlConn& c) {
        // Matched against the policy in force: while verification is on, runs recorded without it
        // are not found, and the other way round.
        auto rows = c.Exec("SELECT score, days, coins, content_version, replay FROM runs WHERE player_id = $1 AND verified = $2"
                           " ORDER BY score DESC, submitted_at ASC LIMIT 1",
                           {who, (long long)(m_policy.verifyRuns ? 1 : 0)});
        if (rows.empty()) return;
        answer = json{{"PlayerId", who}, {"Score", ToInt(rows[0][0])}, {"Days", ToInt(rows[0][1])}, {"Coins", ToInt(rows[0][2])},
                      {"ContentVersion", rows[0][3].value_or("")}, {"Replays", rows[0][4].value_or("")}};
    });
    if (answer.is_null()) return Error(404, "NoRun", "no recorded run of that player");
    return {200, answer};
}

BackendService::Reply BackendService::GetTitleData() {
    json data = json::object();
    m_db->Read([&](SqlConn& c) {
        for (auto& r : c.Exec("SELECT key, value FROM title_data ORDER BY key")) data[r[0].value_or("")] = r[1].value_or("");
    });
    return {200, json{{"Data", data}}};
}

BackendService::Reply BackendService::UpdateDisplayName(const std::string& player, const json& body) {
    // The name that comes out of the check is what is stored and answered, so the game should show
    // the one in the answer. A missing DisplayName is checked as an empty text. Two players may
    // hold the same name, as neither this method nor the players table asks for a unique one.
    DisplayNameCheck check = CheckDisplayName(GetText(body, "DisplayName"));
    if (!check.Ok())
        return Error(400, DisplayNameErrorCode(check.error),
                     "a name of " + std::to_string(DISPLAY_NAME_MIN) + " to " + std::to_string(DISPLAY_NAME_MAX) +
                         " characters, with something visible and no < >");
    m_db->With([&](SqlConn& c) { c.Exec("UPDATE players SET display_name = $1 WHERE id = $2", {check.name, player}); });
    return {200, json{{"DisplayName", check.name}}};
}

}  // namespace bws
