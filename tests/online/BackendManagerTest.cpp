#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "engine/core/Log.h"
#include "game/common/EventManager.h"
#include "game/data/DataManager.h"
#include "game/data/FileTableSource.h"
#include "game/online/BackendEmbeddedClient.h"
#include "game/online/BackendHttpClient.h"
#include "game/online/BackendLocalStore.h"
#include "game/online/BackendManager.h"
#include "game/online/IBackendLocalStore.h"
#include "game/run/UserInfo.h"
#include "engine/storage/SettingsStore.h"
#include "tests/online/BackendFixture.h"

namespace {

// The shipped tables: talent levels from the backend are checked against the talent table.
void LoadTables() {
    DataManager::ResetForTests();
    FileTableSource src(BW_SOURCE_DIR "/content/data");
    ASSERT_TRUE(DataManager::Init(src)) << DataManager::LastError();
}

enum class ClientKind { Embedded, HttpSqlite, HttpPostgres };

std::string ClientName(const ::testing::TestParamInfo<ClientKind>& i) {
    return i.param == ClientKind::Embedded ? "Embedded" : i.param == ClientKind::HttpSqlite ? "HttpSQLite" : "HttpPostgreSQL";
}

// Forwards to a real client, counting requests and answers; offline, it answers at once that
// the backend cannot be reached. A fault answers one request of `faultOp` with `faultStatus`,
// after the backend took it (an answer lost on the way) or without sending it.
class ProbeClient : public IBackendClient {
public:
    explicit ProbeClient(std::unique_ptr<IBackendClient> inner) : m_inner(std::move(inner)) {}
    void Send(const std::string& op, const std::string& ticket, nlohmann::json body, std::function<void(Result)> done) override {
        ++sent;
        bool fault = op == faultOp && faults > 0;
        if (fault) --faults;
        if (offline || !m_inner || (fault && !faultAfterApplying)) {
            Result r;
            r.status = fault ? faultStatus : 0;
            r.error = fault ? "fault" : "offline";
            ++answered;
            done(r);
            return;
        }
        m_inner->Send(op, ticket, std::move(body), [this, fault, done = std::move(done)](Result r) {
            if (fault) r = Result{faultStatus, "fault", "", nullptr};
            done(std::move(r));
            ++answered;
        });
    }
    std::string Describe() const override { return m_inner ? m_inner->Describe() : "offline"; }

    std::atomic<int> sent{0}, answered{0};
    std::atomic<bool> offline{false};
    std::string faultOp;
    int faults = 0, faultStatus = 503;
    bool faultAfterApplying = false;

private:
    std::unique_ptr<IBackendClient> m_inner;
};

class BackendManagerTest : public ::testing::TestWithParam<ClientKind> {
protected:
    void SetUp() override {
        if (GetParam() == ClientKind::HttpPostgres) SKIP_WITHOUT_POSTGRES(StoreKind::Postgres);
        eng::Log::SetQuiet(true);
        EventManager::ResetForTests();
        BackendManager::ResetForTests();
        LoadTables();
        if (GetParam() != ClientKind::Embedded)
            served = std::make_unique<ServedBackend>(GetParam() == ClientKind::HttpSqlite ? StoreKind::Sqlite : StoreKind::Postgres);
        store = std::make_unique<BackendLocalStore>(dir / "local.sqlite");
        BackendManager::SetLocalStore(store.get());
        probe = Install();
    }
    void TearDown() override {
        BackendManager::ResetForTests();
        EventManager::ResetForTests();
        DataManager::ResetForTests();
    }

    ProbeClient* Install() {
        std::unique_ptr<IBackendClient> real;
        if (served) real = std::make_unique<BackendHttpClient>(served->Url());
        else real = std::make_unique<BackendEmbeddedClient>(dir / "embedded.sqlite");
        auto p = std::make_unique<ProbeClient>(std::move(real));
        ProbeClient* raw = p.get();
        BackendManager::SetClient(std::move(p));
        return raw;
    }

    // Pumps frames until every request sent so far was answered and delivered.
    void Settle() {
        for (int i = 0; i < 2000; ++i) {
            BackendManager::Pump(0.016f);
            if (BackendManager::PendingReplies() == 0) {
                BackendManager::Pump(0.016f);
                if (BackendManager::PendingReplies() == 0) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        FAIL() << "replies did not come";
    }
    void WaitAnswered(int n) {
        for (int i = 0; i < 2000 && probe->answered < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_GE(probe->answered, n);
    }
    void LoginNow() {
        BackendManager::Login();
        Settle();
        ASSERT_TRUE(BackendManager::IsLoggedIn());
    }
    // Another installation on the same backend: a new local store, so a new account.
    void NewInstallation(const std::string& name) {
        BackendManager::ResetForTests();
        store = std::make_unique<BackendLocalStore>(dir / name);
        BackendManager::SetLocalStore(store.get());
        probe = Install();
    }
    int Balance() {
        std::optional<GetUserInventoryResult> gold;
        BackendManager::GetUserGold([&](const GetUserInventoryResult& r) { gold = r; });
        Settle();
        if (!gold || !gold->VirtualCurrency || !gold->VirtualCurrency->count("GD")) return -1;
        return gold->VirtualCurrency->at("GD");
    }

    fixture::TempDir dir;
    std::unique_ptr<ServedBackend> served;
    std::unique_ptr<BackendLocalStore> store;
    ProbeClient* probe = nullptr;
};

TEST_P(BackendManagerTest, LoginRepliesOnALaterFrameAndAnnouncesItself) {
    int loggedIn = 0;
    EventManager::AddEventListener(EventName::BackendLoggedIn, CommonEvent(this, 1, [&](void*) { ++loggedIn; }));
    BackendManager::Login();
    BackendManager::Login();  // one login at a time
    WaitAnswered(1);
    EXPECT_EQ(probe->sent, 1);
    BackendManager::Pump();  // the frame that asked
    EXPECT_TRUE(BackendManager::BackendId.empty());
    BackendManager::Pump();
    EXPECT_EQ(BackendManager::BackendId.size(), 16u);
    EXPECT_EQ(loggedIn, 1);
}

TEST_P(BackendManagerTest, EveryRequestReachesTheBackendAndComesBack) {
    if (served) served->service->SetTitleData("Studio Blog Link", "https://example.org/b");
    LoginNow();
    eng::LogCapture log;
    std::string renamed;
    BackendManager::UpdateLeaderboardScore(500);
    BackendManager::UpdateLeaderboardLevel(4);
    BackendManager::UpdateDataTalent("Talent_2", 3);
    BackendManager::UpdateUserGold(1000);
    BackendManager::UpdateUserGold(-250);
    BackendManager::UpdateUserGold(0);  // sends nothing
    BackendManager::UpdateUserTitleDisplayName("Bramble", [&](const UpdateUserTitleDisplayNameResult& r) { renamed = r.DisplayName; });
    EXPECT_EQ(BackendManager::QueuedCount(), 6u);
    Settle();
    EXPECT_EQ(BackendManager::QueuedCount(), 0u);
    EXPECT_EQ(renamed, "Bramble");
    int leaderboardLines = 0;
    for (auto& l : log.Lines()) leaderboardLines += l == "Sucess Learderboard Send!";
    EXPECT_EQ(leaderboardLines, 2);
    EXPECT_TRUE(log.Contains("Sucess UpdateUserData Send!"));
    EXPECT_TRUE(log.Contains("OnUpdateCurrencySucess"));
    EXPECT_TRUE(log.Errors().empty());

    std::optional<GetUserDataResult> data;
    std::optional<GetUserInventoryResult> gold;
    std::optional<GetPlayerProfileResult> profile;
    std::optional<GetLeaderboardResult> board;
    std::optional<GetTitleDataResult> title;
    BackendManager::GetUserData([&](const GetUserDataResult& r) { data = r; });
    BackendManager::GetUserGold([&](const GetUserInventoryResult& r) { gold = r; });
    BackendManager::GetPlayerProfile([&](const GetPlayerProfileResult& r) { profile = r; });
    BackendManager::GetLeaderboard([&](const GetLeaderboardResult& r) { board = r; });
    BackendManager::GetTitleData([&](const GetTitleDataResult& r) { title = r; });
    EXPECT_FALSE(data || gold || profile || board || title);  // never in the frame that asked
    Settle();
    ASSERT_TRUE(data && data->Data);
    EXPECT_EQ(data->Data->at("Talent_2"), "3");
    ASSERT_TRUE(gold && gold->VirtualCurrency);
    EXPECT_EQ(gold->VirtualCurrency->at("GD"), 750);
    ASSERT_TRUE(profile && profile->PlayerProfile);
    EXPECT_EQ(profile->PlayerProfile->DisplayName.value_or(""), "Bramble");
    ASSERT_TRUE(board);
    ASSERT_EQ(board->Leaderboard.size(), 1u);
    const auto& e = board->Leaderboard[0];
    EXPECT_EQ(e.PlayerId, BackendManager::BackendId);
    EXPECT_EQ(e.Position, 0);
    EXPECT_EQ(e.StatValue, 500);
    ASSERT_TRUE(e.Profile && e.Profile->Statistics);
    int level = 0;
    for (auto& s : *e.Profile->Statistics)
        if (s.StatisticName == "Level") level = s.Value;
    EXPECT_EQ(level, 4);
    ASSERT_TRUE(title && title->Data);
    if (served) {
        EXPECT_EQ(title->Data->at("Studio Blog Link"), "https://example.org/b");
    }
}

TEST_P(BackendManagerTest, BeforeTheLoginReadsAreDroppedAndWritesWait) {
    bool called = false;
    BackendManager::GetUserData([&](const GetUserDataResult&) { called = true; });
    BackendManager::GetUserGold([&](const GetUserInventoryResult&) { called = true; });
    BackendManager::GetPlayerProfile([&](const GetPlayerProfileResult&) { called = true; });
    BackendManager::GetTitleData([&](const GetTitleDataResult&) { called = true; });
    EXPECT_EQ(probe->sent, 0);  // those reads start no login
    BackendManager::GetLeaderboard([&](const GetLeaderboardResult&) { called = true; });
    EXPECT_EQ(probe->sent, 1);  // the leaderboard read does
    Settle();
    EXPECT_FALSE(called);
    EXPECT_TRUE(BackendManager::IsLoggedIn());

    BackendManager::ResetForTests();
    BackendManager::SetLocalStore(store.get());
    probe = Install();
    BackendManager::UpdateUserGold(1000);  // starts a login and waits for it
    EXPECT_EQ(BackendManager::QueuedCount(), 1u);
    Settle();
    EXPECT_EQ(BackendManager::QueuedCount(), 0u);
    std::optional<GetUserInventoryResult> gold;
    BackendManager::GetUserGold([&](const GetUserInventoryResult& r) { gold = r; });
    Settle();
    ASSERT_TRUE(gold && gold->VirtualCurrency);
    EXPECT_EQ(gold->VirtualCurrency->at("GD"), 1000);
}

TEST_P(BackendManagerTest, WritesSurviveAFailedLoginAndARestartAndGoInOrder) {
    eng::LogCapture log;
    probe->offline = true;
    BackendManager::UpdateDataTalent("Talent_1", 2);
    BackendManager::UpdateUserGold(300);
    BackendManager::UpdateDataTalent("Talent_1", 3);
    Settle();
    EXPECT_FALSE(BackendManager::IsLoggedIn());
    EXPECT_TRUE(log.Contains("Error while logging in/creating account"));
    EXPECT_EQ(BackendManager::QueuedCount(), 3u);
    int sent = probe->sent;
    BackendManager::Pump(BackendManager::RETRY_SECONDS + 1);  // tries again later on its own
    EXPECT_EQ(probe->sent, sent + 1);
    Settle();

    // The game closes and starts again with the backend back.
    std::string customId = store->GetString(BackendManager::KEY_CUSTOM_ID);
    BackendManager::ResetForTests();
    store = std::make_unique<BackendLocalStore>(dir / "local.sqlite");
    BackendManager::SetLocalStore(store.get());
    probe = Install();
    EXPECT_EQ(BackendManager::QueuedCount(), 3u);
    LoginNow();
    Settle();
    EXPECT_EQ(BackendManager::QueuedCount(), 0u);
    EXPECT_EQ(store->GetString(BackendManager::KEY_CUSTOM_ID), customId);
    std::optional<GetUserDataResult> data;
    std::optional<GetUserInventoryResult> gold;
    BackendManager::GetUserData([&](const GetUserDataResult& r) { data = r; });
    BackendManager::GetUserGold([&](const GetUserInventoryResult& r) { gold = r; });
    Settle();
    ASSERT_TRUE(data && data->Data && gold && gold->VirtualCurrency);
    EXPECT_EQ(data->Data->at("Talent_1"), "3");  // the later write of the same key wins
    EXPECT_EQ(gold->VirtualCurrency->at("GD"), 300);
    for (auto& l : log.Lines()) EXPECT_EQ(l.find(customId), std::string::npos) << l;
}

TEST_P(BackendManagerTest, AWriteTheBackendRefusesIsDroppedNotRetried) {
    LoginNow();
    eng::LogCapture log;
    BackendManager::UpdateUserGold(-100);               // more than the balance
    BackendManager::UpdateUserTitleDisplayName("x", {});  // too short
    Settle();
    EXPECT_EQ(BackendManager::QueuedCount(), 0u);
    EXPECT_EQ(log.Errors().size(), 2u);
    int sent = probe->sent;
    BackendManager::Pump(BackendManager::RETRY_SECONDS + 1);
    EXPECT_EQ(probe->sent, sent);
}

TEST_P(BackendManagerTest, EachInstallationHasItsOwnSecretId) {
    LoginNow();
    std::string first = BackendManager::BackendId, secret = store->GetString(BackendManager::KEY_CUSTOM_ID);
    EXPECT_EQ(secret.size(), 64u);
    BackendManager::ResetForTests();
    BackendLocalStore other(dir / "other.sqlite");
    BackendManager::SetLocalStore(&other);
    probe = Install();
    LoginNow();
    EXPECT_NE(BackendManager::BackendId, first);
    EXPECT_NE(other.GetString(BackendManager::KEY_CUSTOM_ID), secret);
}

TEST_P(BackendManagerTest, WaitingWritesGoOutBeforeTheLoginIsAnnounced) {
    probe->offline = true;
    BackendManager::UpdateDataTalent("Talent_1", 2);
    BackendManager::UpdateUserGold(300);
    Settle();
    probe->offline = false;
    int sentAtEvent = -1;
    EventManager::AddEventListener(EventName::BackendLoggedIn, CommonEvent(this, 1, [&](void*) { sentAtEvent = probe->sent; }));
    int before = probe->sent;
    BackendManager::Pump(BackendManager::RETRY_SECONDS);  // the failed login's back-off ends: it logs in again
    Settle();
    ASSERT_TRUE(BackendManager::IsLoggedIn());
    // The login and both writes had gone out when the profile's synchronisation began.
    EXPECT_EQ(sentAtEvent, before + 3);
}

// The profile's own synchronisation at login, as the game runs it.
struct ProfileAtLogin {
    eng::MemorySettingsStore settings;
    ProfileAtLogin(int coins, int maxScore, int maxDay) {
        UserInfo::ResetForTests();
        settings.SetInt(UserInfo::KEY_COIN, coins);
        settings.SetInt(UserInfo::KEY_MAX_SCORE, maxScore);
        settings.SetInt(UserInfo::KEY_MAX_DAY, maxDay);
        UserInfo::SetStore(&settings);
        UserInfo::Init();
    }
    ~ProfileAtLogin() {
        UserInfo::SetStore(nullptr);
        UserInfo::ResetForTests();
    }
};

TEST_P(BackendManagerTest, TheLoginSyncSendsTheBestResults) {
    ProfileAtLogin profile(0, 4200, 6);
    LoginNow();
    Settle();
    std::optional<GetLeaderboardResult> board;
    BackendManager::GetLeaderboard([&](const GetLeaderboardResult& r) { board = r; });
    Settle();
    ASSERT_TRUE(board && board->Mine);
    EXPECT_EQ(board->Mine->StatValue, 4200);
    ASSERT_TRUE(board->Mine->Profile && board->Mine->Profile->Statistics);
    int level = 0;
    for (auto& st : *board->Mine->Profile->Statistics)
        if (st.StatisticName == "Level") level = st.Value;
    EXPECT_EQ(level, 6);
}

TEST_P(BackendManagerTest, ACoinWriteThatFailedAtLoginLandsOnce) {
    struct Case {
        const char* name;
        bool appliedBeforeTheFault;  // the backend took it, the answer was lost
    } cases[] = {{"refused before it was applied", false}, {"applied, its answer lost", true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewInstallation("install" + std::to_string(n++) + ".sqlite");
        ProfileAtLogin profile(0, 0, 0);
        probe->offline = true;
        UserInfo::UpdateCoin(1000);  // earned offline: the write waits
        Settle();
        probe->offline = false;
        probe->faultOp = "UpdateUserGold";
        probe->faults = 1;
        probe->faultAfterApplying = c.appliedBeforeTheFault;
        BackendManager::Pump(BackendManager::RETRY_SECONDS);  // the failed login's back-off ends
        Settle();
        ASSERT_TRUE(BackendManager::IsLoggedIn());
        for (int i = 0; i < 4; ++i) {  // the retry, and the balance read it let through
            BackendManager::Pump(BackendManager::RETRY_MAX_SECONDS);
            Settle();
        }
        EXPECT_EQ(BackendManager::QueuedCount(), 0u);
        EXPECT_EQ(Balance(), 1000);
        EXPECT_EQ(UserInfo::Coin, 1000);
    }
}

TEST_P(BackendManagerTest, CoinsEarnedWhileTheBalanceIsReadAreCountedOnce) {
    ProfileAtLogin profile(400, 0, 0);
    BackendManager::Login();
    for (int i = 0; i < 2000 && !BackendManager::IsLoggedIn(); ++i) {
        BackendManager::Pump(0.016f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(BackendManager::IsLoggedIn());  // its synchronisation reads the balance to align it to 400
    UserInfo::UpdateCoin(100);                  // while that read is on its way
    Settle();
    Settle();
    EXPECT_EQ(Balance(), 500);
}

TEST_P(BackendManagerTest, TheOwnRowComesWithTheLeaderboard) {
    LoginNow();
    std::optional<GetLeaderboardResult> board;
    BackendManager::GetLeaderboard([&](const GetLeaderboardResult& r) { board = r; });
    Settle();
    ASSERT_TRUE(board);
    EXPECT_FALSE(board->Mine);  // no score yet
    BackendManager::UpdateLeaderboardScore(700);
    Settle();
    board.reset();
    BackendManager::GetLeaderboard([&](const GetLeaderboardResult& r) { board = r; });
    Settle();
    ASSERT_TRUE(board && board->Mine);
    EXPECT_EQ(board->Mine->PlayerId, BackendManager::BackendId);
    EXPECT_EQ(board->Mine->StatValue, 700);
    EXPECT_EQ(board->Mine->Position, 0);
}

TEST_P(BackendManagerTest, AForgottenAccountLeavesNothingAndTheNextLoginMakesANewOne) {
    LoginNow();
    std::string first = BackendManager::BackendId;
    BackendManager::UpdateUserGold(900);
    Settle();
    bool oldAnswer = false;
    BackendManager::GetUserData([&](const GetUserDataResult&) { oldAnswer = true; });  // still on its way
    probe->offline = true;
    BackendManager::UpdateDataTalent("Talent_1", 2);
    BackendManager::ForgetAccount();
    EXPECT_EQ(BackendManager::QueuedCount(), 0u);
    EXPECT_FALSE(BackendManager::IsLoggedIn());
    EXPECT_TRUE(BackendManager::BackendId.empty());
    EXPECT_EQ(store->GetString(BackendManager::KEY_CUSTOM_ID), "");
    Settle();
    EXPECT_FALSE(oldAnswer);

    // The next start finds nothing waiting, and the next login is a new account.
    BackendManager::ResetForTests();
    store = std::make_unique<BackendLocalStore>(dir / "local.sqlite");
    BackendManager::SetLocalStore(store.get());
    probe = Install();
    EXPECT_EQ(BackendManager::QueuedCount(), 0u);
    LoginNow();
    EXPECT_NE(BackendManager::BackendId, first);
    EXPECT_NE(Balance(), 900);
}

// A local store that outlives the manager, as the file does across a restart, and counts how
// often the write queue is written.
struct CountingStore : IBackendLocalStore {
    std::map<std::string, std::string> values;
    int queueWrites = 0;
    std::string GetString(const std::string& key) override { return values.count(key) ? values[key] : ""; }
    void SetString(const std::string& key, const std::string& value) override {
        queueWrites += key == BackendManager::KEY_WRITE_QUEUE;
        values[key] = value;
    }
};

struct BackendWriteQueue : ::testing::Test {
    CountingStore store;
    void SetUp() override {
        eng::Log::SetQuiet(true);
        EventManager::ResetForTests();
        Start();
    }
    void TearDown() override {
        BackendManager::ResetForTests();
        EventManager::ResetForTests();
    }
    // A start of the game with the backend out of reach.
    void Start() {
        BackendManager::ResetForTests();
        BackendManager::SetLocalStore(&store);
        auto offline = std::make_unique<ProbeClient>(nullptr);
        offline->offline = true;
        BackendManager::SetClient(std::move(offline));
    }
};

TEST_F(BackendWriteQueue, IsWrittenOnceAFrameAndKeptAcrossARestartAndAShutdown) {
    for (int i = 1; i <= 5; ++i) BackendManager::UpdateUserGold(i * 100);  // five coin saves in one frame
    EXPECT_EQ(store.queueWrites, 0);
    BackendManager::Pump();
    EXPECT_EQ(store.queueWrites, 1);
    BackendManager::Pump();  // nothing changed
    EXPECT_EQ(store.queueWrites, 1);

    Start();
    EXPECT_EQ(BackendManager::QueuedWrites(),
              (std::vector<std::string>{"UpdateUserGold(100)", "UpdateUserGold(200)", "UpdateUserGold(300)",
                                        "UpdateUserGold(400)", "UpdateUserGold(500)"}));
    // A write made in the frame the game closes is kept by the shutdown.
    BackendManager::UpdateDataTalent("Talent_1", 2);
    BackendManager::Shutdown();
    EXPECT_EQ(store.queueWrites, 2);
    Start();
    ASSERT_EQ(BackendManager::QueuedCount(), 6u);
    EXPECT_EQ(BackendManager::QueuedWrites().back(), "UpdateDataTalent(Talent_1=2)");
}

INSTANTIATE_TEST_SUITE_P(Clients, BackendManagerTest,
                         ::testing::Values(ClientKind::Embedded, ClientKind::HttpSqlite, ClientKind::HttpPostgres), ClientName);

}  // namespace
