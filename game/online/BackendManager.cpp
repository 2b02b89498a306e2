#include "game/online/BackendManager.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/BackendService.h"
#include "engine/content/DeviceInfo.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "game/common/EventManager.h"
#include "game/data/DataManager.h"
#include "game/online/BackendEmbeddedClient.h"
#include "game/online/BackendHttpClient.h"
#include "game/online/BackendLocalStore.h"
#include "game/online/IBackendClient.h"
#include "game/online/JsonRead.h"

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

// The writes the queue carries. Older games also queued plain score and coin writes, which the
// backend no longer takes: found in a stored queue, they are dropped with a log line.
const char* const WRITE_OPS[] = {"SubmitRun", "ClaimAdvertReward", "UpdateDataTalent", "UpdateUserTitleDisplayName"};

struct State {
    std::unique_ptr<IBackendClient> client;
    MemoryLocalStore memoryStore;
    std::unique_ptr<BackendLocalStore> ownStore;
    IBackendLocalStore* store = nullptr;
    std::string ticket;
    bool loginInFlight = false;
    uint64_t loginGeneration = 0;  // replies to requests of an older login are for a ticket now gone
    uint64_t accountEpoch = 0;     // replies to requests of a forgotten account are dropped

    struct Write {
        std::string id, op;
        json body;
        bool inFlight = false;
        uint64_t seq = 0;  // order of queueing in this process
    };
    std::deque<Write> queue;
    uint64_t nextSeq = 1;
    bool queueLoaded = false;
    bool queueDirty = false;  // changed since it was last written to the store
    std::map<std::string, BackendManager::Handler<UpdateUserTitleDisplayNameResult>> nameHandlers;
    // Balance reads that wait until no coin write is left unanswered (see SendGoldRead).
    std::vector<BackendManager::Handler<GetUserInventoryResult>> heldGoldReads;
    // Told when the backend refused a write that changed coins or talents here (see OnWriteReply).
    std::function<void()> refusedListener;
    std::shared_ptr<const bws::GameRules> rules;

    // Back-off: failures in a row, and no login or retry before `notBefore` on the real clock.
    double now = 0;
    double notBefore = 0;
    int failStreak = 0;
    bool retryDue = false;       // a login or a resend waits for the back-off to end
    uint64_t sends = 0;          // requests sent so far
    uint64_t answering = 0;      // the number of the request whose answer is being handled
    uint64_t failCountedAt = 0;  // `sends` when the last failure was counted
    std::minstd_rand jitter{std::random_device{}()};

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

std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

bool IsWriteOp(const std::string& op) {
    return std::find(std::begin(WRITE_OPS), std::end(WRITE_OPS), op) != std::end(WRITE_OPS);
}

// The stored queue is outside input: an entry of another shape, or naming an operation that is
// no write, is dropped with a log line (its operation would become part of a request's address).
void LoadQueue() {
    State& s = S();
    if (s.queueLoaded) return;
    s.queueLoaded = true;
    std::string text = Store().GetString(BackendManager::KEY_WRITE_QUEUE);
    if (text.empty()) return;
    json q = ParseOutsideJson(text);
    if (!q.is_array()) {
        eng::Log::Error("BackendManager queue error: the stored writes are not a list; dropped");
        return;
    }
    int dropped = 0;
    std::string why;
    for (auto& w : q) {
        JsonRead in("stored write");
        std::string id, op;
        if (in.IsObject(w, "an entry")) {
            id = in.Text(w, "id");
            op = in.Text(w, "op");
            in.OptObject(w, "body");
            if (in.Ok() && !w.contains("body")) in.Fail("body is missing");
            if (in.Ok() && (id.empty() || !IsWriteOp(op))) in.Fail("no write: " + op);
        }
        if (!in.Ok()) {
            if (!dropped++) why = in.Error();
            continue;
        }
        s.queue.push_back({id, op, w["body"], false, s.nextSeq++});
    }
    if (dropped) {
        eng::Log::Error("BackendManager queue error: " + std::to_string(dropped) + " stored writes dropped (" + why + ")");
        S().queueDirty = true;
    }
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
    Store().SetString(BackendManager::KEY_WRITE_QUEUE, Dump(q));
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

// A reply of the wrong shape: the request failed.
void Malformed(const std::string& op, const IBackendClient::Result& r, const JsonRead& in) {
    BackendManager::OnError(BackendError{r.status, "malformed reply", in.Error(), op});
}

// Sends one request; `onReply` runs on the main thread, in a later pump than this call, unless
// the account was forgotten in between.
void Send(const std::string& op, json body, std::function<void(const IBackendClient::Result&)> onReply) {
    State& s = S();
    IBackendClient* c = BackendManager::Client();
    if (!c) return;
    uint64_t asked = s.pumps, epoch = s.accountEpoch, sent = ++s.sends;
    {
        std::lock_guard lock(s.inboxMutex);
        ++s.onTheWay;
    }
    c->Send(op, s.ticket, std::move(body), [asked, epoch, sent, onReply = std::move(onReply)](IBackendClient::Result r) {
        State& st = S();
        std::lock_guard lock(st.inboxMutex);
        st.inbox.push_back({asked, [epoch, sent, onReply, r = std::move(r)] {
                                if (epoch != S().accountEpoch) return;
                                S().answering = sent;
                                onReply(r);
                            }});
    });
}

void LoggedOut() {
    State& s = S();
    s.ticket.clear();
    ++s.loginGeneration;
    s.heldGoldReads.clear();  // the next login's synchronisation asks again
}

// Seconds to wait after the n-th failure in a row (n >= 1): doubling from RETRY_SECONDS up to
// RETRY_MAX_SECONDS, at a random point of its upper half so that many games do not come back
// in step.
double BackoffSeconds(int n) {
    double d = BackendManager::RETRY_SECONDS;
    for (int i = 1; i < n && d < BackendManager::RETRY_MAX_SECONDS; ++i) d *= 2;
    d = std::min<double>(d, BackendManager::RETRY_MAX_SECONDS);
    return d / 2 + std::uniform_real_distribution<double>(0, d / 2)(S().jitter);
}

// A failure of the backend (no answer, 5xx, 429, a refused ticket, a failed login): nothing is
// tried again before the back-off ends. Requests that were on their way when a failure was
// counted fail with it and count as the same one, so a burst of writes does not jump the wait.
void Failed(int backoffAfter) {
    State& s = S();
    if (s.answering <= s.failCountedAt) return;
    s.failCountedAt = s.sends;
    ++s.failStreak;
    if (s.failStreak > backoffAfter) s.notBefore = std::max(s.notBefore, s.now + BackoffSeconds(s.failStreak - backoffAfter));
}

void ScheduleRetry() { S().retryDue = true; }

// A request of the current login was answered: the backend works again.
void Succeeded(uint64_t generation) {
    State& s = S();
    if (generation != s.loginGeneration) return;
    s.failStreak = 0;
    s.notBefore = 0;
}

// A 401 to a request of the current login: the ticket ran out. The first is answered by a new
// login at once; more in a row wait for the back-off (a backend that refuses every ticket).
void TicketRefused(uint64_t generation) {
    if (generation != S().loginGeneration) return;
    LoggedOut();
    Failed(1);
}

void FlushQueue();
void SendGoldRead(BackendManager::Handler<GetUserInventoryResult> handler);

// What a waiting write will change the backend's balance by once it is taken: a run's coins,
// an advert's reward, a talent's price. The game has counted it already.
bool IsCoinWrite(const std::string& op) { return op == "SubmitRun" || op == "ClaimAdvertReward" || op == "UpdateDataTalent"; }

int64_t CoinsOf(const State::Write& w) {
    JsonRead in;
    if (w.op == "SubmitRun") return in.OptInt(w.body, "Coins").value_or(0);
    if (w.op == "ClaimAdvertReward") return bws::BackendService::ADVERT_REWARD_COINS;
    if (w.op == "UpdateDataTalent") return -in.OptInt(w.body, "Price").value_or(0);
    return 0;
}

bool CoinWriteWaiting(uint64_t before = UINT64_MAX) {
    for (auto& w : S().queue)
        if (IsCoinWrite(w.op) && w.seq < before) return true;
    return false;
}

// The held balance reads go once no coin write is left unanswered.
void ReleaseGoldReads() {
    State& s = S();
    if (s.heldGoldReads.empty() || s.ticket.empty() || CoinWriteWaiting()) return;
    auto held = std::move(s.heldGoldReads);
    s.heldGoldReads.clear();
    for (auto& h : held) SendGoldRead(std::move(h));
}

void OnWriteReply(const std::string& id, const std::string& op, uint64_t generation, const IBackendClient::Result& r) {
    State& s = S();
    auto it = std::find_if(s.queue.begin(), s.queue.end(), [&](const State::Write& w) { return w.id == id; });
    if (it == s.queue.end()) return;
    it->inFlight = false;
    if (r.Ok()) {
        Succeeded(generation);
        std::string sentName;
        if (op == "UpdateUserTitleDisplayName") sentName = JsonRead().OptText(it->body, "DisplayName").value_or("");
        s.queue.erase(it);
        SaveQueue();
        if (op == "SubmitRun") BackendManager::OnLearderboardUpdate();
        else if (op == "UpdateDataTalent") BackendManager::OnDataSend();
        else if (op == "ClaimAdvertReward") BackendManager::OnUpdateCurrencySucess();
        else if (op == "UpdateUserTitleDisplayName") {
            auto h = s.nameHandlers.find(id);
            if (h != s.nameHandlers.end()) {
                auto handler = std::move(h->second);
                s.nameHandlers.erase(h);
                // The name was taken; a reply that does not say it back is answered with the name sent.
                JsonRead in("UpdateUserTitleDisplayName");
                std::optional<std::string> name = r.body.is_object() ? in.OptText(r.body, "DisplayName") : std::nullopt;
                if (!in.Ok()) Malformed(op, r, in);
                if (handler) handler(UpdateUserTitleDisplayNameResult{name.value_or(sentName), ""});
            }
        }
        if (IsCoinWrite(op)) ReleaseGoldReads();
        return;
    }
    BackendManager::OnError(ErrorOf(op, r));
    if (r.status == 401) {
        // The write stays and goes after the next login.
        TicketRefused(generation);
        BackendManager::Login();
    } else if (r.Retryable()) {
        if (generation == s.loginGeneration) Failed(0);
        ScheduleRetry();
    } else {
        // The backend refused the write itself (a bad name, a run its replays do not bear out,
        // a talent it does not sell): sending it again would be refused again. The backend's
        // account stands; the profile is told, so that it takes the backend's coins and talents.
        auto h = s.nameHandlers.find(id);
        if (h != s.nameHandlers.end()) {
            auto handler = std::move(h->second);
            s.nameHandlers.erase(h);
            if (handler) handler(UpdateUserTitleDisplayNameResult{"", r.error.empty() ? "refused" : r.error});
        }
        const bool coins = IsCoinWrite(op);
        s.queue.erase(it);
        SaveQueue();
        if (coins) {
            ReleaseGoldReads();
            if (s.refusedListener) s.refusedListener();
        }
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
    // The backend applies a retried claim or run once.
    if (op == "ClaimAdvertReward") body["RequestId"] = id;
    if (op == "SubmitRun") body["RunId"] = id;
    s.queue.push_back({id, op, std::move(body), false, s.nextSeq++});
    SaveQueue();
    if (s.ticket.empty()) BackendManager::Login();
    else if (!s.retryDue) FlushQueue();  // while a resend waits for the back-off, this one waits with it
    return id;
}

void ReadFailed(const std::string& op, uint64_t generation, const IBackendClient::Result& r) {
    BackendManager::OnError(ErrorOf(op, r));
    if (r.status == 401) TicketRefused(generation);
    else if (r.Retryable() && generation == S().loginGeneration) Failed(0);
}

// A read: dropped when not logged in (the leaderboard read starts a login). `parse` fills the
// result and reports a reply of the wrong shape through the reader.
template <class R>
void Read(const std::string& op, json body, bool loginWhenOut, BackendManager::Handler<R> handler,
          bool (*parse)(const json&, JsonRead&, R&)) {
    State& s = S();
    if (s.ticket.empty()) {
        if (loginWhenOut) BackendManager::Login();
        return;
    }
    uint64_t generation = s.loginGeneration;
    Send(op, std::move(body), [op, generation, handler = std::move(handler), parse](const IBackendClient::Result& r) {
        if (!r.Ok()) {
            ReadFailed(op, generation, r);
            return;
        }
        JsonRead in(op);
        R result;
        if (!parse(r.body, in, result) || !in.Ok()) {
            Malformed(op, r, in);
            return;
        }
        Succeeded(generation);
        if (handler) handler(result);
    });
}

bool InRange(int64_t v, int64_t max) { return v >= 0 && v <= max; }

// A text map: every value must be a text.
std::optional<std::map<std::string, std::string>> TextMap(const json& j, JsonRead& in) {
    std::map<std::string, std::string> m;
    for (auto& [k, v] : j.items()) {
        if (!v.is_string()) {
            in.Fail("Data." + k + " is not a text");
            return std::nullopt;
        }
        m[k] = v.get<std::string>();
    }
    return m;
}

// Statistics out of range are left out, with a log line.
std::optional<PlayerProfileModel> ProfileOf(const json& j, JsonRead& in) {
    if (!in.IsObject(j, "the profile")) return std::nullopt;
    PlayerProfileModel p;
    p.PlayerId = in.Text(j, "PlayerId");
    p.DisplayName = in.OptText(j, "DisplayName");
    if (const json* st = in.OptArray(j, "Statistics")) {
        p.Statistics.emplace();
        for (auto& e : *st) {
            if (!in.IsObject(e, "a statistic")) return std::nullopt;
            std::string name = in.Text(e, "Name");
            int64_t v = in.Int(e, "Value");
            if (!in.Ok()) return std::nullopt;
            if (!InRange(v, BackendManager::MAX_VALUE)) {
                eng::Log::Error("BackendManager profile error: statistic " + JsonRead::Printable(name) + " of " + JsonRead::Printable(p.PlayerId) +
                                " out of range, ignored: " + std::to_string(v));
                continue;
            }
            p.Statistics->push_back({name, int(v)});
        }
    }
    return p;
}

// One leaderboard row; none (with a log line) when its rank or score is out of range.
std::optional<PlayerLeaderboardEntry> EntryOf(const json& e, JsonRead& in) {
    if (!in.IsObject(e, "a leaderboard entry")) return std::nullopt;
    PlayerLeaderboardEntry x;
    x.PlayerId = in.Text(e, "PlayerId");
    int64_t position = in.Int(e, "Position");
    x.DisplayName = in.OptText(e, "DisplayName");
    int64_t value = in.Int(e, "StatValue");
    if (const json* p = in.OptObject(e, "Profile")) x.Profile = ProfileOf(*p, in);
    if (!in.Ok()) return std::nullopt;
    if (!InRange(position, INT32_MAX) || !InRange(value, BackendManager::MAX_VALUE)) {
        eng::Log::Error("BackendManager GetLeaderboard error: entry of " + JsonRead::Printable(x.PlayerId) + " out of range, ignored: " +
                        std::to_string(position) + " " + std::to_string(value));
        return std::nullopt;
    }
    x.Position = int(position);
    x.StatValue = int(value);
    return x;
}

bool ParseLeaderboard(const json& b, JsonRead& in, GetLeaderboardResult& r) {
    if (!in.IsObject(b, "the reply")) return false;
    if (const json* list = in.OptArray(b, "Leaderboard"))
        for (auto& e : *list) {
            auto x = EntryOf(e, in);
            if (!in.Ok()) return false;
            if (x) r.Leaderboard.push_back(std::move(*x));
        }
    if (const json* mine = in.OptObject(b, "Mine")) r.Mine = EntryOf(*mine, in);
    return in.Ok();
}

// Talent levels are checked against the talent table: a level it does not have is left out with
// a log line, so the profile keeps its own.
bool ParseUserData(const json& b, JsonRead& in, GetUserDataResult& r) {
    if (!in.IsObject(b, "the reply")) return false;
    const json* data = in.OptObject(b, "Data");
    if (!data) return in.Ok();
    r.Data = TextMap(*data, in);
    if (!r.Data) return false;
    const std::string prefix = "Talent_";
    for (auto it = r.Data->begin(); it != r.Data->end();) {
        if (it->first.rfind(prefix, 0) != 0) {
            ++it;
            continue;
        }
        std::optional<int> id = BackendManager::ParseLevel(it->first.substr(prefix.size()));
        std::optional<int> level = BackendManager::ParseLevel(it->second);
        bool known = id && *id < DataManager::GetTalentCount();
        if (known && level && *level < DataManager::GetTalentMaxLevel(*id)) {
            ++it;
            continue;
        }
        eng::Log::Error("BackendManager GetUserData error: " + JsonRead::Printable(it->first) +
                        " is no level of the talent table, ignored: " + JsonRead::Printable(it->second, 32));
        it = r.Data->erase(it);
    }
    return true;
}

// The replays stay as the backend sent them (compressed): the replay player decodes them.
bool ParseRunReplay(const json& b, JsonRead& in, GetRunReplayResult& r) {
    if (!in.IsObject(b, "the reply")) return false;
    r.PlayerId = in.Text(b, "PlayerId");
    int64_t score = in.Int(b, "Score"), days = in.Int(b, "Days");
    r.ContentVersion = in.OptText(b, "ContentVersion").value_or("");
    r.Replays = in.Text(b, "Replays");
    if (!in.Ok()) return false;
    if (!InRange(score, BackendManager::MAX_VALUE) || !InRange(days, BackendManager::MAX_VALUE)) {
        in.Fail("score or days out of range");
        return false;
    }
    r.Score = int(score);
    r.Days = int(days);
    return true;
}

bool ParseTitleData(const json& b, JsonRead& in, GetTitleDataResult& r) {
    if (!in.IsObject(b, "the reply")) return false;
    if (const json* data = in.OptObject(b, "Data")) {
        r.Data = TextMap(*data, in);
        if (!r.Data) return false;
    }
    return true;
}

bool ParseProfile(const json& b, JsonRead& in, GetPlayerProfileResult& r) {
    if (!in.IsObject(b, "the reply")) return false;
    if (const json* p = in.OptObject(b, "PlayerProfile")) r.PlayerProfile = ProfileOf(*p, in);
    return in.Ok();
}

// A coin balance out of range makes the whole reply one to ignore: the profile's balance stays,
// and the backend's is not aligned to it from a value that cannot be right.
bool ParseInventory(const json& b, JsonRead& in, GetUserInventoryResult& r) {
    if (!in.IsObject(b, "the reply")) return false;
    const json* vc = in.OptObject(b, "VirtualCurrency");
    if (!vc) return in.Ok();
    r.VirtualCurrency.emplace();
    for (auto& [k, v] : vc->items()) {
        int64_t n = in.Int(*vc, k.c_str());
        if (!in.Ok()) return false;
        if (!InRange(n, BackendManager::MAX_VALUE)) {
            if (k == BackendManager::CURRENCY_GOLD) {
                in.Fail(k + " is out of range: " + std::to_string(n));
                return false;
            }
            continue;
        }
        (*r.VirtualCurrency)[k] = int(n);
    }
    return true;
}

// The balance read that the profile aligns its coins with. A coin write that is still unanswered
// may or may not be in the balance, and aligning to it would send that change twice (the
// write's retry and the correction): such a read waits until the coin writes are through. Coin
// writes queued after the read went out are not in the balance yet and are added to it.
void SendGoldRead(BackendManager::Handler<GetUserInventoryResult> handler) {
    State& s = S();
    if (s.ticket.empty()) return;
    if (CoinWriteWaiting()) {
        s.heldGoldReads.push_back(std::move(handler));
        return;
    }
    uint64_t from = s.nextSeq, generation = s.loginGeneration;
    Send("GetUserGold", json::object(), [from, generation, handler = std::move(handler)](const IBackendClient::Result& r) mutable {
        if (!r.Ok()) {
            ReadFailed("GetUserGold", generation, r);
            return;
        }
        JsonRead in("GetUserGold");
        GetUserInventoryResult result;
        if (!ParseInventory(r.body, in, result) || !in.Ok()) {
            Malformed("GetUserGold", r, in);
            return;
        }
        Succeeded(generation);
        if (CoinWriteWaiting(from)) {
            if (generation == S().loginGeneration) S().heldGoldReads.push_back(std::move(handler));
            return;
        }
        int64_t later = 0;
        for (auto& w : S().queue)
            if (w.seq >= from) later += CoinsOf(w);
        if (later) {
            if (!result.VirtualCurrency) result.VirtualCurrency.emplace();
            auto [it, fresh] = result.VirtualCurrency->try_emplace(BackendManager::CURRENCY_GOLD, 0);
            it->second = int(std::clamp<int64_t>(it->second + later, INT32_MIN, INT32_MAX));
        }
        if (handler) handler(result);
    });
}

}  // namespace

std::optional<int> BackendManager::ParseLevel(const std::string& text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

void BackendManager::Login() {
    State& s = S();
    if (s.loginInFlight) return;
    LoadQueue();
    if (!s.client) {
        eng::Log::Info("BackendManager Login skipped: no backend was chosen");
        return;
    }
    if (s.now < s.notBefore) {
        s.retryDue = true;  // Pump logs in when the back-off ends
        return;
    }
    s.loginInFlight = true;
    std::string id = CustomId();
    eng::Log::Info("BackendManager Login " + Describe() + " as " + id.substr(0, 4) + "…");
    Send("Login", json{{"CustomId", id}, {"CreateAccount", true}}, [](const IBackendClient::Result& r) {
        State& st = S();
        st.loginInFlight = false;
        JsonRead in("Login");
        std::string ticket, player;
        bool created = false;
        if (r.Ok() && in.IsObject(r.body, "the reply")) {
            ticket = in.Text(r.body, "SessionTicket");
            player = in.Text(r.body, "PlayerId");
            created = in.OptBool(r.body, "NewlyCreated", false);
            // The ticket goes into a header of every request: a line break would add headers.
            if (in.Ok() && !IBackendClient::IsTicketText(ticket)) in.Fail("SessionTicket is not a token");
            if (in.Ok() && player.empty()) in.Fail("PlayerId is empty");
        }
        if (!r.Ok() || !in.Ok()) {
            if (r.Ok()) Malformed("Login", r, in);
            else OnError(ErrorOf("Login", r));
            Failed(0);
            if (!st.queue.empty()) ScheduleRetry();
            return;
        }
        st.ticket = ticket;
        ++st.loginGeneration;
        OnLoginSucess(LoginResult{player, created});
    });
}

void BackendManager::OnLoginSucess(const LoginResult& reply) {
    BackendId = reply.PlayerId;
    // Waiting writes go first, so the profile's reads that the event starts see them applied.
    FlushQueue();
    EventManager::SendEvent(EventName::BackendLoggedIn);
}

void BackendManager::SubmitRun(int score, int days, int coins, const std::string& replays) {
    Enqueue("SubmitRun", json{{"Score", score}, {"Days", days}, {"Coins", coins}, {"Replays", replays}});
}

void BackendManager::ClaimAdvertReward() { Enqueue("ClaimAdvertReward", json::object()); }

void BackendManager::GetLeaderboard(Handler<GetLeaderboardResult> handler) {
    Read<GetLeaderboardResult>("GetLeaderboard",
                               json{{"StatisticName", STAT_SCORE}, {"StartPosition", 0}, {"MaxResultsCount", LEADERBOARD_COUNT}},
                               true, std::move(handler), ParseLeaderboard);
}

void BackendManager::UpdateDataTalent(const std::string& talentKey, int level, int price) {
    Enqueue("UpdateDataTalent", json{{"Data", {{talentKey, std::to_string(level)}}}, {"Price", price}});
}

void BackendManager::GetRunReplay(const std::string& playerId, Handler<GetRunReplayResult> handler) {
    Read<GetRunReplayResult>("GetRunReplay", json{{"PlayerId", playerId}}, true, std::move(handler), ParseRunReplay);
}

void BackendManager::SetRefusedListener(std::function<void()> listener) { S().refusedListener = std::move(listener); }

void BackendManager::GetUserData(Handler<GetUserDataResult> handler) {
    Read<GetUserDataResult>("GetUserData", json::object(), false, std::move(handler), ParseUserData);
}

void BackendManager::GetPlayerProfile(Handler<GetPlayerProfileResult> handler) {
    Read<GetPlayerProfileResult>("GetPlayerProfile", json{{"PlayerId", BackendId}}, false, std::move(handler), ParseProfile);
}

void BackendManager::GetUserGold(Handler<GetUserInventoryResult> handler) { SendGoldRead(std::move(handler)); }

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
    eng::Log::Error(JsonRead::Printable(error.GenerateErrorReport(), 400));  // it quotes the backend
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
        SetClient(std::make_unique<BackendEmbeddedClient>(eng::DeviceInfo::Join(eng::DeviceInfo::DataDir(), "backend.sqlite"), S().rules));
    } else {
        SetClient(std::make_unique<BackendHttpClient>(url));
    }
    eng::Log::Info("BackendManager backend: " + Describe());
}

void BackendManager::SetRules(std::shared_ptr<const bws::GameRules> rules) { S().rules = std::move(rules); }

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
    auto text = [](const json& v) { return v.is_string() ? v.get<std::string>() : Dump(v); };
    std::vector<std::string> out;
    for (auto& w : S().queue) {
        const json& b = w.body;
        std::string arg;
        if (w.op == "SubmitRun") arg = Dump(b.value("Score", json())) + "," + Dump(b.value("Days", json())) + "," + Dump(b.value("Coins", json()));
        else if (w.op == "ClaimAdvertReward") arg = "";
        else if (b.contains("DisplayName")) arg = text(b["DisplayName"]);
        else if (b.contains("Data") && b["Data"].is_object()) {
            for (auto& [k, v] : b["Data"].items()) arg += (arg.empty() ? "" : ",") + k + "=" + text(v);
            if (b.contains("Price")) arg += ",Price=" + Dump(b["Price"]);
        }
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
    s.now += realDelta;
    if (s.retryDue && s.now >= s.notBefore) {
        s.retryDue = false;
        if (s.ticket.empty()) Login();
        else FlushQueue();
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
    s.heldGoldReads.clear();
    s.refusedListener = nullptr;
    s.retryDue = false;
    s.notBefore = 0;
    s.failStreak = 0;
    s.failCountedAt = s.sends;
    s.now = 0;
    s.pumps = 0;
    BackendId.clear();
    DisplayName.clear();
}

void BackendManager::ForgetAccount() {
    State& s = S();
    LoadQueue();
    ++s.accountEpoch;  // what the old account's requests answer is dropped when it comes
    s.loginInFlight = false;
    LoggedOut();
    s.queue.clear();
    s.nameHandlers.clear();
    s.retryDue = false;
    s.failStreak = 0;
    s.notBefore = 0;
    SaveQueue();
    FlushSavedQueue();  // at once: a game killed now must not bring the writes back
    Store().SetString(KEY_CUSTOM_ID, "");
    BackendId.clear();
    DisplayName.clear();
    eng::Log::Info("BackendManager ForgetAccount");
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
