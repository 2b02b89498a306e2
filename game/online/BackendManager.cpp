#include "game/online/BackendManager.h"

#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/content/DeviceInfo.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "game/common/EventManager.h"
#include "game/online/BackendEmbeddedClient.h"
#include "game/online/BackendHttpClient.h"
#include "game/online/BackendLocalStore.h"
#include "game/online/IBackendClient.h"
#include "server/core/BackendService.h"

using nlohmann::json;

std::string BackendManager::BackendId;
std::string BackendManager::DisplayName;

std::string BackendError::GenerateErrorReport() const {
    std::string r = Operation + " failed: " + (Error.empty() ? std::string("no answer") : Error);
    if (HttpCode) r += " (" + std::to_string(HttpCode) + ")";
    if (!ErrorMessage.empty()) r += ": " + ErrorMessage;
    return r;
}

namespace {

// Class-wide state of the service, in one place so tests can reset it.
// Until the game names a backend (UseBackend), nothing leaves the process or touches the disk.
class MemoryLocalStore : public IBackendLocalStore {
public:
    std::string GetString(const std::string& key) override { return m_values.count(key) ? m_values[key] : ""; }
    void SetString(const std::string& key, const std::string& value) override { m_values[key] = value; }
    std::map<std::string, std::string> m_values;
};

struct State {
    std::unique_ptr<IBackendClient> client;
    MemoryLocalStore memoryStore;
    std::unique_ptr<BackendLocalStore> ownStore;
    IBackendLocalStore* store = nullptr;
    std::string ticket;
    bool loginInFlight = false;
    uint64_t loginGeneration = 0;  // replies to requests of an older login are for a ticket now gone
    uint64_t account = 0;          // raised when the account is forgotten: its replies are dropped

    struct Write {
        std::string id, op;
        json body;
        bool inFlight = false;
    };
    std::deque<Write> queue;
    bool queueLoaded = false;
    bool queueDirty = false;  // changed since it was last written to the store
    std::map<std::string, BackendManager::Handler<UpdateUserTitleDisplayNameResult>> nameHandlers;
    float retryIn = -1;  // real seconds until the next retry; < 0 when none is due

    // Replies posted by the client's thread, delivered by Pump on the main thread.
    std::mutex inboxMutex;
    struct Reply {
        uint64_t pump;
        std::function<void()> deliver;
    };
    std::deque<Reply> inbox;
    // Main thread only; kept so that a pump with nothing to deliver allocates nothing.
    std::vector<Reply> ready;
    size_t onTheWay = 0;  // sent, not yet answered (guarded by inboxMutex)
    uint64_t pumps = 0;   // main thread only

    // The client's thread may still post an answer while it stops: it goes before the inbox does.
    ~State() { client.reset(); }
};

State& S() {
    static State s;
    return s;
}

IBackendLocalStore& Store() {
    State& s = S();
    return s.store ? *s.store : s.memoryStore;
}

void LoadQueue() {
    State& s = S();
    if (s.queueLoaded) return;
    s.queueLoaded = true;
    json q = json::parse(Store().GetString(BackendManager::KEY_WRITE_QUEUE), nullptr, false);
    if (!q.is_array()) return;
    for (auto& w : q)
        if (w.is_object() && w.value("id", "") != "" && w.value("op", "") != "" && w.contains("body"))
            s.queue.push_back({w["id"], w["op"], w["body"], false});
}

// Writing the queue costs a store transaction: a change only marks it, and the frame writes it
// once (FlushSavedQueue), so a burst of writes in one frame costs one. A process killed before
// its frame ends loses only that frame's changes.
void SaveQueue() { S().queueDirty = true; }

void FlushSavedQueue() {
    State& s = S();
    if (!s.queueDirty) return;
    s.queueDirty = false;
    json q = json::array();
    for (auto& w : s.queue) q.push_back(json{{"id", w.id}, {"op", w.op}, {"body", w.body}});
    Store().SetString(BackendManager::KEY_WRITE_QUEUE, q.dump());
}

// The secret that names this installation's account: made once, never logged in full.
std::string CustomId() {
    std::string id = Store().GetString(BackendManager::KEY_CUSTOM_ID);
    if (id.empty()) {
        id = bws::RandomHex(32);
        Store().SetString(BackendManager::KEY_CUSTOM_ID, id);
    }
    return id;
}

BackendError ErrorOf(const std::string& op, const IBackendClient::Result& r) {
    return BackendError{r.status, r.error, r.errorMessage, op};
}

// Sends one request; `onReply` runs on the main thread, in a later pump than this call.
void Send(const std::string& op, json body, std::function<void(const IBackendClient::Result&)> onReply) {
    State& s = S();
    IBackendClient* c = BackendManager::Client();
    if (!c) return;
    uint64_t asked = s.pumps;
    uint64_t account = s.account;
    {
        std::lock_guard lock(s.inboxMutex);
        ++s.onTheWay;
    }
    c->Send(op, s.ticket, std::move(body), [asked, account, onReply = std::move(onReply)](IBackendClient::Result r) {
        State& st = S();
        std::lock_guard lock(st.inboxMutex);
        st.inbox.push_back({asked, [account, onReply, r = std::move(r)] {
                                if (account == S().account) onReply(r);
                            }});
    });
}

void LoggedOut() {
    State& s = S();
    s.ticket.clear();
    ++s.loginGeneration;
}

void ScheduleRetry() {
    if (S().retryIn < 0) S().retryIn = BackendManager::RETRY_SECONDS;
}

void FlushQueue();

void OnWriteReply(const std::string& id, const std::string& op, uint64_t generation, const IBackendClient::Result& r) {
    State& s = S();
    auto it = std::find_if(s.queue.begin(), s.queue.end(), [&](const State::Write& w) { return w.id == id; });
    if (it == s.queue.end()) return;
    it->inFlight = false;
    if (r.Ok()) {
        s.queue.erase(it);
        SaveQueue();
        if (op == "UpdateLeaderboardScore" || op == "UpdateLeaderboardLevel") BackendManager::OnLearderboardUpdate();
        else if (op == "UpdateDataTalent") BackendManager::OnDataSend();
        else if (op == "UpdateUserGold") BackendManager::OnUpdateCurrencySucess();
        else if (op == "UpdateUserTitleDisplayName") {
            auto h = s.nameHandlers.find(id);
            if (h != s.nameHandlers.end()) {
                auto handler = std::move(h->second);
                s.nameHandlers.erase(h);
                if (handler) handler(UpdateUserTitleDisplayNameResult{r.body.value("DisplayName", "")});
            }
        }
        return;
    }
    BackendManager::OnError(ErrorOf(op, r));
    if (r.status == 401) {
        // The ticket ran out: log in again; the write stays and goes after the login.
        if (generation == s.loginGeneration) LoggedOut();
        BackendManager::Login();
    } else if (r.Retryable()) {
        ScheduleRetry();
    } else {
        // The backend refused the write itself (a bad name, coins it cannot take): sending it
        // again would be refused again.
        s.nameHandlers.erase(id);
        s.queue.erase(it);
        SaveQueue();
    }
}

void FlushQueue() {
    State& s = S();
    if (s.ticket.empty()) return;
    uint64_t generation = s.loginGeneration;
    for (auto& w : s.queue) {
        if (w.inFlight) continue;
        w.inFlight = true;
        Send(w.op, w.body, [id = w.id, op = w.op, generation](const IBackendClient::Result& r) {
            OnWriteReply(id, op, generation, r);
        });
    }
}

std::string Enqueue(const std::string& op, json body) {
    State& s = S();
    LoadQueue();
    std::string id = bws::RandomHex(12);
    if (op == "UpdateUserGold") body["RequestId"] = id;  // the backend applies a retried change once
    s.queue.push_back({id, op, std::move(body), false});
    SaveQueue();
    if (s.ticket.empty()) BackendManager::Login();
    else FlushQueue();
    return id;
}

// A read: dropped when not logged in (the leaderboard read starts a login).
template <class R>
void Read(const std::string& op, json body, bool loginWhenOut, BackendManager::Handler<R> handler,
          R (*parse)(const json&)) {
    State& s = S();
    if (s.ticket.empty()) {
        if (loginWhenOut) BackendManager::Login();
        return;
    }
    uint64_t generation = s.loginGeneration;
    Send(op, std::move(body), [op, generation, handler = std::move(handler), parse](const IBackendClient::Result& r) {
        if (!r.Ok()) {
            BackendManager::OnError(ErrorOf(op, r));
            if (r.status == 401 && generation == S().loginGeneration) LoggedOut();
            return;
        }
        if (handler) handler(parse(r.body));
    });
}

std::optional<std::map<std::string, std::string>> TextMap(const json& j) {
    if (!j.is_object()) return std::nullopt;
    std::map<std::string, std::string> m;
    for (auto& [k, v] : j.items())
        if (v.is_string()) m[k] = v.get<std::string>();
    return m;
}

std::optional<std::string> OptText(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

int IntOf(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return 0;
    long long v = it->get<long long>();
    return int(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

std::optional<PlayerProfileModel> ProfileOf(const json& j) {
    if (!j.is_object()) return std::nullopt;
    PlayerProfileModel p;
    p.PlayerId = j.value("PlayerId", "");
    p.DisplayName = OptText(j, "DisplayName");
    auto st = j.find("Statistics");
    if (st != j.end() && st->is_array()) {
        p.Statistics.emplace();
        for (auto& e : *st)
            if (e.is_object()) p.Statistics->push_back({e.value("Name", ""), IntOf(e, "Value")});
    }
    return p;
}

PlayerLeaderboardEntry EntryOf(const json& e) {
    PlayerLeaderboardEntry x;
    x.PlayerId = e.value("PlayerId", "");
    x.Position = IntOf(e, "Position");
    x.DisplayName = OptText(e, "DisplayName");
    x.StatValue = IntOf(e, "StatValue");
    if (auto p = e.find("Profile"); p != e.end()) x.Profile = ProfileOf(*p);
    return x;
}

GetLeaderboardResult ParseLeaderboard(const json& b) {
    GetLeaderboardResult r;
    if (auto m = b.find("Mine"); m != b.end() && m->is_object()) r.Mine = EntryOf(*m);
    auto it = b.find("Leaderboard");
    if (it == b.end() || !it->is_array()) return r;
    for (auto& e : *it)
        if (e.is_object()) r.Leaderboard.push_back(EntryOf(e));
    return r;
}

GetUserDataResult ParseUserData(const json& b) {
    auto it = b.find("Data");
    return {it == b.end() ? std::nullopt : TextMap(*it)};
}

GetTitleDataResult ParseTitleData(const json& b) {
    auto it = b.find("Data");
    return {it == b.end() ? std::nullopt : TextMap(*it)};
}

GetPlayerProfileResult ParseProfile(const json& b) {
    auto it = b.find("PlayerProfile");
    return {it == b.end() ? std::nullopt : ProfileOf(*it)};
}

GetUserInventoryResult ParseInventory(const json& b) {
    GetUserInventoryResult r;
    auto it = b.find("VirtualCurrency");
    if (it == b.end() || !it->is_object()) return r;
    r.VirtualCurrency.emplace();
    for (auto& [k, v] : it->items())
        if (v.is_number_integer()) (*r.VirtualCurrency)[k] = int(std::clamp<long long>(v.get<long long>(), INT32_MIN, INT32_MAX));
    return r;
}

}  // namespace

void BackendManager::Login() {
    State& s = S();
    if (s.loginInFlight) return;
    LoadQueue();
    if (!s.client) {
        eng::Log::Info("BackendManager Login skipped: no backend was chosen");
        return;
    }
    s.loginInFlight = true;
    std::string id = CustomId();
    eng::Log::Info("BackendManager Login " + Describe() + " as " + id.substr(0, 4) + "…");
    Send("Login", json{{"CustomId", id}, {"CreateAccount", true}}, [](const IBackendClient::Result& r) {
        State& st = S();
        st.loginInFlight = false;
        if (!r.Ok()) {
            OnError(ErrorOf("Login", r));
            if (!st.queue.empty()) ScheduleRetry();
            return;
        }
        st.ticket = r.body.value("SessionTicket", "");
        ++st.loginGeneration;
        OnLoginSucess(LoginResult{r.body.value("PlayerId", ""), r.body.value("NewlyCreated", false)});
    });
}

void BackendManager::OnLoginSucess(const LoginResult& reply) {
    BackendId = reply.PlayerId;
    // Waiting writes go first, so the profile's reads that the event starts see them applied.
    FlushQueue();
    EventManager::SendEvent(EventName::BackendLoggedIn);
}

void BackendManager::UpdateLeaderboardScore(int score) { Enqueue("UpdateLeaderboardScore", json{{"Value", score}}); }
void BackendManager::UpdateLeaderboardLevel(int level) { Enqueue("UpdateLeaderboardLevel", json{{"Value", level}}); }

void BackendManager::GetLeaderboard(Handler<GetLeaderboardResult> handler) {
    Read<GetLeaderboardResult>("GetLeaderboard",
                               json{{"StatisticName", STAT_SCORE}, {"StartPosition", 0}, {"MaxResultsCount", LEADERBOARD_COUNT}},
                               true, std::move(handler), ParseLeaderboard);
}

void BackendManager::UpdateDataTalent(const std::string& talentKey, int level) {
    Enqueue("UpdateDataTalent", json{{"Data", {{talentKey, std::to_string(level)}}}});
}

void BackendManager::GetUserData(Handler<GetUserDataResult> handler) {
    Read<GetUserDataResult>("GetUserData", json::object(), false, std::move(handler), ParseUserData);
}

void BackendManager::GetPlayerProfile(Handler<GetPlayerProfileResult> handler) {
    Read<GetPlayerProfileResult>("GetPlayerProfile", json{{"PlayerId", BackendId}}, false, std::move(handler), ParseProfile);
}

void BackendManager::GetUserGold(Handler<GetUserInventoryResult> handler) {
    Read<GetUserInventoryResult>("GetUserGold", json::object(), false, std::move(handler), ParseInventory);
}

void BackendManager::UpdateUserGold(int value) {
    if (value == 0) return;
    Enqueue("UpdateUserGold", json{{"VirtualCurrency", CURRENCY_GOLD}, {"Amount", value}});
}

void BackendManager::GetTitleData(Handler<GetTitleDataResult> handler) {
    Read<GetTitleDataResult>("GetTitleData", json::object(), false, std::move(handler), ParseTitleData);
}

void BackendManager::UpdateUserTitleDisplayName(const std::string& name, Handler<UpdateUserTitleDisplayNameResult> handler) {
    std::string id = Enqueue("UpdateUserTitleDisplayName", json{{"DisplayName", name}});
    if (handler) S().nameHandlers[id] = std::move(handler);
}

void BackendManager::OnLearderboardUpdate() { eng::Log::Info("Sucess Learderboard Send!"); }
void BackendManager::OnDataSend() { eng::Log::Info("Sucess UpdateUserData Send!"); }
void BackendManager::OnUpdateCurrencySucess() { eng::Log::Info("OnUpdateCurrencySucess"); }

void BackendManager::OnError(const BackendError& error) {
    eng::Log::Info("Error while logging in/creating account");
    eng::Log::Error(error.GenerateErrorReport());
}

void BackendManager::ForgetAccount() {
    State& s = S();
    LoadQueue();
    s.queue.clear();
    s.nameHandlers.clear();
    SaveQueue();
    FlushSavedQueue();
    Store().SetString(KEY_CUSTOM_ID, "");  // the next login makes a new secret, so a new account
    ++s.account;
    s.loginInFlight = false;
    s.retryIn = -1;
    LoggedOut();
    BackendId.clear();
    DisplayName.clear();
    eng::Log::Info("BackendManager ForgetAccount");
}

void BackendManager::SetClient(std::unique_ptr<IBackendClient> client) {
    State& s = S();
    s.client = std::move(client);
    s.loginInFlight = false;
    LoggedOut();
}

void BackendManager::UseBackend(const std::string& url) {
    eng::DeviceInfo::EnsureDataDir();
    SetLocalStore(nullptr);
    S().ownStore = std::make_unique<BackendLocalStore>(eng::DeviceInfo::Join(eng::DeviceInfo::DataDir(), "backend_local.sqlite"));
    S().store = S().ownStore.get();
    if (url.empty()) {
        SetClient(std::make_unique<BackendEmbeddedClient>(eng::DeviceInfo::Join(eng::DeviceInfo::DataDir(), "backend.sqlite")));
    } else {
        SetClient(std::make_unique<BackendHttpClient>(url));
    }
    eng::Log::Info("BackendManager backend: " + Describe());
}

void BackendManager::SetLocalStore(IBackendLocalStore* store) {
    State& s = S();
    FlushSavedQueue();  // into the store it was loaded from
    s.store = store;
    s.ownStore.reset();
    s.queue.clear();
    s.queueLoaded = false;
}

IBackendClient* BackendManager::Client() { return S().client.get(); }

bool BackendManager::IsLoggedIn() { return !S().ticket.empty(); }

size_t BackendManager::QueuedCount() {
    LoadQueue();
    return S().queue.size();
}

std::vector<std::string> BackendManager::QueuedWrites() {
    LoadQueue();
    std::vector<std::string> out;
    for (auto& w : S().queue) {
        const json& b = w.body;
        std::string arg;
        if (b.contains("Value")) arg = b["Value"].dump();
        else if (b.contains("Amount")) arg = b["Amount"].dump();
        else if (b.contains("DisplayName")) arg = b["DisplayName"].get<std::string>();
        else if (b.contains("Data") && b["Data"].is_object())
            for (auto& [k, v] : b["Data"].items()) arg += (arg.empty() ? "" : ",") + k + "=" + v.get<std::string>();
        out.push_back(w.op + "(" + arg + ")");
    }
    return out;
}

std::string BackendManager::Describe() { return S().client ? S().client->Describe() : "none"; }

void BackendManager::Pump(float realDelta) {
    State& s = S();
    // A reply handler may pump again: the nested pump finds the buffer gone and makes its own.
    std::vector<State::Reply> ready;
    ready.swap(s.ready);
    {
        std::lock_guard lock(s.inboxMutex);
        // Only replies to requests made before this pump: a reply never lands in the frame that asked.
        while (!s.inbox.empty() && s.inbox.front().pump < s.pumps) {
            ready.push_back(std::move(s.inbox.front()));
            s.inbox.pop_front();
            --s.onTheWay;
        }
    }
    ++s.pumps;
    for (auto& r : ready) r.deliver();
    ready.clear();
    s.ready.swap(ready);
    if (s.retryIn >= 0) {
        s.retryIn -= realDelta;
        if (s.retryIn < 0) {
            s.retryIn = -1;
            if (s.ticket.empty()) Login();
            else FlushQueue();
        }
    }
    FlushSavedQueue();
}

size_t BackendManager::PendingReplies() {
    std::lock_guard lock(S().inboxMutex);
    return S().onTheWay;
}

namespace {
// Ends the client and every answer still to come, and the login with them.
void StopClient() {
    State& s = S();
    s.client.reset();  // joins its worker: nothing posts after this
    {
        std::lock_guard lock(s.inboxMutex);
        s.inbox.clear();
        s.onTheWay = 0;
    }
    s.ticket.clear();
    s.loginInFlight = false;
}
}  // namespace

void BackendManager::ResetForTests() {
    StopClient();
    State& s = S();
    s.ownStore.reset();
    s.store = nullptr;
    s.memoryStore.m_values.clear();
    s.loginGeneration = 0;
    s.queue.clear();
    s.queueLoaded = false;
    s.queueDirty = false;  // as a process killed mid-frame
    s.nameHandlers.clear();
    s.retryIn = -1;
    s.pumps = 0;
    BackendId.clear();
    DisplayName.clear();
}

void BackendManager::Shutdown() {
    StopClient();
    ++S().loginGeneration;
    SetLocalStore(nullptr);
}

void BackendManager::Awake() { GetNode().DontDestroyOnLoad(); }

void BackendManager::Start() { Login(); }

void BackendManager::Update() { Pump(GetWorld().GetTime().unscaledDeltaTime); }

// Writes queued by the frame's later updates, routines and tweens are kept by the frame's end.
void BackendManager::LateUpdate() { FlushSavedQueue(); }
