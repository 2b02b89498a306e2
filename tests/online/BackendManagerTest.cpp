/*
 * Drives the static BackendManager through login, queued writes, retries and the reading of
 * replies. BackendManagerTest repeats its cases on an embedded backend and over HTTP on two
 * databases, with ProbeClient in between to cut the connection or spoil a chosen request.
 * BackendWriteQueue keeps the backend out of reach and looks at what is stored, while
 * ScriptedBackend makes up the answers itself and runs on its own clock. Replies are delivered by
 * Pump, so tests send requests and then call Settle() or Run() before they look at results. The
 * manager's state is shared by the process, so each fixture resets it before and after a test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "engine/core/Log.h"
#include "engine/net/HttpClient.h"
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
#include "backend/RunPayload.h"
#include "tests/online/BackendFixture.h"
#include "tests/online/TableRules.h"

namespace {

// The shipped tables: talent levels from the backend are checked against the talent table.
void LoadTables() {
    DataManager::ResetForTests();
    FileTableSource src(BW_SOURCE_DIR "/content/data");
    // ASSERT returns only from the function it stands in, so a failure here is recorded but
    // doesn't end the SetUp that called this.
    ASSERT_TRUE(DataManager::Init(src)) << DataManager::LastError();
}

enum class ClientKind { Embedded, HttpSqlite, HttpPostgres };

// A run as the game ends it; its replays are TableRules' one line, named by `key`.
void SubmitRun(const std::string& key, int score, int days, int coins) {
    // The figures are sent twice, as arguments and inside the replay line, and here they agree.
    // SubmitRun("seed-1", 500, 4, 1000) encodes "run seed-1 500 4 1000 1.0.0".
    BackendManager::SubmitRun(score, days, coins,
                              bws::EncodeRunReplays("run " + key + " " + std::to_string(score) + " " + std::to_string(days) + " " +
                                                    std::to_string(coins) + " 1.0.0"));
}

// These become part of the test names, where gtest accepts only letters, digits and underscores.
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
        // The fault is settled and counted down when the request goes out, and the answer's
        // callback keeps its own copy. One fault therefore spoils one request, even if others of
        // the same kind are sent before the answer comes.
        bool fault = op == faultOp && faults > 0;
        if (fault) --faults;
        if (offline || !m_inner || (fault && !faultAfterApplying)) {
            Result r;
            // Status 0 stands for no answer at all, while a fault gives a status as if the backend
            // had replied.
            r.status = fault ? faultStatus : 0;
            r.error = fault ? "fault" : "offline";
            ++answered;
            // The answer is given inside Send itself, so the manager has to cope with a reply that
            // arrives before its own call has returned.
            done(r);
            return;
        }
        m_inner->Send(op, ticket, std::move(body), [this, fault, done = std::move(done)](Result r) {
            // The backend has already carried out the request at this point; only the answer is
            // replaced. To the manager this looks the same as a request that was never applied.
            if (fault) r = Result{faultStatus, "fault", "", nullptr};
            done(std::move(r));
            // Counted after done, so a test that has seen the number rise knows the result is
            // already in the manager's hands.
            ++answered;
        });
    }
    std::string Describe() const override { return m_inner ? m_inner->Describe() : "offline"; }

    // Atomic because a client may answer on a thread of its own while the test's thread is waiting
    // on these numbers.
    std::atomic<int> sent{0}, answered{0};
    std::atomic<bool> offline{false};
    // Requests of this operation fail while faults is above zero. Set these plain fields before
    // the request in question is sent.
    std::string faultOp;
    int faults = 0, faultStatus = 503;
    bool faultAfterApplying = false;

private:
    std::unique_ptr<IBackendClient> m_inner;
};

class BackendManagerTest : public ::testing::TestWithParam<ClientKind> {
protected:
    void SetUp() override {
        // Skipping returns from SetUp, and gtest then leaves out the test body but still runs
        // TearDown, which touches only the static state and so works with nothing set up.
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
        // The manager holds a plain pointer to the store, so it is reset here, before the
        // fixture's members are destroyed.
        BackendManager::ResetForTests();
        EventManager::ResetForTests();
        DataManager::ResetForTests();
    }

    // The manager owns the client from here on. The returned pointer lasts only as long as the
    // manager keeps that client, so after a reset or a second Install the probe member has to take
    // the new one.
    ProbeClient* Install() {
        // The embedded client opens the same file each time within a test, and the served backend
        // stays up, so accounts made before a simulated restart are still there after it.
        std::unique_ptr<IBackendClient> real;
        if (served) real = std::make_unique<BackendHttpClient>(served->Url());
        else real = std::make_unique<BackendEmbeddedClient>(dir / "embedded.sqlite", std::make_shared<TableRules>());
        auto p = std::make_unique<ProbeClient>(std::move(real));
        ProbeClient* raw = p.get();
        BackendManager::SetClient(std::move(p));
        return raw;
    }

    // Pumps frames until every request sent so far was answered and delivered.
    void Settle() {
        // At most 2000 rounds with 2 ms of sleep each, so a lost reply fails the test after some
        // seconds and doesn't hang it. Each round also moves the manager's time on by 0.016 s.
        for (int i = 0; i < 2000; ++i) {
            BackendManager::Pump(0.016f);
            if (BackendManager::PendingReplies() == 0) {
                // A reply delivered by the first pump may have caused another request, so the
                // manager must have nothing pending after two pumps in a row.
                BackendManager::Pump(0.016f);
                if (BackendManager::PendingReplies() == 0) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        FAIL() << "replies did not come";
    }
    // Waits without pumping, so the answers have been handed over but not yet delivered when this
    // returns.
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
        // The reset comes before the old store is replaced, because the manager still points to
        // it. The backend itself is kept, so the accounts of both installations live side by side.
        BackendManager::ResetForTests();
        store = std::make_unique<BackendLocalStore>(dir / name);
        BackendManager::SetLocalStore(store.get());
        probe = Install();
    }
    // Asks the backend and not the profile. No reply, or a reply without the GD currency, gives
    // -1, so a failed read can't pass for an empty balance. It pumps frames while it waits, which
    // also delivers anything else that was pending.
    int Balance() {
        std::optional<GetUserInventoryResult> gold;
        BackendManager::GetUserGold([&](const GetUserInventoryResult& r) { gold = r; });
        Settle();
        if (!gold || !gold->VirtualCurrency || !gold->VirtualCurrency->count("GD")) return -1;
        return gold->VirtualCurrency->at("GD");
    }

    // Declared first and so destroyed last, after the stores and the service that keep files in
    // it.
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
    // The answer is certain to be in before the first Pump, so the empty id after that pump shows
    // that delivery was held back, not that the reply was slow.
    WaitAnswered(1);
    EXPECT_EQ(probe->sent, 1);
    BackendManager::Pump();  // the frame that asked
    EXPECT_TRUE(BackendManager::BackendId.empty());
    BackendManager::Pump();
    EXPECT_EQ(BackendManager::BackendId.size(), 16u);
    EXPECT_EQ(loggedIn, 1);
}

TEST_P(BackendManagerTest, EveryRequestReachesTheBackendAndComesBack) {
    // Only the served backend can be reached from the test to set title data; the embedded one is
    // hidden inside its client.
    if (served) served->service->SetTitleData("Studio Blog Link", "https://example.org/b");
    LoginNow();
    eng::LogCapture log;
    std::string renamed;
    // The order matters: the run brings 1000 coins, the talent then costs 800 and the advert adds
    // 1000. Sent first, the talent would be refused for lack of coins.
    SubmitRun("seed-1", 500, 4, 1000);
    BackendManager::UpdateDataTalent("Talent_2", 1, 800);
    BackendManager::ClaimAdvertReward();
    BackendManager::UpdateUserTitleDisplayName("Bramble", [&](const UpdateUserTitleDisplayNameResult& r) { renamed = r.DisplayName; });
    EXPECT_EQ(BackendManager::QueuedCount(), 4u);
    Settle();
    EXPECT_EQ(BackendManager::QueuedCount(), 0u);
    EXPECT_EQ(renamed, "Bramble");
    int leaderboardLines = 0;
    // Counts exact matches, since Contains could not show that the line came only once. The texts
    // are compared as the manager spells them, so correcting them there breaks the test.
    for (auto& l : log.Lines()) leaderboardLines += l == "Sucess Learderboard Send!";
    EXPECT_EQ(leaderboardLines, 1);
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
    EXPECT_EQ(data->Data->at("Talent_2"), "1");
    EXPECT_EQ(data->Data->at("Talent_0"), "0");  // every talent, bought or not
    ASSERT_TRUE(gold && gold->VirtualCurrency);
    // 1200 coins: the run's, less the talent's price, plus the advert's reward.
    EXPECT_EQ(gold->VirtualCurrency->at("GD"), 1000 - 800 + 1000);
    ASSERT_TRUE(profile && profile->PlayerProfile);
    EXPECT_EQ(profile->PlayerProfile->DisplayName.value_or(""), "Bramble");
    ASSERT_TRUE(board);
    ASSERT_EQ(board->Leaderboard.size(), 1u);
    const auto& e = board->Leaderboard[0];
    EXPECT_EQ(e.PlayerId, BackendManager::BackendId);
    EXPECT_EQ(e.Position, 0);
    EXPECT_EQ(e.StatValue, 500);
    ASSERT_TRUE(e.Profile && e.Profile->Statistics);
    // The 4 days of the run come back as the statistic named Level.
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
    // One flag for all five reads, so any callback that runs sets it.
    bool called = false;
    BackendManager::GetUserData([&](const GetUserDataResult&) { called = true; });
    BackendManager::GetUserGold([&](const GetUserInventoryResult&) { called = true; });
    BackendManager::GetPlayerProfile([&](const GetPlayerProfileResult&) { called = true; });
    BackendManager::GetTitleData([&](const GetTitleDataResult&) { called = true; });
    EXPECT_EQ(probe->sent, 0);  // those reads start no login
    BackendManager::GetLeaderboard([&](const GetLeaderboardResult&) { called = true; });
    EXPECT_EQ(probe->sent, 1);  // the leaderboard read does
    Settle();
    // The leaderboard read started the login, yet it was dropped like the others: after the login
    // nobody is called for it.
    EXPECT_FALSE(called);
    EXPECT_TRUE(BackendManager::IsLoggedIn());

    // A fresh manager on the same store, so the write below has to start the login by itself.
    BackendManager::ResetForTests();
    BackendManager::SetLocalStore(store.get());
    probe = Install();
    BackendManager::ClaimAdvertReward();  // starts a login and waits for it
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
    // Three claims make 3000 coins, and the two levels after them cost 800 and 2000. Only the
    // order they were made in lets every write through and leaves 200.
    for (int i = 0; i < 3; ++i) BackendManager::ClaimAdvertReward();
    BackendManager::UpdateDataTalent("Talent_1", 1, 800);
    BackendManager::UpdateDataTalent("Talent_1", 2, 2000);  // only after the first level
    Settle();
    EXPECT_FALSE(BackendManager::IsLoggedIn());
    EXPECT_TRUE(log.Contains("Error while logging in/creating account"));
    EXPECT_EQ(BackendManager::QueuedCount(), 5u);
    int sent = probe->sent;
    BackendManager::Pump(BackendManager::RETRY_SECONDS + 1);  // tries again later on its own
    // Exactly one more request, the login; the five writes go on waiting for it.
    EXPECT_EQ(probe->sent, sent + 1);
    Settle();

    // The game closes and starts again with the backend back.
    std::string customId = store->GetString(BackendManager::KEY_CUSTOM_ID);
    BackendManager::ResetForTests();
    // A new store object on the same file, so the five writes found below come from the disk and
    // not from memory.
    store = std::make_unique<BackendLocalStore>(dir / "local.sqlite");
    BackendManager::SetLocalStore(store.get());
    probe = Install();
    EXPECT_EQ(BackendManager::QueuedCount(), 5u);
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
    EXPECT_EQ(data->Data->at("Talent_1"), "2");
    EXPECT_EQ(gold->VirtualCurrency->at("GD"), 3000 - 800 - 2000);
    // A login with this id returns the same account, so it must not appear in any line the log
    // wrote.
    for (auto& l : log.Lines()) EXPECT_EQ(l.find(customId), std::string::npos) << l;
}

TEST_P(BackendManagerTest, AWriteTheBackendRefusesIsDroppedNotRetried) {
    LoginNow();
    eng::LogCapture log;
    // The account is new and holds no coins, so a price of 800 is refused.
    BackendManager::UpdateDataTalent("Talent_0", 1, 800);  // more than the balance
    BackendManager::UpdateUserTitleDisplayName("x", {});   // too short
    Settle();
    EXPECT_EQ(BackendManager::QueuedCount(), 0u);
    EXPECT_EQ(log.Errors().size(), 2u);
    int sent = probe->sent;
    // Past the retry delay nothing more is sent, so a refusal has really ended both writes.
    // Compare an unreachable backend, where they stay queued.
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
    // Both stores were used against the same backend, so a different id means a different account
    // there.
    EXPECT_NE(BackendManager::BackendId, first);
    EXPECT_NE(other.GetString(BackendManager::KEY_CUSTOM_ID), secret);
}

// A data folder the game cannot write (here its path runs through a plain file): the run keeps one
// account and its waiting writes, and the log says so once.
TEST_P(BackendManagerTest, AStoreThatCannotBeOpenedKeepsTheAccountForTheRun) {
    eng::LogCapture log;
    // With a plain file in the middle of the path the store can't be opened by any user, whereas
    // missing permissions would not stop root.
    std::ofstream(dir / "plain") << "not a folder";
    store = std::make_unique<BackendLocalStore>(dir / "plain/local.sqlite");
    BackendManager::SetLocalStore(store.get());
    EXPECT_FALSE(store->Ok());
    probe->offline = true;
    BackendManager::ClaimAdvertReward();
    Settle();
    EXPECT_EQ(BackendManager::QueuedCount(), 1u);
    probe->offline = false;
    BackendManager::Pump(BackendManager::RETRY_SECONDS + 1);  // the back-off ends: it logs in again
    Settle();
    ASSERT_TRUE(BackendManager::IsLoggedIn());
    EXPECT_EQ(BackendManager::QueuedCount(), 0u);
    std::string first = BackendManager::BackendId;

    probe = Install();  // a new client: the next login is a login of its own
    EXPECT_FALSE(BackendManager::IsLoggedIn());
    LoginNow();
    // The store could not keep the custom id, so the same account after a second login shows that
    // it was held in memory for the run.
    EXPECT_EQ(BackendManager::BackendId, first);
    EXPECT_EQ(Balance(), 1000);
    auto said = std::count_if(log.Errors().begin(), log.Errors().end(),
                              [](const std::string& l) { return l.find("BackendLocalStore") != std::string::npos; });
    // The store was used many times in this test, but its failure is reported once.
    EXPECT_EQ(said, 1);
}

TEST_P(BackendManagerTest, WaitingWritesGoOutBeforeTheLoginIsAnnounced) {
    probe->offline = true;
    BackendManager::ClaimAdvertReward();
    BackendManager::UpdateDataTalent("Talent_1", 1, 800);
    Settle();
    probe->offline = false;
    int sentAtEvent = -1;
    EventManager::AddEventListener(EventName::BackendLoggedIn, CommonEvent(this, 1, [&](void*) { sentAtEvent = probe->sent; }));
    // The attempts made while offline are part of this number, so the check below compares only
    // the difference: the login and the two writes.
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
    // The values are put into the settings before Init, which reads them. Create this before the
    // login whose synchronisation the test is about, and keep it until the last check.
    ProfileAtLogin(int coins, int maxScore, int maxDay) {
        UserInfo::ResetForTests();
        settings.SetInt(UserInfo::KEY_COIN, coins);
        settings.SetInt(UserInfo::KEY_MAX_SCORE, maxScore);
        settings.SetInt(UserInfo::KEY_MAX_DAY, maxDay);
        UserInfo::SetStore(&settings);
        UserInfo::Init();
    }
    // The profile lets go of the settings before they are destroyed along with this object.
    ~ProfileAtLogin() {
        UserInfo::SetStore(nullptr);
        UserInfo::ResetForTests();
    }
};

// The end of a run, as the game runs it: the run with its replays goes to the backend, whose
// leaderboard and balance then show what the run was.
TEST_P(BackendManagerTest, ARunsScoreDaysAndCoinsArriveThroughItsReplays) {
    ProfileAtLogin profile(0, 0, 0);
    UserInfo::RunReplays = [] { return bws::EncodeRunReplays("run seed-9 4200 6 350 1.0.0"); };
    LoginNow();
    // EndRun takes coins, score, days, while the replay line above lists score, days, coins: 350,
    // 4200, 6 against 4200 6 350.
    UserInfo::EndRun(350, 4200, 6);
    // The coins count in the profile at once, before the backend has said anything.
    EXPECT_EQ(UserInfo::Coin, 350);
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
    EXPECT_EQ(Balance(), 350);

    // A run whose replays say otherwise is not recorded, and the profile takes the backend's coins.
    UserInfo::RunReplays = [] { return bws::EncodeRunReplays("run seed-10 100 2 40 1.0.0"); };
    // The call claims 9000 coins but its replay line says 40. The profile shows 350 + 9000 = 9350
    // until the backend refuses the run, and then goes back to 350.
    UserInfo::EndRun(9000, 100, 2);
    EXPECT_EQ(UserInfo::Coin, 9350);
    Settle();
    Settle();
    EXPECT_EQ(Balance(), 350);
    EXPECT_EQ(UserInfo::Coin, 350);
    EXPECT_EQ(UserInfo::MaxScore, 4200);
}

TEST_P(BackendManagerTest, ACoinWriteThatFailedAtLoginLandsOnce) {
    struct Case {
        const char* name;
        bool appliedBeforeTheFault;  // the backend took it, the answer was lost
    } cases[] = {{"refused before it was applied", false}, {"applied, its answer lost", true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a store file of its own and with it a new account, so the balance starts
        // from zero both times.
        NewInstallation("install" + std::to_string(n++) + ".sqlite");
        ProfileAtLogin profile(0, 0, 0);
        probe->offline = true;
        UserInfo::AdvertReward(1000);  // earned offline: the claim waits
        Settle();
        probe->offline = false;
        probe->faultOp = "ClaimAdvertReward";
        // One fault only, so the first try at the claim fails and the repeat goes through.
        probe->faults = 1;
        probe->faultAfterApplying = c.appliedBeforeTheFault;
        BackendManager::Pump(BackendManager::RETRY_SECONDS);  // the failed login's back-off ends
        Settle();
        ASSERT_TRUE(BackendManager::IsLoggedIn());
        for (int i = 0; i < 4; ++i) {  // the retry, and the balance read it let through
            // The longest possible back-off, so a retry is due in each round no matter how far the
            // delay has grown.
            BackendManager::Pump(BackendManager::RETRY_MAX_SECONDS);
            Settle();
        }
        EXPECT_EQ(BackendManager::QueuedCount(), 0u);
        // In the second row the backend receives the claim twice, having paid it the first time.
        // 2000 here would mean that the repeat was taken for a new claim.
        EXPECT_EQ(Balance(), 1000);
        EXPECT_EQ(UserInfo::Coin, 1000);
    }
}

TEST_P(BackendManagerTest, CoinsEarnedWhileTheBalanceIsReadAreCountedOnce) {
    // The local 400 coins are unknown to the backend, which makes wrong sums easy to tell apart:
    // 1400 would be the local coins plus the claim, and 2000 the claim counted twice.
    ProfileAtLogin profile(400, 0, 0);
    BackendManager::Login();
    // Stops in the frame the login arrives and doesn't call Settle(), which would also wait for
    // the balance read that this test needs to have still on its way.
    for (int i = 0; i < 2000 && !BackendManager::IsLoggedIn(); ++i) {
        BackendManager::Pump(0.016f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(BackendManager::IsLoggedIn());  // its synchronisation reads the balance, 0
    UserInfo::AdvertReward(1000);               // while that read is on its way
    Settle();
    Settle();
    EXPECT_EQ(Balance(), 1000);
    EXPECT_EQ(UserInfo::Coin, 1000);  // the backend's balance, with the claim counted once
}

TEST_P(BackendManagerTest, TheOwnRowComesWithTheLeaderboard) {
    LoginNow();
    std::optional<GetLeaderboardResult> board;
    BackendManager::GetLeaderboard([&](const GetLeaderboardResult& r) { board = r; });
    Settle();
    ASSERT_TRUE(board);
    EXPECT_FALSE(board->Mine);  // no score yet
    SubmitRun("seed-7", 700, 2, 10);
    Settle();
    // Cleared so that the answer from before the run can't satisfy the checks below.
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
    // Gives the first account 1000 coins, so the balance of 0 at the end can't belong to it.
    BackendManager::ClaimAdvertReward();
    Settle();
    bool oldAnswer = false;
    BackendManager::GetUserData([&](const GetUserDataResult&) { oldAnswer = true; });  // still on its way
    // With the backend cut off, the talent write stays in the queue, where ForgetAccount has to
    // remove it.
    probe->offline = true;
    BackendManager::UpdateDataTalent("Talent_1", 1, 800);
    BackendManager::ForgetAccount();
    EXPECT_EQ(BackendManager::QueuedCount(), 0u);
    EXPECT_FALSE(BackendManager::IsLoggedIn());
    EXPECT_TRUE(BackendManager::BackendId.empty());
    EXPECT_EQ(store->GetString(BackendManager::KEY_CUSTOM_ID), "");
    Settle();
    // The answer to the old account's read has had time to arrive by now, and it was thrown away
    // and not handed to the callback.
    EXPECT_FALSE(oldAnswer);

    // The next start finds nothing waiting, and the next login is a new account.
    BackendManager::ResetForTests();
    store = std::make_unique<BackendLocalStore>(dir / "local.sqlite");
    BackendManager::SetLocalStore(store.get());
    probe = Install();
    // The queue is empty in the file too, so forgetting reached the disk and not just the memory.
    EXPECT_EQ(BackendManager::QueuedCount(), 0u);
    LoginNow();
    EXPECT_NE(BackendManager::BackendId, first);
    EXPECT_EQ(Balance(), 0);
}

// A local store that outlives the manager, as the file does across a restart, and counts how
// often the write queue is written.
struct CountingStore : IBackendLocalStore {
    std::map<std::string, std::string> values;
    int queueWrites = 0;
    // Asks with count first, because operator[] on its own would add an empty entry for each key
    // that is merely read.
    std::string GetString(const std::string& key) override { return values.count(key) ? values[key] : ""; }
    void SetString(const std::string& key, const std::string& value) override {
        // The comparison adds 1 for the queue's key and 0 for others, so writes of the custom id
        // don't disturb the count.
        queueWrites += key == BackendManager::KEY_WRITE_QUEUE;
        values[key] = value;
    }
};

struct BackendWriteQueue : ::testing::Test {
    // Stays the same through each Start(), so it plays the part of the file on disk.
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
        // The reset drops the queue held in memory. What QueuedWrites lists after a Start() has
        // therefore been read back from the store.
        BackendManager::ResetForTests();
        BackendManager::SetLocalStore(&store);
        auto offline = std::make_unique<ProbeClient>(nullptr);
        offline->offline = true;
        BackendManager::SetClient(std::move(offline));
    }
};

TEST_F(BackendWriteQueue, IsWrittenOnceAFrameAndKeptAcrossARestartAndAShutdown) {
    for (int i = 1; i <= 5; ++i) BackendManager::SubmitRun(i * 100, i, i * 10, "r");  // five runs in one frame
    // Making a write only changes the queue in memory. The next Pump stores all five at once, so a
    // frame with many writes costs one.
    EXPECT_EQ(store.queueWrites, 0);
    BackendManager::Pump();
    EXPECT_EQ(store.queueWrites, 1);
    BackendManager::Pump();  // nothing changed
    EXPECT_EQ(store.queueWrites, 1);

    Start();
    // Each entry lists score, days and coins, so i = 1 gives SubmitRun(100,1,10); the replay text
    // is left out. The order is that of the calls.
    EXPECT_EQ(BackendManager::QueuedWrites(),
              (std::vector<std::string>{"SubmitRun(100,1,10)", "SubmitRun(200,2,20)", "SubmitRun(300,3,30)",
                                        "SubmitRun(400,4,40)", "SubmitRun(500,5,50)"}));
    // A write made in the frame the game closes is kept by the shutdown.
    BackendManager::UpdateDataTalent("Talent_1", 2, 2000);
    BackendManager::Shutdown();
    // No Pump ran after the last write, so this second store write can only have come from the
    // shutdown.
    EXPECT_EQ(store.queueWrites, 2);
    Start();
    ASSERT_EQ(BackendManager::QueuedCount(), 6u);
    EXPECT_EQ(BackendManager::QueuedWrites().back(), "UpdateDataTalent(Talent_1=2,Price=2000)");
}

// A backend scripted in the test: answers every request at once (delivered on the next pump),
// as `answer` says, and keeps what was sent and when on the test's clock.
class ScriptedClient : public IBackendClient {
public:
    using Answer = std::function<Result(const std::string& op, const std::string& ticket)>;
    // The clock belongs to the fixture and is read at each Send, so the recorded times follow the
    // frames of Run() and not real time.
    explicit ScriptedClient(double* clock) : m_clock(clock) {}
    void Send(const std::string& op, const std::string& ticket, nlohmann::json, std::function<void(Result)> done) override {
        sent.push_back({op, *m_clock});
        // Without a script each request gets the healthy answer, so clearing answer is how a test
        // lets the backend recover.
        done(answer ? answer(op, ticket) : Healthy(op));
    }
    std::string Describe() const override { return "scripted"; }
    int Count(const std::string& op) const {
        return int(std::count_if(sent.begin(), sent.end(), [&](auto& s) { return s.op == op; }));
    }
    // What a working backend answers.
    static Result Healthy(const std::string& op) {
        if (op == "Login") return {200, "", "", {{"PlayerId", "A1B2"}, {"SessionTicket", "0123abcd"}, {"NewlyCreated", true}}};
        return {200, "", "", nlohmann::json::object()};
    }
    // An HTTP answer as the network client hands it on.
    static Result Http(int status, const std::string& body) {
        // Sending the raw body through ResultOf puts its parsing under test as well: cut-off JSON
        // or very deep nesting meets the code that real replies meet.
        eng::HttpResponse res;
        res.status = status;
        res.body = body;
        return BackendHttpClient::ResultOf(res);
    }

    struct Sent {
        std::string op;
        double at;
    };
    std::vector<Sent> sent;
    Answer answer;

private:
    double* m_clock;
};

struct ScriptedBackend : ::testing::Test {
    CountingStore store;
    ScriptedClient* client = nullptr;
    double clock = 0;
    void SetUp() override {
        eng::Log::SetQuiet(true);
        EventManager::ResetForTests();
        BackendManager::ResetForTests();
        LoadTables();
        // Some tests call SetUp by hand once per row. Without this the queue or account stored by
        // one row would be picked up by the next.
        store.values.clear();
        BackendManager::SetLocalStore(&store);
        auto c = std::make_unique<ScriptedClient>(&clock);
        // Valid until the next SetUp or TearDown, since the manager owns the client.
        client = c.get();
        BackendManager::SetClient(std::move(c));
    }
    void TearDown() override {
        BackendManager::ResetForTests();
        EventManager::ResetForTests();
        DataManager::ResetForTests();
    }
    // Frames of the game for `seconds` of real time.
    void Run(double seconds, double dt = 1.0 / 60) {
        for (double t = 0; t < seconds; t += dt) {
            // The clock moves before the pump, so a request sent during this frame carries the
            // frame's own time.
            clock += dt;
            BackendManager::Pump(float(dt));
        }
    }
    // Logs in against healthy answers, then answers `op` with `reply`.
    void LoginThenAnswer(const std::string& op, IBackendClient::Result reply) {
        client->answer = nullptr;
        BackendManager::Login();
        Run(0.05);
        ASSERT_TRUE(BackendManager::IsLoggedIn());
        // Both values are captured by copy because the script outlives this call. Operations other
        // than op go on getting healthy answers.
        client->answer = [op, reply](const std::string& o, const std::string&) { return o == op ? reply : ScriptedClient::Healthy(o); };
    }
};

TEST_F(ScriptedBackend, RepliesOfTheWrongShapeAreFailedRequests) {
    // 100,000 nested lists are valid JSON, but enough to exhaust the stack of code that follows
    // them by recursion without a limit.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Each row is either broken JSON, JSON with a field of the wrong type, or an error answer
    // whose own fields are malformed. Two logins carry a ticket with a space or a line break in
    // it; a ticket of that form must fail the login too.
    struct Case {
        const char* op;
        int status;
        std::string body;
    } cases[] = {
        {"Login", 200, R"({"SessionTicket": 12345, "PlayerId": "A1"})"},
        {"Login", 200, "[1,2,3]"},
        {"Login", 200, R"({"SessionTicket": "t", "PlayerId": null})"},
        {"Login", 200, R"({"SessionTicket": "t", "PlayerId": "A1", "NewlyCreated": "yes"})"},
        {"Login", 200, "{\"SessionTicket\": \"t\\r\\nX-Injected: 1\", \"PlayerId\": \"A1\"}"},
        {"Login", 200, R"({"SessionTicket": "two words", "PlayerId": "A1"})"},
        {"Login", 200, deep},
        {"Login", 500, R"({"error": 5, "errorMessage": {"a": 1}})"},
        {"GetLeaderboard", 200, R"({"Leaderboard": [{"PlayerId": null, "Position": 0, "StatValue": 5}]})"},
        {"GetLeaderboard", 200, R"({"Leaderboard": [1, 2, 3]})"},
        {"GetLeaderboard", 200, R"({"Leaderboard": {"PlayerId": "A"}})"},
        {"GetLeaderboard", 200, R"({"Leaderboard": [], "Mine": {"PlayerId": "A", "Position": "first", "StatValue": 5}})"},
        {"GetLeaderboard", 200, R"({"Leaderboard": [{"PlayerId": "A", "Position": 0, "StatValue": 5.5}]})"},
        {"GetLeaderboard", 200, R"({"Leaderboard": [{"PlayerId": "A", "Position": 0, "StatValue": 5, "Profile": {"PlayerId": null}}]})"},
        {"GetPlayerProfile", 200, R"({"PlayerProfile": {"PlayerId": null, "DisplayName": "x"}})"},
        {"GetPlayerProfile", 200, R"({"PlayerProfile": {"PlayerId": "A", "Statistics": [{"Name": 1, "Value": 2}]}})"},
        {"GetPlayerProfile", 200, R"({"PlayerProfile": {"PlayerId": "A", "DisplayName": ["x"]}})"},
        {"GetUserData", 200, R"({"Data": {"Talent_0": 3}})"},
        {"GetUserData", 200, R"("text")"},
        {"GetUserData", 200, R"({"Data": [1]})"},
        {"GetUserGold", 200, R"({"VirtualCurrency": {"GD": "lots"}})"},
        {"GetUserGold", 200, R"({"VirtualCurrency": 5})"},
        {"GetTitleData", 200, "[1,2,3]"},
        {"GetTitleData", 200, R"({"Data": {"Studio Blog Link": null}})"},
        {"GetTitleData", 200, "{\"Data\": "},
        {"GetUserData", 401, R"({"error": ["x"], "errorMessage": 7})"},
        {"GetUserData", 503, "null"},
        {"GetUserData", 400, R"({"error": "Bad\nError while logging in/creating account", "errorMessage": "\r"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.status) + " " + c.body.substr(0, 80));
        // The fixture is set up and torn down by hand around each row, so that a login, a back-off
        // or a listener of one row can't affect the next.
        SetUp();
        eng::LogCapture log;
        auto reply = ScriptedClient::Http(c.status, c.body);
        int answered = 0;
        if (std::string(c.op) == "Login") {
            client->answer = [reply](const std::string&, const std::string&) { return reply; };
            BackendManager::Login();
        } else {
            LoginThenAnswer(c.op, reply);
            std::string op = c.op;
            if (op == "GetLeaderboard") BackendManager::GetLeaderboard([&](auto&) { ++answered; });
            if (op == "GetPlayerProfile") BackendManager::GetPlayerProfile([&](auto&) { ++answered; });
            if (op == "GetUserData") BackendManager::GetUserData([&](auto&) { ++answered; });
            if (op == "GetUserGold") BackendManager::GetUserGold([&](auto&) { ++answered; });
            if (op == "GetTitleData") BackendManager::GetTitleData([&](auto&) { ++answered; });
        }
        Run(0.05);
        // A reply that can't be read counts as a failed request, so the callback isn't called, not
        // even with an empty result.
        EXPECT_EQ(answered, 0);
        if (std::string(c.op) == "Login") {
            EXPECT_FALSE(BackendManager::IsLoggedIn());
        }
        ASSERT_FALSE(log.Errors().empty());
        // The last error has to name the operation, so that a reader of the log can tell which
        // request failed.
        EXPECT_NE(log.Errors().back().find(c.op), std::string::npos) << log.Errors().back();
        // The last row's error text has a line break followed by a message the manager itself
        // logs. Written out raw, it would look like an entry of its own about a failed login.
        for (auto& line : log.Lines()) EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;  // one line each
        TearDown();
    }
}

TEST_F(ScriptedBackend, ValuesOutOfRangeAreIgnoredAndTheRestKept) {
    // Levels beyond the talent table (chick 0..3, wheel 0..4), or no number at all.
    LoginThenAnswer("GetUserData", {200, "", "", {{"Data", {{"Talent_0", "4"}, {"Talent_1", "3"}, {"Talent_2", "-1"},
                                                           {"Talent_3", "2"}, {"Talent_4", "2147483647"}, {"Talent_9", "1"},
                                                           {"Talent_x", "1"}, {"Other", "kept"}}}}});
    eng::LogCapture log;
    std::optional<GetUserDataResult> data;
    BackendManager::GetUserData([&](const GetUserDataResult& r) { data = r; });
    Run(0.05);
    ASSERT_TRUE(data && data->Data);
    // Bad entries go one by one and the rest stay: Talent_0 at 4 is a level too high, Talent_2 is
    // negative, Talent_4 is far too high, and Talent_9 and Talent_x name no talent. A key that
    // isn't a talent at all passes through unchanged.
    EXPECT_EQ(*data->Data, (std::map<std::string, std::string>{{"Talent_1", "3"}, {"Talent_3", "2"}, {"Other", "kept"}}));
    // One line for each of the five entries left out.
    EXPECT_EQ(log.Errors().size(), 5u);

    // Zero is a proper balance, while a negative one and the largest int are refused. The last
    // value, 2 to the power of 40, has only zeros in its low 32 bits, so reading it straight into
    // an int would give a believable balance of 0.
    struct GoldCase {
        nlohmann::json balance;
        bool taken;
    } gold[] = {{1000, true}, {0, true}, {-5, false}, {2147483647, false}, {int64_t(1) << 40, false}};
    for (auto& g : gold) {
        SCOPED_TRACE(g.balance.dump());
        LoginThenAnswer("GetUserGold", {200, "", "", {{"VirtualCurrency", {{"GD", g.balance}}}}});
        std::optional<GetUserInventoryResult> inv;
        BackendManager::GetUserGold([&](const GetUserInventoryResult& r) { inv = r; });
        Run(0.05);
        // A refused balance means no callback at all, so the caller never sees an inventory
        // without its coins.
        ASSERT_EQ(inv.has_value(), g.taken);
        if (g.taken) {
            EXPECT_EQ(inv->VirtualCurrency->at("GD"), g.balance.get<int>());
        }
    }

    // B has a negative score and C a negative position, so both rows go. D is sound itself and
    // stays, losing only its Level of -2. The player's own row has a score of 4,000,000,000, more
    // than an int can hold.
    LoginThenAnswer("GetLeaderboard", {200, "", "", {{"Leaderboard", {{{"PlayerId", "A"}, {"Position", 0}, {"StatValue", 900}},
                                                                      {{"PlayerId", "B"}, {"Position", 1}, {"StatValue", -3}},
                                                                      {{"PlayerId", "C"}, {"Position", -1}, {"StatValue", 5}},
                                                                      {{"PlayerId", "D"}, {"Position", 3}, {"StatValue", 5},
                                                                       {"Profile", {{"PlayerId", "D"}, {"Statistics", {{{"Name", "Level"}, {"Value", -2}},
                                                                                                                       {{"Name", "Score"}, {"Value", 5}}}}}}}}},
                                                     {"Mine", {{"PlayerId", "A1B2"}, {"Position", 0}, {"StatValue", 4000000000LL}}}}});
    std::optional<GetLeaderboardResult> board;
    BackendManager::GetLeaderboard([&](const GetLeaderboardResult& r) { board = r; });
    Run(0.05);
    ASSERT_TRUE(board);
    ASSERT_EQ(board->Leaderboard.size(), 2u);
    EXPECT_EQ(board->Leaderboard[0].PlayerId, "A");
    EXPECT_EQ(board->Leaderboard[1].PlayerId, "D");
    ASSERT_TRUE(board->Leaderboard[1].Profile && board->Leaderboard[1].Profile->Statistics);
    ASSERT_EQ(board->Leaderboard[1].Profile->Statistics->size(), 1u);
    EXPECT_EQ(board->Leaderboard[1].Profile->Statistics->at(0).StatisticName, "Score");
    // Only the own row is dropped for its score; the list that came with it is still delivered.
    EXPECT_FALSE(board->Mine);
}

TEST_F(ScriptedBackend, AStoredQueueLosesOnlyItsEntriesOfTheWrongShape) {
    // Of seven entries two survive. The others have a number as id, an unknown operation, no body,
    // plain text in place of an object, and UpdateUserGold, which is no longer sent. The display
    // name 12 is kept, since only the outline of an entry is checked here.
    store.values[BackendManager::KEY_WRITE_QUEUE] =
        R"([{"id": 5, "op": "ClaimAdvertReward", "body": {}},
            {"id": "a", "op": "../admin", "body": {}},
            {"id": "b", "op": "ClaimAdvertReward"},
            "text",
            {"id": "g", "op": "UpdateUserGold", "body": {"VirtualCurrency": "GD", "Amount": 7, "RequestId": "g"}},
            {"id": "c", "op": "ClaimAdvertReward", "body": {"RequestId": "c"}},
            {"id": "d", "op": "UpdateUserTitleDisplayName", "body": {"DisplayName": 12}}])";
    eng::LogCapture log;
    // The entries were put in the store after SetLocalStore had been called, so the queue is read
    // when it is first needed, as it is by this call.
    EXPECT_EQ(BackendManager::QueuedWrites(), (std::vector<std::string>{"ClaimAdvertReward()", "UpdateUserTitleDisplayName(12)"}));
    // A single line covers all the entries dropped together.
    EXPECT_EQ(log.Errors().size(), 1u);
    BackendManager::Login();
    Run(0.05);
    EXPECT_EQ(client->Count("ClaimAdvertReward"), 1);
    EXPECT_EQ(client->Count("UpdateUserGold"), 0);  // a plain coin write of an older game is not sent
    EXPECT_EQ(client->Count("../admin"), 0);

    // A second start within the test; SetUp resets the manager itself, so no TearDown is needed
    // first.
    SetUp();
    store.values[BackendManager::KEY_WRITE_QUEUE] = std::string(100000, '[');  // not even a list
    EXPECT_EQ(BackendManager::QueuedCount(), 0u);
}

TEST_F(ScriptedBackend, AfterFailuresInARowLoginsAndResendsBackOffUpToTheCap) {
    using Result = IBackendClient::Result;
    struct Case {
        const char* name;
        ScriptedClient::Answer answer;
        const char* retried;  // the request the back-off spaces out
    } cases[] = {
        {"401 to all but the login",
         [](const std::string& op, const std::string&) {
             // Each login works and the first request after it is turned away, so the manager
             // keeps logging in. The success of the login alone must not bring the delay back to
             // its start.
             return op == "Login" ? ScriptedClient::Healthy(op) : Result{401, "NotAuthenticated", "", nullptr};
         },
         "Login"},
        {"503 to everything", [](const std::string&, const std::string&) { return Result{503, "Unavailable", "", nullptr}; }, "Login"},
        {"503 to the writes",
         [](const std::string& op, const std::string&) {
             // rfind with position 0 tests for a prefix, so this fails ClaimAdvertReward and
             // SubmitRun and lets the login and the reads through.
             return op.rfind("Claim", 0) == 0 || op.rfind("Submit", 0) == 0 ? Result{503, "Unavailable", "", nullptr}
                                                                            : ScriptedClient::Healthy(op);
         },
         "ClaimAdvertReward"},
        {"no answer", [](const std::string&, const std::string&) { return Result{0, "offline", "", nullptr}; }, "Login"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called before the listener is added, because it clears the listeners.
        SetUp();
        // As the profile does at every login.
        EventManager::AddEventListener(EventName::BackendLoggedIn, CommonEvent(this, 1, [](void*) {
                                           BackendManager::GetUserData({});
                                           BackendManager::GetUserGold({});
                                           BackendManager::SubmitRun(10, 1, 0, "r");
                                       }));
        client->answer = c.answer;
        BackendManager::ClaimAdvertReward();
        // Ten minutes on the test's clock, about 36,000 pumps, with no real waiting.
        Run(600);
        // Doubling from 1-2 s up to 60-120 s gives about a dozen tries in ten minutes.
        int tries = client->Count(c.retried);
        EXPECT_GE(tries, 6);
        EXPECT_LE(tries, 25);
        // Covers all operations together, so the reads and the run that each login sets off can't
        // multiply unnoticed while the retried request itself behaves.
        EXPECT_LE(client->sent.size(), 200u);
        std::vector<double> at;
        for (auto& sent : client->sent)
            if (sent.op == c.retried) at.push_back(sent.at);
        ASSERT_GE(at.size(), 3u);
        // Once the delay has reached its cap, a wait lies between half the longest back-off and
        // the whole of it. The 0.1 s allows for times that fall on whole frames.
        EXPECT_GE(at.back() - at[at.size() - 2], BackendManager::RETRY_MAX_SECONDS / 2 - 0.1);
        EXPECT_LE(at.back() - at[at.size() - 2], BackendManager::RETRY_MAX_SECONDS + 0.1);

        // The backend recovers: the write lands within the longest back-off, and what follows goes at once.
        client->answer = nullptr;
        Run(BackendManager::RETRY_MAX_SECONDS + 1);
        EXPECT_TRUE(BackendManager::IsLoggedIn());
        EXPECT_EQ(BackendManager::QueuedCount(), 0u);
        size_t before = client->sent.size();
        BackendManager::ClaimAdvertReward();
        // No Pump comes between the call and this check: with the failures over, a write is sent
        // from within the call itself.
        EXPECT_EQ(client->sent.size(), before + 1);
        TearDown();
    }
}

TEST_F(ScriptedBackend, WritesFailingTogetherCountAsOneFailure) {
    LoginThenAnswer("ClaimAdvertReward", {503, "Unavailable", "", nullptr});
    for (int i = 1; i <= 6; ++i) BackendManager::ClaimAdvertReward();  // one burst, one outage
    Run(0.05);
    EXPECT_EQ(BackendManager::QueuedCount(), 6u);
    client->answer = nullptr;
    // Counted one by one, six failures would have doubled the delay five times, to 32 times the
    // first, and the queue would still be full at this point.
    Run(BackendManager::RETRY_SECONDS + 0.1);  // the first back-off, not the sixth
    EXPECT_EQ(BackendManager::QueuedCount(), 0u);
}

TEST(BackendLocalStoreFile, IsReadableByItsOwnerOnly) {
    fixture::TempDir dir;
    // Keeps only the permission bits, so the result can be compared directly with the expected
    // set.
    auto mode = [](const std::string& p) { return std::filesystem::status(p).permissions() & std::filesystem::perms::all; };
    const auto ownerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    {
        BackendLocalStore fresh(dir / "fresh.sqlite");
        fresh.SetString(BackendManager::KEY_CUSTOM_ID, "secret");
        EXPECT_EQ(mode(dir / "fresh.sqlite"), ownerOnly);
        // Checked while the store is open, because SQLite normally deletes the -wal file when the
        // last connection closes. It holds recent writes, so it needs the same protection as the
        // database.
        EXPECT_EQ(mode(dir / "fresh.sqlite-wal"), ownerOnly);
    }
    // A file an older game left readable to others.
    std::string old = dir / "old.sqlite";
    { BackendLocalStore first(old); }
    // Read and write for the owner, read for everybody else, set after the first store has closed
    // the file. Opening it again has to tighten a file that already exists, not just create new
    // ones properly.
    std::filesystem::permissions(old, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                          std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    BackendLocalStore again(old);
    EXPECT_EQ(mode(old), ownerOnly);
    BackendEmbeddedClient embedded(dir / "backend.sqlite");
    EXPECT_EQ(mode(dir / "backend.sqlite"), ownerOnly);
}

TEST(BackendHttp, AHeaderWithALineBreakIsNeverSent) {
    eng::HttpRequest req;
    req.url = "http://127.0.0.1:9/";  // never reached
    req.headers = {"Authorization: Bearer t\r\nX-Injected: 1"};
    eng::HttpResponse res = eng::HttpClient::Perform(req);
    // The exact text matters: a failed connection would give an error as well, but this one shows
    // that the request was refused before anything was sent.
    EXPECT_EQ(res.error, "a request header holds a line break");
}

// Runs each TEST_P three times, once per client. The PostgreSQL round is skipped with its reason
// where no server can be started.
INSTANTIATE_TEST_SUITE_P(Clients, BackendManagerTest,
                         ::testing::Values(ClientKind::Embedded, ClientKind::HttpSqlite, ClientKind::HttpPostgres), ClientName);

}  // namespace
