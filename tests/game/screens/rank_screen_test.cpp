#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "../ui/UIFixture.h"
#include "backend/BackendService.h"
#include "engine/ui/Label.h"
#include "engine/ui/TextInput.h"
#include "game/common/EventManager.h"
#include "game/data/DataManager.h"
#include "game/online/BackendEmbeddedClient.h"
#include "game/online/BackendLocalStore.h"
#include "backend/RunPayload.h"
#include "engine/content/DeviceInfo.h"
#include "engine/ui/Button.h"
#include "game/run/RunReplays.h"
#include "game/online/BackendManager.h"
#include "tests/online/TableRules.h"
#include "game/run/UserInfo.h"
#include "game/screens/UIRank.h"
#include "game/ui/UIType.h"
#include "tests/engine/content/ZipFixture.h"

namespace {

// The rank popup from its shipped template over the embedded backend, with other players
// written straight into the backend's file.
struct RankScreen : uitest::UIWorld {
    // Declared first, so it is destroyed last, after the store and the service that work on files
    // inside it.
    fixture::TempDir dir;
    // Owned here; the manager receives a bare pointer, so the store has to outlive its use there.
    std::unique_ptr<BackendLocalStore> store;
    std::unique_ptr<bws::BackendService> seed;

    void SetUp() override {
        UIWorld::SetUp();
        BackendManager::ResetForTests();
        UserInfo::ResetForTests();
        DataManager::SetLanguage(DataManager::Language::English);
        store = std::make_unique<BackendLocalStore>(dir / "local.sqlite");
        BackendManager::SetLocalStore(store.get());
        BackendManager::SetClient(std::make_unique<BackendEmbeddedClient>(dir / "backend.sqlite", std::make_shared<TableRules>()));
        // The other players' scores are put straight in, as a test server without verification takes them.
        seed = std::make_unique<bws::BackendService>(bws::OpenSqlite(dir / "backend.sqlite"));
        bws::BackendService::Policy plain;
        plain.verifyRuns = false;
        seed->SetPolicy(plain);
        Manager({uitest::SourceTemplate("ui", "UIRank")});
    }
    void TearDown() override {
        BackendManager::ResetForTests();
        UserInfo::ResetForTests();
        UIWorld::TearDown();
    }
    // Another player: a score, a best day (0: none sent) and a name ("" : none).
    void Player(const std::string& who, int score, int day, const std::string& name) {
        auto t = seed->Handle("Login", "", {{"CustomId", who}}).body["SessionTicket"].get<std::string>();
        seed->Handle("UpdateLeaderboardScore", t, {{"Value", score}});
        if (day) seed->Handle("UpdateLeaderboardLevel", t, {{"Value", day}});
        if (!name.empty()) seed->Handle("UpdateUserTitleDisplayName", t, {{"DisplayName", name}});
    }
    void Settle() {
        for (int i = 0; i < 1000; ++i) {
            world.Frame(uitest::kDt);
            BackendManager::Pump(uitest::kDt);
            if (BackendManager::PendingReplies() == 0) {
                BackendManager::Pump(uitest::kDt);
                if (BackendManager::PendingReplies() == 0) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        FAIL() << "the backend did not answer";
    }
    UIRank* Open() { return dynamic_cast<UIRank*>(UIManager::OpenUI(UIType::UIRank, CanvasType::CanvasTop)); }

    // A copy of what a row showed at one moment; read the row again after anything that may change
    // it.
    struct Row {
        bool shown, gold, silver, bronze;
        std::string rank, name, score, day;
    };
    static Row Read(UIRankItem& r) {
        // Tests the node's own flag, so a hidden parent does not count. A missing label reads as
        // "?", which keeps it distinct from an empty one.
        auto on = [](const eng::Handle<eng::Node>& n) { return n.Get() && n.Get()->ActiveSelf(); };
        auto txt = [](const eng::Handle<eng::Label>& l) { return l.Get() ? l.Get()->Text : "?"; };
        return {r.GetNode().ActiveSelf(), on(r.ObjRank1st), on(r.ObjRank2nd), on(r.ObjRank3rd),
                txt(r.TextRank), txt(r.TextName), txt(r.TextScore), txt(r.TextMaxDay)};
    }
};

TEST_F(RankScreen, RowsShowMedalsNumbersNamesAndBestDaysAndThePlayerOutsideGetsNA) {
    Player("a", 900, 7, "Ann");
    Player("b", 800, 5, "");
    Player("c", 700, 0, "Cid");  // no best day sent
    Player("d", 600, 3, "Dot");
    BackendManager::Login();
    Settle();
    UserInfo::MaxScore = 50;  // never sent: the player is not on the board
    UserInfo::MaxDay = 2;

    UIRank* rank = Open();
    ASSERT_NE(rank, nullptr);
    ASSERT_EQ(rank->RankItems.size(), 99u);
    EXPECT_TRUE(rank->IsLoading());
    Settle();
    EXPECT_FALSE(rank->IsLoading());
    struct Expect {
        int pos;
        bool gold, silver, bronze;
        const char *rankText, *name, *score, *day;
    } cases[] = {
        {0, true, false, false, "", "Ann", "900", "7"},
        {1, false, true, false, "", "Unknown", "800", "5"},
        {2, false, false, true, "", "Cid", "700", "1"},
        {3, false, false, false, "4", "Dot", "600", "3"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.pos);
        Row r = Read(*rank->RankItems[size_t(c.pos)].Get());
        EXPECT_TRUE(r.shown);
        EXPECT_EQ(r.gold, c.gold);
        EXPECT_EQ(r.silver, c.silver);
        EXPECT_EQ(r.bronze, c.bronze);
        EXPECT_EQ(r.rank, c.rankText);
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(r.score, c.score);
        EXPECT_EQ(r.day, c.day);
    }
    for (size_t i = 4; i < 99; ++i) EXPECT_FALSE(rank->RankItems[i].Get()->GetNode().ActiveSelf()) << i;
    Row mine = Read(*rank->RankMine.Get());
    EXPECT_TRUE(mine.shown);
    EXPECT_FALSE(mine.gold || mine.silver || mine.bronze);
    EXPECT_EQ(mine.rank, "N/A");
    EXPECT_EQ(mine.name, "Unknown");
    EXPECT_EQ(mine.score, "50");
    EXPECT_EQ(mine.day, "2");

    // In Chinese a player without a name is the unknown player too.
    DataManager::SetLanguage(DataManager::Language::ChineseSimplified);
    rank = Open();
    Settle();
    EXPECT_EQ(Read(*rank->RankItems[1].Get()).name, "未知玩家");
    EXPECT_EQ(Read(*rank->RankMine.Get()).name, "未知玩家");
    EXPECT_EQ(Read(*rank->RankItems[0].Get()).name, "Ann");
}

TEST_F(RankScreen, ThePlayersOwnRowAndANewName) {
    Player("a", 900, 7, "Ann");
    BackendManager::Login();
    Settle();
    BackendManager::SubmitRun(400, 4, 0, bws::EncodeRunReplays("run mine 400 4 0 1.0.0"));
    Settle();

    UIRank* rank = Open();
    Settle();
    Row own = Read(*rank->RankItems[1].Get());
    EXPECT_EQ(own.name, "Unknown");
    Row mine = Read(*rank->RankMine.Get());
    EXPECT_TRUE(mine.silver);
    EXPECT_EQ(mine.score, "400");
    EXPECT_EQ(mine.day, "4");
    ASSERT_TRUE(rank->RankMine.Get()->ObjButtonSetting.Get()->ActiveSelf());

    // An empty name closes the editor and changes nothing.
    rank->RankMine.Get()->OnSetting();
    ASSERT_TRUE(rank->ObjEditName.Get()->ActiveSelf());
    rank->OnEditNameConfirm();
    EXPECT_FALSE(rank->ObjEditName.Get()->ActiveSelf());
    EXPECT_EQ(UserInfo::DisplayName, "");
    EXPECT_EQ(BackendManager::QueuedCount(), 0u);

    // A name the backend would refuse stays in the editor with the reason; two Chinese characters are a name.
    rank->OnSetting();
    rank->InputName.Get()->SetText("李");
    rank->OnEditNameConfirm();
    EXPECT_TRUE(rank->ObjEditName.Get()->ActiveSelf());
    ASSERT_TRUE(rank->TextNameTip.Get());
    EXPECT_TRUE(rank->TextNameTip.Get()->GetNode().ActiveSelf());
    EXPECT_EQ(rank->TextNameTip.Get()->Text, DataManager::GetText("NameTooShort"));
    EXPECT_EQ(BackendManager::QueuedCount(), 0u);
    rank->InputName.Get()->SetText("\u202e李雷");  // a direction override is taken out
    rank->OnEditNameConfirm();
    EXPECT_FALSE(rank->ObjEditName.Get()->ActiveSelf());
    EXPECT_EQ(UserInfo::DisplayName, "李雷");
    Settle();

    eng::LogCapture log;
    rank->OnSetting();
    EXPECT_FALSE(rank->TextNameTip.Get()->GetNode().ActiveSelf());
    rank->InputName.Get()->SetText("Bramble");
    rank->OnEditNameConfirm();
    EXPECT_FALSE(rank->ObjEditName.Get()->ActiveSelf());
    EXPECT_EQ(UserInfo::DisplayName, "Bramble");
    EXPECT_EQ(Read(*rank->RankItems[1].Get()).name, "Bramble");  // at once, before the backend answers
    EXPECT_EQ(Read(*rank->RankMine.Get()).name, "Bramble");
    EXPECT_EQ(Read(*rank->RankItems[0].Get()).name, "Ann");
    Settle();
    EXPECT_TRUE(log.Contains("OnUpdateUserTitleDisplayName"));

    // The next opening reads the name from the backend.
    rank->Close();
    rank = Open();
    Settle();
    EXPECT_EQ(Read(*rank->RankItems[1].Get()).name, "Bramble");
}

TEST_F(RankScreen, OpenedBeforeTheLoginItFillsInWhenTheLoginAndTheListArrive) {
    Player("a", 900, 7, "Ann");
    UIRank* rank = Open();  // the login starts now
    ASSERT_NE(rank, nullptr);
    EXPECT_TRUE(rank->IsLoading());
    Settle();
    EXPECT_FALSE(rank->IsLoading());
    EXPECT_EQ(Read(*rank->RankItems[0].Get()).name, "Ann");
    EXPECT_EQ(Read(*rank->RankMine.Get()).rank, "N/A");
    // A later login (a new ticket) does not ask again for a popup already filled or closed.
    EXPECT_EQ(EventManager::HandlerCount(EventName::BackendLoggedIn), 0u);
}

TEST_F(RankScreen, TheOwnRowIsTheBackendsFreshEntryWhereverThePlayerStands) {
    for (int i = 0; i < 100; ++i) Player("p" + std::to_string(i), 1000 + i, 2, "");
    BackendManager::Login();
    Settle();
    BackendManager::SubmitRun(10, 3, 0, bws::EncodeRunReplays("run mine 10 3 0 1.0.0"));
    Settle();
    UserInfo::MaxScore = 10;
    UIRank* rank = Open();
    Settle();
    Row mine = Read(*rank->RankMine.Get());
    EXPECT_EQ(mine.rank, "101");  // behind the 100 others, past the list's 99 rows
    EXPECT_EQ(mine.score, "10");
    EXPECT_EQ(mine.day, "3");

    // A list served from the backend's cache is up to a second old; the own entry is not.
    GetLeaderboardResult stale;
    stale.Leaderboard.push_back({BackendManager::BackendId, 1, std::nullopt, 400, std::nullopt});
    stale.Mine = PlayerLeaderboardEntry{BackendManager::BackendId, 0, std::string("Bramble"), 950, std::nullopt};
    rank->OnLeaderboard(stale);
    mine = Read(*rank->RankMine.Get());
    EXPECT_TRUE(mine.gold);
    EXPECT_EQ(mine.score, "950");
    EXPECT_EQ(mine.name, "Bramble");
    EXPECT_EQ(Read(*rank->RankItems[1].Get()).score, "400");
}

// A row pressed fetches that player's best run and hands its last day to the replay player.
TEST_F(RankScreen, APressedRowPlaysThatPlayersBestRun) {
    eng::DeviceInfo::SetDataDir(dir.Path());
    BackendManager::Login();
    Settle();
    const std::string lastDay = "run mine 400 4 0 1.0.0";
    BackendManager::SubmitRun(400, 4, 0, bws::EncodeRunReplays(BundleRunReplays({"the first day", lastDay})));
    Settle();
    std::vector<std::string> played;
    UIRank::ReplayPlayer = [&](const std::string& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        played.push_back(text.str());
        return true;
    };
    UIRank* rank = Open();
    Settle();
    ASSERT_TRUE(rank->RankItems[0].Get()->GetNode().ActiveSelf());
    rank->RankItems[0].Get()->GetNode().Get<eng::Button>()->Click();
    Settle();
    EXPECT_EQ(played, std::vector<std::string>{lastDay});
    // A row of no one, and a player without a run, play nothing.
    rank->Watch("");
    rank->Watch("0000000000000000");
    Settle();
    EXPECT_EQ(played.size(), 1u);
    UIRank::ReplayPlayer = nullptr;
    eng::DeviceInfo::SetDataDir("");
}

// Where nothing can play a replay (the browser) a row is not a button that does nothing.
TEST_F(RankScreen, WithoutAReplayPlayerTheRowsDoNotPress) {
    UIRank::ReplayPlayer = nullptr;
    UIRank* rank = Open();
    Settle();
    ASSERT_FALSE(rank->RankItems.empty());
    for (const auto& h : rank->RankItems) {
        const eng::Button* b = h.Get() ? h.Get()->GetNode().Get<eng::Button>() : nullptr;
        ASSERT_NE(b, nullptr);
        EXPECT_FALSE(b->Enabled());
    }
}

TEST_F(RankScreen, NotLoggedInTheLoadingStaysAndTheRowsStayEmpty) {
    // Replaces the client from SetUp, and no login follows, so the popup has no session to load
    // with.
    BackendManager::SetClient(nullptr);
    UIRank* rank = Open();
    for (int i = 0; i < 10; ++i) world.Frame(uitest::kDt);
    BackendManager::Pump();
    EXPECT_TRUE(rank->IsLoading());
    EXPECT_FALSE(rank->RankItems[0].Get()->GetNode().ActiveSelf());
    Row mine = Read(*rank->RankMine.Get());
    EXPECT_TRUE(mine.shown);
    EXPECT_EQ(mine.name, "");
    EXPECT_EQ(mine.score, "");
}

}  // namespace
