#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"
#include "game/online/BackendTypes.h"

namespace bws {
class GameRules;
}
class IBackendClient;
class IBackendLocalStore;

// The game's service over the backend: one class-wide operation per request, replies on later
// frames on the main thread (drained by this component's update, or by Pump in tests).
// Writes (statistics, talents, coins, the name) wait in a small persisted queue (written to the
// local store once a frame at most, and at shutdown) and are sent in order once logged in; a
// write the backend could not take is sent again after the next login or when the backend
// answers again. After failures in a row (no answer, 5xx, 429, refused tickets, failed logins)
// logins and resends back off exponentially with jitter, up to RETRY_MAX_SECONDS.
// Replies are read field by field: one of the wrong shape is a failed request with a log line.
// Values out of range (a talent level the talent table does not have, a negative or huge
// balance, score or rank) are ignored with a log line, and the profile keeps its own value.
// The custom id is a random secret made once per installation and kept in the local store.
// Usage: BackendManager::SetClient(std::make_unique<BackendEmbeddedClient>(file));
//        node.Add<BackendManager>();  // its start hook logs in
class BackendManager : public eng::Component {
public:
    static std::string BackendId;    // the account id of the last successful login; "" before
    static std::string DisplayName;  // nothing here sets it

    static constexpr const char* STAT_SCORE = "Score";
    static constexpr const char* STAT_LEVEL = "Level";
    static constexpr const char* CURRENCY_GOLD = "GD";
    static constexpr const char* TITLE_BLOG_LINK = "Studio Blog Link";
    static constexpr const char* TITLE_REPORT_LINK = "Studio Report Link";
    static constexpr const char* KEY_CUSTOM_ID = "BackendCustomId";
    static constexpr const char* KEY_WRITE_QUEUE = "BackendWriteQueue";
    static constexpr int LEADERBOARD_COUNT = 99;
    static constexpr float RETRY_SECONDS = 2.0f;        // real seconds of the first back-off (its upper end)
    static constexpr float RETRY_MAX_SECONDS = 120.0f;  // the longest back-off
    static constexpr int64_t MAX_VALUE = 1'000'000'000;  // the largest balance, score or day taken from the backend

    template <class R>
    using Handler = std::function<void(const R&)>;

    static void Login();
    // The end of a run: its score, days and reward coins with its replays (EncodeRunReplays).
    // The backend plays the replays again and records the run only when they agree; that is the
    // only way scores, days and a run's coins reach it.
    static void SubmitRun(int score, int days, int coins, const std::string& replays);
    // The coins of a rewarded advert (the backend's own amount, within its daily limit).
    static void ClaimAdvertReward();
    static void GetLeaderboard(Handler<GetLeaderboardResult> handler);
    // Buys talentKey's next level at `price`, as the game's table shows it; the backend checks
    // both against its own table and the balance.
    static void UpdateDataTalent(const std::string& talentKey, int level, int price);
    // The best run of a player with its replays (starts a login when logged out, as the
    // leaderboard read does).
    static void GetRunReplay(const std::string& playerId, Handler<GetRunReplayResult> handler);
    static void GetUserData(Handler<GetUserDataResult> handler);
    static void GetPlayerProfile(Handler<GetPlayerProfileResult> handler);
    static void GetUserGold(Handler<GetUserInventoryResult> handler);
    static void GetTitleData(Handler<GetTitleDataResult> handler);
    static void UpdateUserTitleDisplayName(const std::string& name, Handler<UpdateUserTitleDisplayNameResult> handler);

    static void OnLoginSucess(const LoginResult& reply);
    static void OnLearderboardUpdate();
    static void OnDataSend();
    static void OnUpdateCurrencySucess();
    static void OnError(const BackendError& error);

    // The client and the local store. Until UseBackend or SetClient there is no client (a login
    // only logs an error) and the store lives in memory. Setting a client forgets the login.
    static void SetClient(std::unique_ptr<IBackendClient> client);
    // Called when the backend refused a write that had changed coins or talents here (a run it
    // did not bear out, a talent it does not sell at that price): the profile aligns to it.
    static void SetRefusedListener(std::function<void()> listener);
    // The game's choice at start: the server at `url`, or the embedded backend in the data folder
    // when it is empty. Also returns the local store to its default in the data folder.
    static void UseBackend(const std::string& url);
    // The rules the embedded backend verifies runs and prices talents with (set before UseBackend).
    static void SetRules(std::shared_ptr<const bws::GameRules> rules);
    static void SetLocalStore(IBackendLocalStore* store);  // not owned; nullptr returns to the default
    static IBackendClient* Client();
    static bool IsLoggedIn();
    static size_t QueuedCount();
    // The waiting writes as "Operation(arguments)", e.g. "SubmitRun(1200,3,140)", oldest first.
    static std::vector<std::string> QueuedWrites();
    static std::string Describe();

    // Delivers the replies that arrived for requests made before the last pump; ages the retry;
    // writes the changed queue to the local store.
    static void Pump(float realDelta = 0);
    static size_t PendingReplies();  // replies not yet delivered (arrived or still on the way)
    static void ResetForTests();     // drops the client, the store, the queue and the login
    // At the game's exit: stops the client (its thread is joined, unanswered requests are
    // dropped; waiting writes stay in the local store for the next start) and closes the store.
    static void Shutdown();
    // "Clear data": forgets the account: the session, the stored custom id and the waiting writes
    // go, answers still on the way are dropped, and the next login makes a new account.
    static void ForgetAccount();
    // A level or id as the backend's user data writes it: decimal digits only; none otherwise.
    static std::optional<int> ParseLevel(const std::string& text);

    std::string_view TypeName() const override { return "BackendManager"; }
    static void Fields(eng::FieldTable<BackendManager>&) {}

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
};
