/*
 * Runs the player profile through gtest against a real SQLite settings file in a temporary folder.
 * The profile, the data tables, the event list and the backend queue are static state, so the
 * fixture resets them around each test and loads the tables before the profile starts. Relaunch
 * plays a restart: it drops what is in memory and reads the same file again, which separates what
 * was stored from what was merely held. Backend traffic is checked as the text of the queued
 * writes.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/content/DeviceLocale.h"
#include "engine/core/Log.h"
#include "engine/storage/SqliteSettingsStore.h"
#include "game/common/EventManager.h"
#include "game/data/DataManager.h"
#include "game/online/BackendManager.h"
#include "game/run/UserInfo.h"
#include "tests/engine/content/ZipFixture.h"
#include "tests/game/data/DataTestTables.h"

namespace {

struct UserInfoTest : ::testing::Test {
    // Declared before store: members are destroyed in reverse order, so the database closes before
    // dir goes.
    fixture::TempDir dir;
    std::unique_ptr<eng::SqliteSettingsStore> store;
    int refreshCoin = 0, refreshTopBar = 0, inited = 0;

    void SetUp() override {
        eng::Log::SetQuiet(true);
        EventManager::ResetForTests();
        DataManager::ResetForTests();
        BackendManager::ResetForTests();
        auto src = DataTestTables().Source();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on missing
        // tables.
        ASSERT_TRUE(DataManager::Init(src));  // talents 0 and 1
        // The tables must be in place first: the profile ends up with one talent entry for each
        // talent they hold.
        Relaunch();
        // The listeners capture this, so TearDown has to clear the event list before the fixture
        // is gone.
        EventManager::AddEventListener(EventName::RefreshCoin, CommonEvent(this, 1, [this](void*) { ++refreshCoin; }));
        EventManager::AddEventListener(EventName::RefreshCoinTopBar, CommonEvent(this, 2, [this](void*) { ++refreshTopBar; }));
        EventManager::AddEventListener(EventName::UserInfoInited, CommonEvent(this, 3, [this](void*) { ++inited; }));
    }
    void TearDown() override {
        // The profile was given a plain pointer to store, so it is reset while store is still
        // alive.
        UserInfo::ResetForTests();
        EventManager::ResetForTests();
        DataManager::ResetForTests();
        BackendManager::ResetForTests();
        eng::DeviceLocale::SetForTests(std::nullopt);
    }
    // A new start on the same data folder: the profile in memory is gone, the file is read again.
    void Relaunch() {
        UserInfo::ResetForTests();
        // Closes the old connection before the next line opens the same file, and after the
        // profile has let go of it.
        store.reset();
        store = std::make_unique<eng::SqliteSettingsStore>(dir / "settings.db");
        UserInfo::SetStore(store.get());
        UserInfo::Init();
    }
};

TEST_F(UserInfoTest, AFirstStartHasTheDefaults) {
    EXPECT_EQ(inited, 0);  // Init ran before the listener; a second one sends it
    UserInfo::Init();
    EXPECT_EQ(inited, 1);
    EXPECT_TRUE(UserInfo::IsSoundOn);
    EXPECT_TRUE(UserInfo::IsMusicOn);
    EXPECT_FALSE(UserInfo::IsGuideShowed);
    EXPECT_EQ(UserInfo::Coin, 0);
    EXPECT_EQ(UserInfo::MaxScore, 0);
    EXPECT_EQ(UserInfo::GetTalentLevel(0), 0);
    EXPECT_EQ(UserInfo::GetTalentLevel(1), 0);
    ASSERT_TRUE(UserInfo::TalentInfo);
    EXPECT_EQ(UserInfo::TalentInfo->size(), 2u);
    EXPECT_FALSE(UserInfo::LastGameData);
    EXPECT_TRUE(store->Entries().empty());  // reading writes nothing
}

TEST_F(UserInfoTest, EveryStoredValueComesBackAfterARestart) {
    UserInfo::GuideShowed();
    UserInfo::ChangeSound(false);
    UserInfo::ChangeMusic(false);
    // The balance is 0 + 500 - 300 = 200. Each of the two calls sends both coin events, which is
    // why the counters below stand at 2.
    UserInfo::UpdateCoin(500);
    UserInfo::UpdateCoin(-300);
    // Each call raises the level by one, so talent 1 goes from 0 to 2 while talent 0 stays
    // untouched.
    UserInfo::UpdateTalentLevel(1);
    UserInfo::UpdateTalentLevel(1);
    UserInfo::UpdateData(4500, 6);
    UserInfo::SaveLanguageInfo("Chinese");
    // The list holds 7 twice on purpose: order and repeats have to survive the trip through the
    // store.
    UserInfo::SaveLastGameData(3, 120, 4500, 2, 5, {7, 12, 7}, true);
    EXPECT_FALSE(UserInfo::LastGameData);  // the snapshot in memory is the one found at start
    EXPECT_EQ(refreshCoin, 2);
    EXPECT_EQ(refreshTopBar, 2);

    Relaunch();
    EXPECT_TRUE(UserInfo::IsGuideShowed);
    EXPECT_FALSE(UserInfo::IsSoundOn);
    EXPECT_FALSE(UserInfo::IsMusicOn);
    EXPECT_EQ(UserInfo::Coin, 200);
    EXPECT_EQ(UserInfo::GetTalentLevel(0), 0);
    EXPECT_EQ(UserInfo::GetTalentLevel(1), 2);
    EXPECT_EQ(UserInfo::MaxScore, 4500);
    EXPECT_EQ(UserInfo::MaxDay, 6);
    ASSERT_TRUE(UserInfo::LastGameData);
    EXPECT_EQ(*UserInfo::LastGameData, (GameData{3, 120, 4500, 2, 5, {7, 12, 7}, true}));
    UserInfo::InitLanguage();
    EXPECT_EQ(DataManager::GetLanguage(), DataManager::Language::ChineseSimplified);
    // Switches are stored as the words True and False, a talent level as an integer under Talent_
    // and its index.
    EXPECT_EQ(store->GetString("IsSoundOn"), "False");
    EXPECT_EQ(store->GetString("IsGuideShowed"), "True");
    EXPECT_EQ(store->GetInt("Talent_1"), 2);

    // Clearing acts on memory and on the file, hence the check before and after the restart. The
    // coins are not part of the snapshot and stay at 200.
    UserInfo::ClearLastGameData();
    EXPECT_FALSE(UserInfo::LastGameData);
    Relaunch();
    EXPECT_FALSE(UserInfo::LastGameData);
    EXPECT_EQ(UserInfo::Coin, 200);

    // Clearing the data is a first start at once, and for the next start too.
    UserInfo::ClearAllData();
    EXPECT_EQ(UserInfo::Coin, 0);
    EXPECT_TRUE(UserInfo::IsSoundOn);
    EXPECT_EQ(UserInfo::GetTalentLevel(1), 0);
    EXPECT_EQ(UserInfo::MaxScore, 0);
    Relaunch();
    EXPECT_EQ(UserInfo::Coin, 0);
    EXPECT_TRUE(UserInfo::IsSoundOn);
    EXPECT_EQ(UserInfo::MaxScore, 0);
}

TEST_F(UserInfoTest, BestResultsOnlyRiseAndTheBackendHearsOnlyOfRuns) {
    UserInfo::UpdateData(5000, 6);
    // Empties the queue, so the count below covers just the second UpdateData.
    BackendManager::ResetForTests();
    eng::LogCapture log;
    // Both values are below the best ones (3000 < 5000, 4 < 6), so neither is taken, but the call
    // still logs its arguments.
    UserInfo::UpdateData(3000, 4);
    EXPECT_EQ(UserInfo::MaxScore, 5000);
    EXPECT_EQ(UserInfo::MaxDay, 6);
    EXPECT_EQ(store->GetInt("MaxScore"), 5000);
    EXPECT_TRUE(log.Contains("UpdateData:3000-4"));
    EXPECT_EQ(BackendManager::QueuedCount(), 0u);  // a best value is no score the backend takes
    // EndRun takes coins, score, day, while the queued write lists score, day, coins. The 120
    // coins are added to a balance of 0.
    UserInfo::EndRun(120, 3000, 4);
    EXPECT_EQ(BackendManager::QueuedWrites(), (std::vector<std::string>{"SubmitRun(3000,4,120)"}));
    EXPECT_EQ(UserInfo::Coin, 120);
}

TEST_F(UserInfoTest, CoinsAreTheBackendsAndWhatEarnsOrSpendsThemIsSent) {
    UserInfo::UpdateCoin(1000);
    BackendManager::ResetForTests();
    eng::LogCapture log;
    UserInfo::UpdateCoin(-300);  // a balance alone is never sent
    EXPECT_EQ(BackendManager::QueuedCount(), 0u);
    // The price equals the balance, 1000 - 300 = 700, so the purchase goes through and leaves 0.
    // The next one is refused for a single missing coin and queues nothing.
    EXPECT_TRUE(UserInfo::BuyTalent(0, 700));
    EXPECT_FALSE(UserInfo::BuyTalent(1, 1));  // nothing left
    UserInfo::AdvertReward(1000);
    EXPECT_EQ(BackendManager::QueuedWrites(), (std::vector<std::string>{"UpdateDataTalent(Talent_0=1,Price=700)", "ClaimAdvertReward()"}));
    EXPECT_EQ(UserInfo::Coin, 1000);
    EXPECT_EQ(UserInfo::GetTalentLevel(0), 1);

    // The backend's balance is taken as it comes (its reader counts the writes still on their way).
    BackendManager::ResetForTests();
    UserInfo::OnUserGoldRecieved({{"GD", 800}});
    EXPECT_EQ(UserInfo::Coin, 800);
    EXPECT_EQ(store->GetInt("Coin"), 800);
    // An answer without a GD entry counts as a balance of 0; the earlier 800 is not kept.
    UserInfo::OnUserGoldRecieved({});
    EXPECT_EQ(UserInfo::Coin, 0);
    EXPECT_EQ(BackendManager::QueuedCount(), 0u);

    // A profile that could not be read (here its folder is a file) takes it too.
    { std::ofstream(dir / "plain") << "not a folder"; }
    eng::SqliteSettingsStore unread(dir / "plain/settings.db");
    ASSERT_FALSE(unread.WasRead());
    UserInfo::SetStore(&unread);
    UserInfo::Init();
    UserInfo::OnUserGoldRecieved({{"GD", 800}});
    EXPECT_EQ(UserInfo::Coin, 800);
    EXPECT_EQ(BackendManager::QueuedCount(), 0u);
    // unread is a local that dies before TearDown runs, so the profile must be pointed back at the
    // fixture's store.
    UserInfo::SetStore(store.get());
    UserInfo::Init();
    // Drops the lines logged so far, so the error expected below has to come from the value x.
    log.Clear();

    // The backend's talent levels win; a value that is not a level is skipped with an error line.
    const std::map<std::string, std::string> data{{"Talent_0", "3"}, {"Talent_1", "x"}};
    UserInfo::OnDataRecieved(&data);
    EXPECT_EQ(UserInfo::GetTalentLevel(0), 3);
    EXPECT_EQ(store->GetInt("Talent_0"), 3);
    EXPECT_EQ(UserInfo::GetTalentLevel(1), 0);
    EXPECT_FALSE(log.Errors().empty());

    const std::map<std::string, std::string> title{{"Studio Blog Link", "https://a.example/b"}};
    // A copy from before the call: the answer carries no entry for this link, so it must keep its
    // value.
    const std::string report = UserInfo::StudioLinkReport;
    UserInfo::OnTitleDataRecieved(&title);
    EXPECT_EQ(UserInfo::StudioLink, "https://a.example/b");
    EXPECT_EQ(UserInfo::StudioLinkReport, report);
}

TEST_F(UserInfoTest, TheSnapshotTextReadsAndWritesAsStored) {
    // The text is the fields in order, joined by bars, with the list joined by commas and the flag
    // as 1 or 0.
    const GameData example{3, 120, 4500, 2, 5, {7, 12, 7}, false};
    EXPECT_EQ(UserInfo::FormatGameData(example), "3|120|4500|2|5|7,12,7|0");
    EXPECT_EQ(UserInfo::ParseGameData("3|120|4500|2|5|7,12,7|0"), example);
    // An empty list leaves two bars side by side, so the reader has to keep empty parts instead of
    // skipping them.
    EXPECT_EQ(UserInfo::FormatGameData({1, 0, 0, 0, 0, {}, false}), "1|0|0|0|0||0");
    EXPECT_EQ(UserInfo::ParseGameData("1|0|0|0|0||0"), (GameData{1, 0, 0, 0, 0, {}, false}));
    // Six parts: no restored life.
    EXPECT_EQ(UserInfo::ParseGameData("2|5|9|1|0|4,5"), (GameData{2, 5, 9, 1, 0, {4, 5}, false}));
    EXPECT_EQ(UserInfo::ParseGameData("2|5|9|1|0|4,5|1")->HasRestoredLife, true);
    // Just 1 means true. Another number reads as false and does not spoil the rest of the
    // snapshot.
    EXPECT_EQ(UserInfo::ParseGameData("2|5|9|1|0|4,5|2")->HasRestoredLife, false);
    // A decided day's chances and target progress follow; an unreadable pair starts the day afresh.
    GameData decided = example;
    decided.Day = GameData::DayState{-1, 17};
    EXPECT_EQ(UserInfo::FormatGameData(decided), "3|120|4500|2|5|7,12,7|0|-1|17");
    EXPECT_EQ(UserInfo::ParseGameData("3|120|4500|2|5|7,12,7|0|-1|17"), decided);
    // The pair is taken or dropped as a whole: 17 is readable, yet the x beside it leaves the day
    // unset, as in example.
    EXPECT_EQ(UserInfo::ParseGameData("3|120|4500|2|5|7,12,7|0|x|17"), example);
    // In turn: no text, five parts where six are the least, a first part that is no number, a bad
    // list entry, and a number with a space before it.
    for (const char* bad : {"", "1|2|3|4|5", "x|0|0|0|0||0", "1|0|0|0|0|3,y|0", "1|0|0|0| 0||0"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(UserInfo::ParseGameData(bad), std::nullopt);
    }
}

TEST_F(UserInfoTest, ADamagedStoredValueIsTheDefaultAtTheNextStart) {
    // Each value is wrong in its own way. The type counts as well as the text: "2" stored as a
    // string is no talent level. Each leaves at least one error line, hence the 4 below.
    store->SetString("Coin", "many");
    store->SetInt("IsSoundOn", 0);
    store->SetString("LastGameData", "3|x|0|0|0||0");
    store->SetString("Talent_0", "2");
    eng::LogCapture log;
    Relaunch();
    EXPECT_EQ(UserInfo::Coin, 0);
    EXPECT_TRUE(UserInfo::IsSoundOn);
    EXPECT_FALSE(UserInfo::LastGameData);
    EXPECT_EQ(UserInfo::GetTalentLevel(0), 0);
    EXPECT_GE(log.Errors().size(), 4u);
}

TEST_F(UserInfoTest, TheLanguageComesFromTheDeviceUntilOneIsChosen) {
    // A null stored means the key is absent, an empty text means it is there without a choice;
    // both fall back to the device. An unknown name does not stop the start either.
    struct Case { const char* locale; const char* stored; DataManager::Language want; } const cases[] = {
        {"zh_CN.UTF-8", nullptr, DataManager::Language::ChineseSimplified},
        {"zh_TW", nullptr, DataManager::Language::ChineseSimplified},
        {"zh", "", DataManager::Language::ChineseSimplified},
        {"en_GB.UTF-8", nullptr, DataManager::Language::English},
        {"de_DE", nullptr, DataManager::Language::English},
        {"zh_CN", "English", DataManager::Language::English},
        {"en_US", "Chinese", DataManager::Language::ChineseSimplified},
        {"en_US", "Klingon", DataManager::Language::English},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        eng::DeviceLocale::SetForTests(c.locale);
        // The cases share one store, so a key left by the case before has to be deleted.
        if (c.stored) store->SetString("UserLanguageInfo", c.stored); else store->DeleteKey("UserLanguageInfo");
        // Starts from the language that is not wanted, so an InitLanguage that changed nothing
        // would fail.
        DataManager::SetLanguage(c.want == DataManager::Language::English ? DataManager::Language::ChineseSimplified
                                                                          : DataManager::Language::English);
        UserInfo::InitLanguage();
        EXPECT_EQ(DataManager::GetLanguage(), c.want);
    }
}

TEST_F(UserInfoTest, AdvertCountsStartAtZeroAndRefreshTheBarWhenAsked) {
    // Both calls count, giving 2; the flag decides just whether the top bar event is sent. The
    // count is not stored, so a restart brings it back to 0.
    UserInfo::AddAdsCount(false);
    EXPECT_EQ(refreshTopBar, 0);
    UserInfo::AddAdsCount(true);
    EXPECT_EQ(refreshTopBar, 1);
    EXPECT_EQ(UserInfo::CurAdsGetCoinTimes, 2);
    Relaunch();
    EXPECT_EQ(UserInfo::CurAdsGetCoinTimes, 0);
}

}  // namespace
