#include "backend/BackendService.h"

#include <cctype>
#include <chrono>
#include <map>

#include <sodium.h>

#include "backend/Migrations.h"

using nlohmann::json;

namespace bws {

namespace {

constexpr const char* CURRENCY = "GD";
constexpr size_t MAX_CUSTOM_ID = 128;
constexpr size_t MAX_KEY = 64, MAX_VALUE = 1024, MAX_KEYS_PER_WRITE = 32;
constexpr long long MAX_AMOUNT = 1000000000LL;

BackendService::Reply Error(int status, const std::string& code, const std::string& message) {
    return {status, json{{"error", code}, {"errorMessage", message}}};
}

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

int64_t SystemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Decodes UTF-8 into code points; false on a malformed or overlong sequence.
bool Utf8Points(const std::string& s, std::vector<uint32_t>& out) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < len; ++k) {
            unsigned char cc = s[i + k];
            if ((cc >> 6) != 2) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static const uint32_t minOf[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minOf[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        out.push_back(cp);
        i += len;
    }
    return true;
}

// Characters that show nothing on their own: white space, format controls (zero-width spaces and
// joiners, direction marks, the byte order mark, ...), the other default-ignorable code points,
// and the fillers and blanks that draw as empty space.
bool IsInvisible(uint32_t cp) {
    struct Range {
        uint32_t lo, hi;
    };
    static constexpr Range ranges[] = {
        {0x09, 0x0D},       {0x20, 0x20},       {0x85, 0x85},       {0xA0, 0xA0},       {0xAD, 0xAD},
        {0x034F, 0x034F},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
        {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x115F, 0x1160},   {0x1680, 0x1680},   {0x17B4, 0x17B5},
        {0x180B, 0x180F},   {0x2000, 0x200F},   {0x2028, 0x202F},   {0x205F, 0x206F},   {0x2800, 0x2800},
        {0x3000, 0x3000},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},
        {0xFFF0, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
        {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    for (const Range& r : ranges)
        if (cp >= r.lo && cp <= r.hi) return true;
    return false;
}

}  // namespace

bool JsonDepthWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char ch : text) {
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

std::string HashSecret(const std::string& secret) {
    unsigned char h[32];
    crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), nullptr, 0);
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, h, sizeof h);
    return hex;
}

std::string RandomHex(size_t bytes) {
    std::vector<unsigned char> b(bytes);
    randombytes_buf(b.data(), b.size());
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), b.data(), b.size());
    hex.pop_back();
    return hex;
}

bool BackendService::IsValidDisplayName(const std::string& name) {
    std::vector<uint32_t> cps;
    if (!Utf8Points(name, cps)) return false;
    if (int(cps.size()) < DISPLAY_NAME_MIN || int(cps.size()) > DISPLAY_NAME_MAX) return false;
    bool anyVisible = false;
    for (uint32_t cp : cps) {
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return false;          // control characters
        if (cp == 0x2028 || cp == 0x2029 || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069))
            return false;                                                   // line breaks, direction overrides
        if (cp == '<' || cp == '>') return false;                           // no markup in a shown name
        // Joiners and marks inside a name are kept (emoji sequences, Persian, Indic scripts need
        // them); a name made of nothing else reads as empty.
        if (!IsInvisible(cp)) anyVisible = true;
    }
    return anyVisible;
}

BackendService::BackendService(std::unique_ptr<SqlDb> db) : m_db(std::move(db)), m_now(SystemSeconds) {
    if (sodium_init() < 0) throw SqlError("libsodium cannot start");
    CreateSchema();
}

void BackendService::CreateSchema() { m_schemaVersion = Migrate(*m_db, BackendMigrations()); }

bool BackendService::Reachable() {
    try {
        m_db->With([](SqlConn& c) { c.Exec("SELECT 1"); });
        return true;
    } catch (const SqlError&) {
        return false;
    }
}

void BackendService::SetTitleData(const std::string& key, const std::string& value) {
    m_db->With([&](SqlConn& c) {
        c.Exec("INSERT INTO title_data (key, value) VALUES ($1, $2) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
               {key, value});
    });
}

std::string BackendService::PlayerOfTicket(const std::string& ticket) {
    if (ticket.empty() || ticket.size() > 256) return {};
    std::string player;
    m_db->With([&](SqlConn& c) {
        auto rows = c.Exec("SELECT player_id FROM sessions WHERE ticket_hash = $1 AND expires_at > $2",
                           {HashSecret(ticket), (long long)m_now()});
        if (!rows.empty() && rows[0][0]) player = *rows[0][0];
    });
    return player;
}

bool BackendService::IsOperation(const std::string& op) {
    static const char* known[] = {"Login", "Logout", "UpdateLeaderboardScore", "UpdateLeaderboardLevel",
                                  "GetLeaderboard", "UpdateDataTalent", "GetUserData", "GetPlayerProfile",
                                  "GetUserGold", "UpdateUserGold", "GetTitleData", "UpdateUserTitleDisplayName"};
    for (const char* k : known)
        if (op == k) return true;
    return false;
}

BackendService::Reply BackendService::Handle(const std::string& op, const std::string& ticket, const json& body) {
    if (!body.is_object()) return Error(400, "InvalidRequest", "the body must be a JSON object");
    try {
        if (op == "Login") return Login(body);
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
        return UpdateDisplayName(player, body);
    } catch (const SqlError&) {
        return Error(503, "StorageUnavailable", "the store did not answer");
    } catch (const json::exception&) {
        return Error(400, "InvalidRequest", "malformed request");
    }
}

BackendService::Reply BackendService::HandleText(const std::string& op, const std::string& ticket, std::string_view text) {
    // The parser itself holds deep nesting, but copying, printing and freeing such a value recurse
    // once per level: a small body of brackets would overflow the stack.
    if (!JsonDepthWithin(text, MAX_JSON_DEPTH))
        return Error(400, "InvalidRequest", "the body nests deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels");
    json body = text.empty() ? json::object() : json::parse(text, nullptr, false);
    if (body.is_discarded()) return Error(400, "InvalidRequest", "the body is not JSON");
    return Handle(op, ticket, body);
}

BackendService::Reply BackendService::Login(const json& body) {
    std::string customId = GetText(body, "CustomId");
    if (customId.empty() || customId.size() > MAX_CUSTOM_ID) return Error(400, "InvalidCustomId", "a custom id of 1 to 128 bytes is needed");
    bool create = !body.contains("CreateAccount") || body.value("CreateAccount", true);
    std::string hash = HashSecret(customId);
    std::string player;
    bool created = false;
    m_db->With([&](SqlConn& c) {
        auto rows = c.Exec("SELECT id FROM players WHERE custom_hash = $1", {hash});
        if (rows.empty() && create) {
            std::string id = RandomHex(8);
            for (auto& ch : id) ch = char(std::toupper(static_cast<unsigned char>(ch)));
            c.Exec("INSERT INTO players (id, custom_hash, display_name, created_at) VALUES ($1, $2, NULL, $3)"
                   " ON CONFLICT (custom_hash) DO NOTHING",
                   {id, hash, (long long)m_now()});
            created = c.Changes() > 0;
            rows = c.Exec("SELECT id FROM players WHERE custom_hash = $1", {hash});
        }
        if (!rows.empty() && rows[0][0]) player = *rows[0][0];
    });
    if (player.empty()) return Error(404, "AccountNotFound", "no account with that custom id");
    std::string ticket = RandomHex(32);
    m_db->With([&](SqlConn& c) {
        long long now = m_now();
        c.Exec("DELETE FROM sessions WHERE player_id = $1 AND expires_at <= $2", {player, now});
        // Now and then a login also clears a batch of anyone's expired sessions, so players who
        // never come back do not keep theirs forever; the batch keeps the statement short.
        if (randombytes_uniform(64) == 0)
            c.Exec("DELETE FROM sessions WHERE ticket_hash IN (SELECT ticket_hash FROM sessions WHERE expires_at <= $1"
                   " LIMIT 1000)", {now});
        c.Exec("INSERT INTO sessions (ticket_hash, player_id, expires_at) VALUES ($1, $2, $3)",
               {HashSecret(ticket), player, now + TICKET_SECONDS});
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
        revoked = c.Changes();
    });
    return {200, json{{"Revoked", revoked}}};
}

BackendService::Reply BackendService::UpdateStatistics(const std::string& player, const std::string& name,
                                                       const json& body) {
    long long value = 0;
    if (!GetInt(body, "Value", value, INT32_MIN, INT32_MAX)) return Error(400, "InvalidStatistic", "Value must be a 32-bit integer");
    int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch()).count();
    int64_t last = m_lastReached.load();
    int64_t reached;
    do {
        reached = std::max(now, last + 1);
    } while (!m_lastReached.compare_exchange_weak(last, reached));
    m_db->With([&](SqlConn& c) {
        // The time a value was reached only moves when the value changes, so re-sending a best keeps its place.
        c.Exec("INSERT INTO statistics (player_id, name, value, reached_at) VALUES ($1, $2, $3, $4)"
               " ON CONFLICT (player_id, name) DO UPDATE SET value = excluded.value, reached_at = excluded.reached_at"
               " WHERE statistics.value <> excluded.value",
               {player, name, value, (long long)reached});
    });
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
constexpr long long RANK_OFFSET = 2147483648LL;  // a value as counted: value + 2^31

long long BucketTop(long long u) { return ((u >> RANK_LOW_LEVEL) << RANK_LOW_LEVEL | ((1LL << RANK_LOW_LEVEL) - 1)) - RANK_OFFSET; }

}  // namespace

long long BackendService::RankOf(SqlConn& c, const std::string& name, long long value, long long reachedAt,
                                 const std::string& player) {
    // Above the value's bucket: for every level at which the value lies in the lower half, the
    // count of the upper half. Inside it: the rows of higher value, then the ties that came first.
    long long u = value + RANK_OFFSET;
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
            entries = it->second.entries;
            cached = true;
        }
    }
    m_db->With([&](SqlConn& c) {
        if (cached) return;
        // A deep page starts from the counts: the highest value it may hold, and how many rows of
        // that value's bucket lie above it, so only those are skipped.
        long long top = INT32_MAX, skip = start;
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
    if (m_cacheMs > 0 && !cached) {
        std::lock_guard lock(m_cacheMutex);
        if (m_cache.size() > 64) m_cache.clear();  // only a few distinct requests are ever made
        m_cache[cacheKey] = {std::chrono::steady_clock::now(), entries};
    }
    m_db->With([&](SqlConn& c) {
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

BackendService::Reply BackendService::UpdateUserData(const std::string& player, const json& body) {
    auto it = body.find("Data");
    if (it == body.end() || !it->is_object() || it->empty() || it->size() > MAX_KEYS_PER_WRITE)
        return Error(400, "InvalidUserData", "Data must hold 1 to 32 keys");
    for (auto& [k, v] : it->items())
        if (k.empty() || k.size() > MAX_KEY || !v.is_string() || v.get<std::string>().size() > MAX_VALUE)
            return Error(400, "InvalidUserData", "keys of 1 to 64 bytes with text values up to 1024 bytes");
    m_db->InTransaction([&](SqlConn& c) {
        for (auto& [k, v] : it->items())
            c.Exec("INSERT INTO user_data (player_id, key, value) VALUES ($1, $2, $3)"
                   " ON CONFLICT (player_id, key) DO UPDATE SET value = excluded.value",
                   {player, k, v.get<std::string>()});
    });
    return {200, json::object()};
}

BackendService::Reply BackendService::GetUserData(const std::string& player) {
    json data = json::object();
    m_db->With([&](SqlConn& c) {
        for (auto& r : c.Exec("SELECT key, value FROM user_data WHERE player_id = $1 ORDER BY key", {player}))
            data[r[0].value_or("")] = r[1].value_or("");
    });
    return {200, json{{"Data", data}}};
}

BackendService::Reply BackendService::GetPlayerProfile(const std::string& player, const json& body) {
    std::string who = body.contains("PlayerId") ? GetText(body, "PlayerId") : player;
    if (who.empty() || who.size() > MAX_KEY) return Error(400, "InvalidRequest", "PlayerId must be a text");
    json profile = nullptr;
    m_db->With([&](SqlConn& c) {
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
    m_db->With([&](SqlConn& c) {
        for (auto& r : c.Exec("SELECT code, balance FROM currency WHERE player_id = $1", {player}))
            balances[r[0].value_or("")] = ToInt(r[1]);
    });
    if (!balances.contains(CURRENCY)) balances[CURRENCY] = 0;
    return {200, json{{"VirtualCurrency", balances}}};
}

BackendService::Reply BackendService::UpdateUserGold(const std::string& player, const json& body) {
    long long amount = 0;
    if (!GetInt(body, "Amount", amount, -MAX_AMOUNT, MAX_AMOUNT) || amount == 0)
        return Error(400, "InvalidAmount", "Amount must be a non-zero integer");
    std::string requestId = GetText(body, "RequestId");
    if (requestId.size() > MAX_KEY) return Error(400, "InvalidRequest", "RequestId is too long");
    struct Refused {};
    long long balance = 0;
    try {
    m_db->InTransaction([&](SqlConn& c) {
        if (!requestId.empty()) {
            // A retried request that was applied before answers the balance without applying it again.
            c.Exec("INSERT INTO applied_requests (player_id, request_id) VALUES ($1, $2) ON CONFLICT DO NOTHING",
                   {player, requestId});
            if (c.Changes() == 0) {
                auto rows = c.Exec("SELECT balance FROM currency WHERE player_id = $1 AND code = $2", {player, CURRENCY});
                balance = rows.empty() ? 0 : ToInt(rows[0][0]);
                return;
            }
        }
        c.Exec("INSERT INTO currency (player_id, code, balance) VALUES ($1, $2, 0) ON CONFLICT DO NOTHING",
               {player, CURRENCY});
        c.Exec("UPDATE currency SET balance = balance + $3 WHERE player_id = $1 AND code = $2 AND balance + $3 >= 0",
               {player, CURRENCY, amount});
        // Refusing rolls the request id back too, so a later retry is judged afresh.
        if (c.Changes() == 0) throw Refused{};
        auto rows = c.Exec("SELECT balance FROM currency WHERE player_id = $1 AND code = $2", {player, CURRENCY});
        balance = ToInt(rows[0][0]);
    });
    } catch (const Refused&) {
        return Error(409, "InsufficientFunds", "the balance cannot go below zero");
    }
    return {200, json{{"VirtualCurrency", CURRENCY}, {"Balance", balance}, {"BalanceChange", amount}}};
}

BackendService::Reply BackendService::GetTitleData() {
    json data = json::object();
    m_db->With([&](SqlConn& c) {
        for (auto& r : c.Exec("SELECT key, value FROM title_data ORDER BY key")) data[r[0].value_or("")] = r[1].value_or("");
    });
    return {200, json{{"Data", data}}};
}

BackendService::Reply BackendService::UpdateDisplayName(const std::string& player, const json& body) {
    std::string name = GetText(body, "DisplayName");
    if (!IsValidDisplayName(name))
        return Error(400, "InvalidDisplayName", "a name of 3 to 25 characters without control characters or < >");
    m_db->With([&](SqlConn& c) { c.Exec("UPDATE players SET display_name = $1 WHERE id = $2", {name, player}); });
    return {200, json{{"DisplayName", name}}};
}

}  // namespace bws
