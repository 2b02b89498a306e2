// libFuzzer target: one backend reply through the game's whole reply handling.
// The low four bits of the first byte pick the request (or the stored write queue: '0' Login ..
// '9' the queue), of the second the HTTP status ('0' 200, '4' 400, '5' 401, '9' 503); the rest is
// the reply's body as a server would send it. See fuzz/README.md.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "engine/core/Log.h"
#include "engine/net/HttpClient.h"
#include "game/common/EventManager.h"
#include "game/data/DataManager.h"
#include "game/data/FileTableSource.h"
#include "game/online/BackendHttpClient.h"
#include "game/online/BackendManager.h"
#include "game/online/IBackendLocalStore.h"

namespace {

// Keeps the stored values in memory for one input, so that a write queue saved by one run cannot
// change the next.
struct MemoryStore : IBackendLocalStore {
    std::map<std::string, std::string> values;
    std::string GetString(const std::string& key) override { return values.count(key) ? values[key] : ""; }
    void SetString(const std::string& key, const std::string& value) override { values[key] = value; }
};

// Answers `target` with the fuzzed reply and everything else as a healthy backend would.
class FuzzClient : public IBackendClient {
public:
    FuzzClient(std::string target, Result reply) : m_target(std::move(target)), m_reply(std::move(reply)) {}
    void Send(const std::string& op, const std::string&, nlohmann::json, std::function<void(Result)> done) override {
        Result r;
        if (op == m_target) {
            r = m_reply;
        } else {
            r.status = 200;
            // When another request is the target, Login still gets an id and a ticket; the
            // remaining requests get an empty object.
            r.body = op == "Login" ? nlohmann::json{{"PlayerId", "F00D"}, {"SessionTicket", "ticket"}} : nlohmann::json::object();
        }
        // Answers inside Send, before it returns, so a run needs no thread or waiting and the same
        // input gives the same order of events.
        done(std::move(r));
    }
    std::string Describe() const override { return "fuzz"; }

private:
    std::string m_target;
    Result m_reply;
};

// The order is part of the input format, since the first byte indexes it; moving an entry changes
// what saved inputs mean. StoredQueue is no request: it sends the body to the local store instead.
const char* const OPS[] = {"Login",          "GetLeaderboard", "GetUserData",  "GetPlayerProfile",
                           "GetUserGold",    "GetTitleData",   "UpdateUserGold", "UpdateUserTitleDisplayName",
                           "UpdateDataTalent", "StoredQueue"};
// Repeated entries weight the choice: indexes 12 to 15 wrap to 0 to 3, so 200 comes up for 6 of
// the 16 values. Status 0 means that no answer came.
const int STATUSES[] = {200, 200, 200, 201, 400, 401, 409, 429, 500, 503, 0, 302};

// Touches every field a caller reads, so a wrong value is used, not only stored.
size_t Use(const std::string& s) { return s.size(); }
size_t Use(const std::optional<std::string>& s) { return s ? s->size() : 0; }
size_t Use(const PlayerProfileModel& p) {
    size_t n = Use(p.PlayerId) + Use(p.DisplayName);
    if (p.Statistics)
        for (auto& st : *p.Statistics) n += Use(st.StatisticName) + size_t(st.Value);
    return n;
}
size_t Use(const PlayerLeaderboardEntry& e) {
    return Use(e.PlayerId) + size_t(e.Position) + Use(e.DisplayName) + size_t(e.StatValue) + (e.Profile ? Use(*e.Profile) : 0);
}

// Writing the sum to a volatile keeps the compiler from dropping the field reads that feed it.
volatile size_t g_sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs once per process, on the first input; the tables are then shared by all later runs.
    static const bool ready = [] {
        eng::Log::SetQuiet(true);
        FileTableSource src(BW_SOURCE_DIR "/content/data");
        return DataManager::Init(src);
    }();
    // Both selector bytes are needed; an input of exactly two bytes is valid and gives an empty
    // body.
    if (!ready || size < 2) return 0;
    // For example, the input 24{} picks GetUserData with status 400 and the body {}.
    const std::string op = OPS[(data[0] & 15) % std::size(OPS)];
    eng::HttpResponse res;
    res.status = STATUSES[(data[1] & 15) % std::size(STATUSES)];
    res.body.assign(reinterpret_cast<const char*>(data) + 2, size - 2);
    if (res.status == 0) res.error = "no answer";

    // Handed over by pointer below, so it has to outlive every call into the manager, the final
    // reset included.
    MemoryStore store;
    EventManager::ResetForTests();
    BackendManager::ResetForTests();
    BackendManager::SetLocalStore(&store);
    // Must be in place before Login and the pumps, so that the queue is there whenever the manager
    // reads it.
    if (op == "StoredQueue") store.values[BackendManager::KEY_WRITE_QUEUE] = res.body;
    // ResultOf turns the raw response into a result as the real client's code does, so that step
    // is exercised too. With StoredQueue as the target, the requests get the healthy answers.
    BackendManager::SetClient(std::make_unique<FuzzClient>(op, BackendHttpClient::ResultOf(res)));

    // The callbacks below hold this by reference, so it must stay alive through the last Pump.
    size_t n = 0;
    BackendManager::Login();
    BackendManager::Pump(0.016f);
    BackendManager::Pump(0.016f);
    if (op == "GetLeaderboard")
        BackendManager::GetLeaderboard([&](const GetLeaderboardResult& r) {
            for (auto& e : r.Leaderboard) n += Use(e);
            if (r.Mine) n += Use(*r.Mine);
        });
    if (op == "GetUserData")
        BackendManager::GetUserData([&](const GetUserDataResult& r) {
            if (r.Data)
                for (auto& [k, v] : *r.Data) n += k.size() + v.size();
        });
    if (op == "GetPlayerProfile")
        BackendManager::GetPlayerProfile([&](const GetPlayerProfileResult& r) { n += r.PlayerProfile ? Use(*r.PlayerProfile) : 0; });
    if (op == "GetUserGold")
        BackendManager::GetUserGold([&](const GetUserInventoryResult& r) {
            if (r.VirtualCurrency)
                for (auto& [k, v] : *r.VirtualCurrency) n += k.size() + size_t(v);
        });
    if (op == "GetTitleData")
        BackendManager::GetTitleData([&](const GetTitleDataResult& r) {
            if (r.Data)
                for (auto& [k, v] : *r.Data) n += k.size() + v.size();
        });
    if (op == "UpdateUserGold") BackendManager::UpdateUserGold(250);
    if (op == "UpdateDataTalent") BackendManager::UpdateDataTalent("Talent_1", 2);
    if (op == "UpdateUserTitleDisplayName")
        BackendManager::UpdateUserTitleDisplayName("Bramble", [&](const UpdateUserTitleDisplayNameResult& r) { n += Use(r.DisplayName); });
    // Read before the long pumps below, which may send or drop queued writes.
    for (auto& w : BackendManager::QueuedWrites()) n += w.size();
    // Through a retry and a re-login, as the game's frames would go on.
    for (int i = 0; i < 4; ++i) BackendManager::Pump(BackendManager::RETRY_MAX_SECONDS);
    g_sink = n;
    // The managers keep static state, so they are reset at the end as well as at the start, while
    // the store still exists.
    BackendManager::ResetForTests();
    EventManager::ResetForTests();
    return 0;
}
