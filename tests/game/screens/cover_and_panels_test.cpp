/*
 * Plays the cover screen and its panels through gtest: buttons found by node path are clicked,
 * frames are run, and then node state, the profile and the run controller are read back. SetUp
 * fills the static managers in order, tables before the profile, and the profile before the
 * controller and the screens. Game delays are stepped in fixed frames. Backend replies and the
 * version check run in real time, so tests that use them mix frames with short sleeps.
 */
#include <gtest/gtest.h>

#include <array>

#include <any>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../ui/UIFixture.h"
#include "engine/anim/TimelinePlayer.h"
#include "engine/content/Templates.h"
#include "engine/core/WebLink.h"
#include "engine/ui/Label.h"
#include "game/common/VersionManager.h"
#include "game/data/DataManager.h"
#include "game/data/FileTableSource.h"
#include "game/effects/EffectComponents.h"
#include "game/online/AdsManager.h"
#include "game/online/BackendEmbeddedClient.h"
#include "game/online/BackendLocalStore.h"
#include "game/online/BackendManager.h"
#include "game/online/OnlineComponents.h"
#include "game/online/ScriptedAdsService.h"
#include "game/run/GameController.h"
#include "game/run/UserInfo.h"
#include "game/screens/UIContinue.h"
#include "game/screens/UIGuide.h"
#include "game/screens/UIManual.h"
#include "game/screens/UISetting.h"
#include "game/screens/UIStart.h"
#include "game/screens/UITalent.h"
#include "game/screens/UITopBar.h"
#include "game/ui/LocalizedText.h"
#include "game/ui/UIType.h"
#include "tests/engine/content/ZipFixture.h"

namespace {

// The cover and the panels from their shipped templates, over the game's own tables, a run
// controller that makes no boards, a profile kept in memory and a scripted advert service.
struct Cover : uitest::UIWorld {
    // Read from the source tree, so a changed price or text there also changes what the tests
    // below expect, such as 800 coins for a first talent level.
    FileTableSource tables{std::string(BW_SOURCE_DIR) + "/content/data"};
    // Owned by its node under the persistent root; this is a plain pointer for the tests.
    GameController* gc = nullptr;
    std::vector<std::string> opened;  // links the browser was asked to open

    void SetUp() override {
        UIWorld::SetUp();
        RegisterOnlineComponents();
        RegisterEffectComponents();
        // Must be set before Manager and the tests build screens from templates.
        eng::Templates::SetResolver([](std::string_view tag, std::string_view name) { return uitest::SourceTemplate(tag, name); });
        // These are static, so whatever an earlier test in the same process left behind goes
        // first.
        GameController::ResetForTests();
        UserInfo::ResetForTests();
        DataManager::ResetForTests();
        BackendManager::ResetForTests();
        // The profile's talents follow the tables, so this has to succeed before UserInfo::Init
        // below.
        ASSERT_TRUE(DataManager::Init(tables)) << DataManager::LastError();
        DataManager::SetLanguage(DataManager::Language::English);
        UserInfo::Init();
        gc = &world.PersistentRoot().AddChild("GameController")->Add<GameController>();
        // With no board made, starting a day still moves the level and the counters, which is what
        // the tests read.
        gc->SetBoardFactory([](eng::Node&) { return nullptr; });
        // In Finish mode an advert runs through to its reward, which the coin tests count on.
        AdsManager::Create(world, std::make_unique<ScriptedAdsService>(ScriptedAdsService::Mode::Finish));
        // Captures this, so TearDown takes it out again. No real browser opens; the address is
        // just noted.
        eng::WebLink::SetOpener([this](const std::string& url) { opened.push_back(url); return true; });
        Manager({uitest::SourceTemplate("ui", "UIStart"), uitest::SourceTemplate("ui", "UIContinue"),
                 uitest::SourceTemplate("ui", "UISetting"), uitest::SourceTemplate("ui", "UITalent"),
                 uitest::SourceTemplate("ui", "UIManual"), uitest::SourceTemplate("ui", "UIGuide"),
                 uitest::SourceTemplate("ui", "UILoading")});
    }
    void TearDown() override {
        // The opener points into this fixture, so it goes first. The world goes last, as the
        // controller's node lives in it.
        eng::WebLink::SetOpener(nullptr);
        eng::Templates::SetResolver(nullptr);
        GameController::ResetForTests();
        UserInfo::ResetForTests();
        DataManager::ResetForTests();
        BackendManager::ResetForTests();
        UIWorld::TearDown();
    }
    template <class T>
    T* Open(UIType t, std::any p = {}) {
        // Gives null when the opened screen is of another class or did not open, so callers check
        // the result before use.
        return dynamic_cast<T*>(UIManager::OpenUI(t, CanvasType::CanvasTop, std::move(p), -1));
    }
    // Runs one frame after opening, so a test starts from a cover that has been updated once.
    UIStart* OpenCover() {
        UIStart* s = Open<UIStart>(UIType::UIStart);
        Frames(1);
        return s;
    }
    void Run(float s) { world.RunFor(s, uitest::kDt); }
    // The embedded backend in a folder of the test's own; logged in. The manager forgets the
    // store in TearDown, before the store goes.
    std::unique_ptr<fixture::TempDir> backendDir;
    // Declared after backendDir, so it is destroyed first, while its folder is still there.
    std::unique_ptr<BackendLocalStore> backendStore;
    // The store and the client have to be in place before Login. Both keep their databases in one
    // folder, so a test can make a second client on the same backend file to play a restart.
    void UseBackend() {
        backendDir = std::make_unique<fixture::TempDir>();
        backendStore = std::make_unique<BackendLocalStore>(*backendDir / "local.sqlite");
        BackendManager::SetLocalStore(backendStore.get());
        BackendManager::SetClient(std::make_unique<BackendEmbeddedClient>(*backendDir / "backend.sqlite"));
        BackendManager::Login();
        Settle();
    }
    // Frames until every backend reply arrived (they come on the client's thread).
    void Settle() {
        // At most 1000 rounds with 2 ms of sleep each, so about two seconds plus the frames before
        // it gives up.
        for (int i = 0; i < 1000; ++i) {
            world.Frame(uitest::kDt);
            BackendManager::Pump(uitest::kDt);
            // Nothing pending once is not enough: handling a reply may send another request. So it
            // pumps again and returns only if the count is still zero.
            if (BackendManager::PendingReplies() == 0) {
                BackendManager::Pump(uitest::kDt);
                if (BackendManager::PendingReplies() == 0) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // This ends Settle, not the test that called it; the test goes on, marked as failed.
        FAIL() << "the backend did not answer";
    }
    // Clicks as a player could: a button that is missing or disabled fails the test. Visibility is
    // not looked at, so a hidden button can be pressed too. A failed assert leaves just this
    // helper, not the test.
    static void Press(eng::Node& root, const char* path) {
        eng::Node* n = root.Find(path);
        ASSERT_NE(n, nullptr) << path;
        auto* b = n->Get<eng::Button>();
        ASSERT_NE(b, nullptr) << path;
        ASSERT_TRUE(b->Interactable) << path;
        b->Click();
    }
    // A missing node or one without a button also gives false, so a false result alone does not
    // show that the path exists.
    static bool Interactable(eng::Node& root, const char* path) {
        eng::Node* n = root.Find(path);
        return n && n->Get<eng::Button>() && n->Get<eng::Button>()->Interactable;
    }
    // The question mark stands for a missing node or label, so a check for an empty text passes
    // just for a label that is there and empty.
    static std::string Text(eng::Node& root, const char* path) {
        eng::Node* n = root.Find(path);
        return n && n->Get<eng::Label>() ? n->Get<eng::Label>()->Text : "?";
    }
    // Asks about the whole chain of parents: a node inside a hidden panel is not shown.
    static bool Shown(eng::Node& root, const char* path) {
        eng::Node* n = root.Find(path);
        return n && n->ActiveInHierarchy();
    }
};

TEST_F(Cover, TheIdlePartLoopsAndStartingTurnsThePageThenStartsTheDay) {
    UIStart* cover = OpenCover();
    ASSERT_NE(cover, nullptr);
    auto* pd = cover->GetNode().Get<eng::TimelinePlayer>();
    ASSERT_NE(pd, nullptr);
    // The page-turn begins at 4.5 s, and the timeline has to outlast it by more than READY_DELAY
    // for both later steps to happen before its end.
    ASSERT_GT(pd->Duration(), 4.5 + UIStart::READY_DELAY);
    double latest = 0;
    for (int i = 0; i < 600; ++i) {  // ten seconds waiting on the cover
        Frames(1);
        // Keeps the furthest point the timeline reached. The idle loop turns back at 4.2 s; two
        // frames are allowed for the step that crosses it.
        latest = std::max(latest, pd->time);
    }
    EXPECT_LE(latest, 4.2 + 2 * uitest::kDt);
    EXPECT_FALSE(Interactable(cover->GetNode(), "Book/Bottom/BtnShop"));
    EXPECT_FALSE(Shown(cover->GetNode(), "Book/Bottom/BtnShop/Icon"));

    // Started early in the loop: the page-turn still begins at 4.5 s.
    while (pd->time > 1.0 || pd->time < 0.5) Frames(1);
    eng::LogCapture log;
    Press(cover->GetNode(), "Book/BtnStart");
    EXPECT_FALSE(UIManager::IsOpen(UIType::UIContinue));  // no saved run: no question
    EXPECT_FALSE(Interactable(cover->GetNode(), "Book/BtnStart"));
    // A single frame is enough to jump from below 1.0 s to the page-turn, so the player does not
    // wait for the loop to end.
    Frames(1);
    EXPECT_GE(pd->time, 4.5);
    // Closes in on the delay from both sides: at 0.1 s before it nothing has happened, and 0.2 s
    // later it has. The one frame already run fits within that margin.
    Run(UIStart::READY_DELAY - 0.1f);
    EXPECT_FALSE(log.Contains("DoReadyNewGamePanel"));
    Run(0.2f);
    EXPECT_TRUE(log.Contains("DoReadyNewGamePanel"));
    EXPECT_TRUE(cover->IsOpen());
    // The timeline already stands past 4.5 s, so its full length is more than enough to reach the
    // end.
    Run(float(pd->Duration()));
    EXPECT_TRUE(log.Contains("StartNewGamePanel"));
    EXPECT_EQ(gc->CurLevel, 1);
    EXPECT_FALSE(cover->IsOpen());
    // The press had switched the button off; it must be back on for the next opening.
    EXPECT_TRUE(Interactable(cover->GetNode(), "Book/BtnStart"));

    // Opened again after the run, it waits idle once more.
    cover = OpenCover();
    // pd is still the player found at the start, so this relies on a closed cover keeping its
    // node.
    EXPECT_LT(pd->time, 0.1);
    EXPECT_FALSE(cover->TriggerOnStart);
}

TEST_F(Cover, SettingsOpenedBeforeARunShowOverTheCoverAfterIt) {
    UIStart* cover = OpenCover();
    Press(cover->GetNode(), "Book/Bottom/BtnSetting");
    // Fetched once and used again after closing, so the panel has to outlive its own closing.
    auto* s = dynamic_cast<UISetting*>(UIManager::GetUI(UIType::UISettings));
    ASSERT_TRUE(s && s->IsOpen());
    Press(s->GetNode(), "Panel/BtnClose");
    Press(cover->GetNode(), "Book/BtnStart");  // the page-turn moves the cover forward
    // Long enough for the page-turn to run out and the day to start, which closes the cover.
    Run(8.f);
    ASSERT_FALSE(cover->IsOpen());
    cover = Open<UIStart>(UIType::UIStart, std::any(true));  // back from the story page
    // The first tap opens the panel again, the second comes while it is already open. Both must
    // leave it in front.
    for (int tap = 0; tap < 2; ++tap) {
        SCOPED_TRACE(tap);
        Press(cover->GetNode(), "Book/Bottom/BtnSetting");
        EXPECT_TRUE(s->IsOpen());
        // Of two siblings the one with the higher index is drawn later, so it lies on top.
        EXPECT_GT(s->GetNode().SiblingIndex(), cover->GetNode().SiblingIndex());
    }
}

TEST_F(Cover, ASavedRunIsContinuedOrSetAsideAsThePlayerAnswers) {
    // As the checks below show, this is day 5, 40 coins, score 900, 2 turntable chances, 3 chances
    // left, five passed scenes and the life already restored.
    const GameData saved{5, 40, 900, 2, 3, {1, 2, 3, 4, 5}, true};
    for (bool cont : {true, false}) {
        SCOPED_TRACE(cont ? "continue" : "new game");
        UserInfo::LastGameData = saved;
        gc->ClearGame();
        gc->passedLevels.clear();  // as the end of the previous run leaves it
        // 9 is neither of the expected results, 2 and 1, so a value left over from before would be
        // noticed.
        gc->CurTurnTableChance = 9;
        UIStart* cover = OpenCover();
        Press(cover->GetNode(), "Book/BtnStart");
        auto* ask = dynamic_cast<UIContinue*>(UIManager::GetUI(UIType::UIContinue));
        ASSERT_TRUE(ask && ask->IsOpen());
        Press(ask->GetNode(), cont ? "Panel/BtnContinue" : "Panel/BtnNewGame");
        EXPECT_EQ(UIManager::GetUI(UIType::UIContinue), nullptr);  // destroyed when the game begins
        Run(UIStart::READY_DELAY + 0.1f);
        // Just after the ready step the level stands one below the day to play, since starting the
        // day adds one: 4 becomes 5 for the saved run, 0 becomes 1 for a new one.
        EXPECT_EQ(gc->CurLevel, cont ? 4 : 0);  // the saved day is replayed from its start
        Run(4.f);
        EXPECT_FALSE(cover->IsOpen());
        EXPECT_EQ(gc->CurLevel, cont ? 5 : 1);
        EXPECT_EQ(gc->CurRewardCoin, cont ? 40 : 0);
        EXPECT_EQ(gc->CurTurnTableChance, cont ? 2 : 1);
        EXPECT_EQ(gc->curLeftChance, cont ? 3 : 0);
        EXPECT_EQ(gc->HasRestoredLife, cont);
        // A new game must also leave the saved scenes out, not just the counters.
        EXPECT_EQ(gc->passedLevels, cont ? saved.PassedLevelSceneIds : std::vector<int>{});
    }
}

TEST_F(Cover, TheTalentMarkFollowsTheCoins) {
    UIStart* cover = OpenCover();
    EXPECT_FALSE(Shown(cover->GetNode(), "Book/Bottom/BtnTalent/ObjNew"));
    // One coin short of the cheapest first level; the single coin added next makes 800 and turns
    // the mark on.
    UserInfo::UpdateCoin(799);  // every first level costs at least 800
    EXPECT_FALSE(Shown(cover->GetNode(), "Book/Bottom/BtnTalent/ObjNew"));
    UserInfo::UpdateCoin(1);
    EXPECT_TRUE(Shown(cover->GetNode(), "Book/Bottom/BtnTalent/ObjNew"));

    // A talent at its last level costs nothing more, yet there is nothing to buy.
    UserInfo::UpdateCoin(-800);
    // Levels count from 0, so the last one is the number of levels less one.
    const int last = DataManager::GetTalentMaxLevel(0) - 1;
    // Writes the store, and the next line sets the same level in memory, so both agree without a
    // purchase. The cover is not told, which is why the check is called by hand below.
    UserInfo::SaveTalentLevel(0, last);
    (*UserInfo::TalentInfo)[0] = last;
    // The balance is 0 here, so a plain test of cost against coins would call this level
    // affordable. The mark therefore has to depend on the last level too.
    ASSERT_EQ(DataManager::GetTalentData(0, last)->Cost, 0);
    cover->CheckTalentNewStatus(nullptr);
    EXPECT_FALSE(Shown(cover->GetNode(), "Book/Bottom/BtnTalent/ObjNew"));
}

TEST_F(Cover, TalentsAreBoughtWithCoinsAndEveryRowFollowsTheBalance) {
    // Exactly two purchases: 800 for the first row's level leaves 1000, and 1000 for the turntable
    // row leaves 0.
    UserInfo::UpdateCoin(1800);
    auto* t = Open<UITalent>(UIType::UITalent);
    ASSERT_NE(t, nullptr);
    // Used across later openings, so it relies on the panel keeping its node when opened again.
    eng::Node& root = t->GetNode();
    EXPECT_EQ(Text(root, "Rows/Chick/Title"), "Egg Bomb Lv.0");
    EXPECT_EQ(Text(root, "Rows/Chick/BtnBuy/Cost"), "800");
    EXPECT_TRUE(Shown(root, "Rows/Chick/BtnBuy/ObjNew"));

    Press(root, "Rows/Chick/BtnBuy");
    EXPECT_EQ(UserInfo::Coin, 1000);
    EXPECT_EQ(UserInfo::GetTalentLevel(0), 1);
    EXPECT_EQ(UserInfo::Store().GetInt("Talent_0"), 1);
    EXPECT_EQ(Text(root, "Rows/Chick/Title"), "Egg Bomb Lv.1");
    EXPECT_FALSE(Interactable(root, "Rows/Chick/BtnBuy"));  // 2000 now
    EXPECT_TRUE(Interactable(root, "Rows/TurntableChance/BtnBuy"));  // 1000

    // Calls the handler directly, past the disabled button, to show that it checks the balance
    // itself: 1000 is less than 2000.
    t->OnBuy(0);  // too few coins: nothing but the click
    EXPECT_EQ(UserInfo::Coin, 1000);
    EXPECT_EQ(UserInfo::GetTalentLevel(0), 1);

    Press(root, "Rows/TurntableChance/BtnBuy");
    EXPECT_EQ(UserInfo::Coin, 0);
    // With nothing left every row must be off, including the three that were not touched; each
    // purchase refreshes the whole list.
    for (const char* row : {"Chick", "Frog", "Rabbit", "Bear", "TurntableChance"}) {
        SCOPED_TRACE(row);
        EXPECT_FALSE(Interactable(root, (std::string("Rows/") + row + "/BtnBuy").c_str()));
        EXPECT_FALSE(Shown(root, (std::string("Rows/") + row + "/BtnBuy/ObjNew").c_str()));
    }

    // The last level has no price: "Max" in English, "已满级" in Chinese, no coin, no button.
    UserInfo::SaveTalentLevel(0, 3);
    (*UserInfo::TalentInfo)[0] = 3;
    // More than enough coins, so a button that is off must be off because of the level and not the
    // balance.
    UserInfo::UpdateCoin(100000);
    // The two spaces at the end belong to the expected text.
    for (auto [lang, text] : {std::pair{DataManager::Language::English, "Max  "},
                              std::pair{DataManager::Language::ChineseSimplified, "已满级  "}}) {
        // The row texts are built for the current language, so the panel is opened again after
        // each switch.
        DataManager::SetLanguage(lang);
        t = Open<UITalent>(UIType::UITalent);
        EXPECT_EQ(Text(root, "Rows/Chick/BtnBuy/Cost"), text);
        const auto row = DataManager::GetTalentData(0, 3);
        ASSERT_NE(row, nullptr);
        // Both the name and the level's form depend on the language: the English title takes "
        // Lv.3" after it, the Chinese one " 3级".
        EXPECT_EQ(Text(root, "Rows/Chick/Title"), lang == DataManager::Language::English ? row->Title_En + " Lv.3" : row->Title + " 3级");
        EXPECT_FALSE(Shown(root, "Rows/Chick/BtnBuy/CostIcon"));
        EXPECT_FALSE(Interactable(root, "Rows/Chick/BtnBuy"));
    }
    const int coins = UserInfo::Coin;
    // Past the button again: at the last level a purchase has to be refused although its cost of 0
    // could be paid.
    t->OnBuy(0);
    EXPECT_EQ(UserInfo::GetTalentLevel(0), 3);
    EXPECT_EQ(UserInfo::Coin, coins);
}

TEST_F(Cover, TheCoinAdvertPaysAtMostThreeTimesPerStart) {
    UIStart* cover = OpenCover();
    eng::Node* bar = cover->GetNode().Find("Book/UITopBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(Text(*bar, "BtnAds/TextAds"), "0/3");
    // Each advert pays 1000 within the half second run, and the button must be on again in time
    // for the next press.
    for (int i = 1; i <= 3; ++i) {
        Press(*bar, "BtnAds");
        Run(0.5f);
        EXPECT_EQ(UserInfo::Coin, 1000 * i);
    }
    // The coin label counts towards the balance over time, so it gets another second to arrive at
    // 3000.
    Run(1.f);
    EXPECT_EQ(Text(*bar, "BtnAds/TextAds"), "3/3");
    EXPECT_EQ(Text(*bar, "Coins/TextCoin"), "3000");  // counted up
    EXPECT_FALSE(Interactable(*bar, "BtnAds"));
}

TEST_F(Cover, TheCoinAdvertIsOffWhileThePageTurns) {
    UIStart* cover = OpenCover();
    eng::Node* bar = cover->GetNode().Find("Book/UITopBar");
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(Interactable(*bar, "BtnAds"));
    Press(cover->GetNode(), "Book/BtnStart");
    EXPECT_FALSE(Interactable(*bar, "BtnAds"));
    // A change of coins makes the bar refresh itself, and that refresh must not switch the button
    // back on.
    UserInfo::UpdateCoin(10);  // the bar refreshes, the advert stays off
    EXPECT_FALSE(Interactable(*bar, "BtnAds"));
    // Goes past the disabled button, so the handler has to refuse by itself. The second run next
    // is more than a reward takes to arrive, so 10 coins afterwards mean that none was paid.
    bar->Get<UITopBar>()->OnAdsGetCoin();
    Run(1.f);
    EXPECT_EQ(UserInfo::Coin, 10);
    EXPECT_EQ(UserInfo::CurAdsGetCoinTimes, 0);
    Run(8.f);
    ASSERT_FALSE(cover->IsOpen());
    // Opening the cover again ends the block on adverts.
    cover = Open<UIStart>(UIType::UIStart, std::any(true));
    EXPECT_TRUE(Interactable(*bar, "BtnAds"));
}

TEST_F(Cover, SettingsShowWhatSuitsWhereTheyWereOpenedAndStoreEachChoice) {
    // The same panel is opened from the cover and then from a board, so each opening has to set
    // its parts anew.
    for (bool fromBoard : {false, true}) {
        auto* s = Open<UISetting>(UIType::UISettings, std::any(fromBoard));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(Shown(s->GetNode(), "Panel/ObjExitCurGame"), fromBoard);
        EXPECT_FALSE(Shown(s->GetNode(), "Panel/ObjContact"));  // the configuration names no address
        EXPECT_FALSE(Shown(s->GetNode(), "Panel/ObjExitCurGameSure"));
        EXPECT_EQ(Text(s->GetNode(), "Panel/TextUid"), "");  // no backend account yet
    }
    auto* s = Open<UISetting>(UIType::UISettings, std::any(false));
    eng::Node& root = s->GetNode();
    // Goes through the toggle's own change, so the profile, the store and the picture on the
    // toggle must all follow.
    root.Find("Panel/Sound/Toggle")->Get<eng::Toggle>()->SetIsOn(false);
    EXPECT_FALSE(UserInfo::IsSoundOn);
    EXPECT_EQ(UserInfo::Store().GetString("IsSoundOn"), "False");
    EXPECT_FALSE(Shown(root, "Panel/Sound/Toggle/On"));

    // The language switches every shown text at once, the cover's too, and is stored.
    UIStart* cover = OpenCover();
    s = Open<UISetting>(UIType::UISettings, std::any(false));
    Press(root, "Panel/Language/BtnLanguage");
    EXPECT_EQ(DataManager::GetLanguage(), DataManager::Language::ChineseSimplified);
    EXPECT_EQ(UserInfo::Store().GetString("UserLanguageInfo"), "Chinese");
    EXPECT_EQ(Text(root, "Panel/Ribbon/Title"), "设置");
    EXPECT_EQ(Text(cover->GetNode(), "Book/BtnStart/Text"), "开始");
    Press(root, "Panel/Language/BtnLanguage");
    EXPECT_EQ(Text(root, "Panel/Ribbon/Title"), "Settings");
    EXPECT_EQ(UserInfo::Store().GetString("UserLanguageInfo"), "English");

    // A link's button shows only with an address; the links open only as web addresses.
    UserInfo::StudioLink = "https://studio.example/blog";
    // Opened again after each change of an address, as the buttons are shown or hidden on opening.
    s = Open<UISetting>(UIType::UISettings, std::any(false));
    EXPECT_TRUE(Shown(root, "Panel/ObjContact/BtnLink"));
    EXPECT_FALSE(Shown(root, "Panel/ObjContact/BtnReport"));
    UserInfo::StudioLinkReport = "javascript:alert(1)";
    s = Open<UISetting>(UIType::UISettings, std::any(false));
    EXPECT_FALSE(Shown(root, "Panel/ObjContact/BtnReport"));
    Press(root, "Panel/ObjContact/BtnLink");
    // The button is hidden, but Press does not mind. The address is no web address, so the link
    // must be refused here as well, and the list keeps its single entry.
    Press(root, "Panel/ObjContact/BtnReport");
    EXPECT_EQ(opened, std::vector<std::string>{"https://studio.example/blog"});

    // Updating shows the loading screen until the version check is over (here: no server answers).
    VersionManager::SetContentServer("http://127.0.0.1:1");
    VersionManager* v = nullptr;
    {
        eng::Node* n = world.PersistentRoot().AddChild("VersionManager");
        eng::World::ConstructionScope scope(world);
        v = &n->Add<VersionManager>();
        v->Enable = false;  // no local content to read here
    }
    Press(root, "Panel/BtnUpdate");
    EXPECT_TRUE(UIManager::IsOpen(UIType::UILoading));
    EXPECT_TRUE(v->IsUpdating());
    // The check runs in real time, so the loop has a deadline. If it passes, the state check below
    // fails instead of the test hanging.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (v->IsUpdating() && std::chrono::steady_clock::now() < until) {
        Run(0.05f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(v->State(), VersionManager::UpdateState::Failed);
    EXPECT_NE(v->LastError().find("Version.xml: Error: "), std::string::npos) << v->LastError();
    // The failure stays on the loading screen, with its reason, until the player has read it.
    Run(0.1f);
    ASSERT_TRUE(UIManager::IsOpen(UIType::UILoading));
    EXPECT_EQ(Text(UIManager::GetUI(UIType::UILoading)->GetNode(), "Text"),
              "The update did not finish. The game keeps the content it has.\nThe content server could not be reached.");
    Press(UIManager::GetUI(UIType::UILoading)->GetNode(), "BtnCancel");
    EXPECT_FALSE(UIManager::IsOpen(UIType::UILoading));
    // The fixture's own TearDown has no reset for this manager, so the test does it.
    VersionManager::ResetForTests();
}

TEST_F(Cover, ClearingTheDataAsksFirstThenForgetsThePlayerAtOnce) {
    UseBackend();
    const std::string oldId = BackendManager::BackendId;
    ASSERT_FALSE(oldId.empty());
    UserInfo::UpdateCoin(1800);
    UserInfo::UpdateTalentLevel(0);
    UserInfo::UpdateData(500, 3);
    UserInfo::ChangeSound(false);
    UserInfo::SaveLastGameData(2, 10, 300, 1, 4, {1}, false);
    // SaveLastGameData writes just the store, while memory keeps the snapshot found at start.
    // Reading the text back puts one in memory too, so clearing has something to remove in both
    // places.
    UserInfo::LastGameData = UserInfo::ParseGameData(*UserInfo::Store().GetString("LastGameData"));
    // Gives the old account a name, so the check on DisplayName below can tell whether anything of
    // it returns. Settle lets it reach the backend first.
    BackendManager::UpdateUserTitleDisplayName("Bramble", nullptr);
    Settle();

    UIStart* cover = OpenCover();
    Press(cover->GetNode(), "Book/Bottom/BtnSetting");
    auto* s = dynamic_cast<UISetting*>(UIManager::GetUI(UIType::UISettings));
    ASSERT_NE(s, nullptr);
    eng::Node& root = s->GetNode();
    EXPECT_EQ(Text(root, "ObjClearDataSure/Panel/Tip"), "Are you sure? Coins, talents and best results will be deleted.");
    // A tap only asks; Cancel keeps everything.
    Press(root, "Panel/BtnClearData");
    EXPECT_TRUE(Shown(root, "ObjClearDataSure"));
    Press(root, "ObjClearDataSure/Panel/BtnCancel");
    EXPECT_FALSE(Shown(root, "ObjClearDataSure"));
    EXPECT_EQ(UserInfo::Coin, 1800);
    EXPECT_EQ(UserInfo::Store().GetInt("Coin"), 1800);

    // The old account's profile is still being read when the player says yes.
    UserInfo::OnBackendLoggedIn(nullptr);
    Press(root, "Panel/BtnClearData");
    Press(root, "ObjClearDataSure/Panel/BtnSure");
    EXPECT_FALSE(Shown(root, "ObjClearDataSure"));
    EXPECT_TRUE(UserInfo::Store().Entries().empty());
    EXPECT_EQ(UserInfo::Coin, 0);
    EXPECT_EQ(UserInfo::GetTalentLevel(0), 0);
    EXPECT_EQ(UserInfo::MaxScore, 0);
    EXPECT_EQ(UserInfo::MaxDay, 0);
    EXPECT_FALSE(UserInfo::LastGameData);
    EXPECT_TRUE(UserInfo::IsSoundOn);
    // The open panel has to follow the cleared profile; reading the flag alone would not show
    // that.
    EXPECT_TRUE(Shown(root, "Panel/Sound/Toggle/On"));
    EXPECT_EQ(Text(root, "Panel/TextUid"), "");
    EXPECT_FALSE(Shown(cover->GetNode(), "Book/Bottom/BtnTalent/ObjNew"));
    // The label moves towards the new balance over time, so it needs frames to come down from
    // 1800.
    Run(1.f);
    EXPECT_EQ(Text(cover->GetNode(), "Book/UITopBar/Coins/TextCoin"), "0");

    // A new account: nothing of the old one comes back, now or at the next start.
    Settle();
    EXPECT_FALSE(BackendManager::BackendId.empty());
    EXPECT_NE(BackendManager::BackendId, oldId);
    EXPECT_EQ(Text(root, "Panel/TextUid"), "UID: " + BackendManager::BackendId);  // shown once it lands
    EXPECT_EQ(UserInfo::GetTalentLevel(0), 0);
    EXPECT_EQ(UserInfo::Coin, 0);
    EXPECT_EQ(UserInfo::DisplayName, "");
    UserInfo::ResetForTests();
    UserInfo::Init();
    // A second start on the same backend file. It must not log in to the old account again.
    BackendManager::SetClient(std::make_unique<BackendEmbeddedClient>(*backendDir / "backend.sqlite"));
    BackendManager::Login();
    Settle();
    EXPECT_NE(BackendManager::BackendId, oldId);
    EXPECT_EQ(UserInfo::GetTalentLevel(0), 0);
    EXPECT_EQ(UserInfo::Coin, 0);

    // From a board there is no clearing: a run is going on.
    s = Open<UISetting>(UIType::UISettings, std::any(true));
    EXPECT_FALSE(Shown(root, "Panel/BtnClearData"));
}

TEST_F(Cover, OnlyWebAddressesAreOpenable) {
    // The scheme may be in capitals and must stand at the very start. Something has to follow it,
    // and a space or line break anywhere rules the address out.
    struct Case { const char* url; bool ok; } const cases[] = {
        {"https://a.example/x?y=1", true}, {"HTTP://a.example", true}, {"http://", false},
        {"file:///etc/passwd", false}, {"javascript:alert(1)", false}, {"https://a.example/ x", false},
        {"https://a.example/\n--flag", false}, {"-https://a.example", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(eng::WebLink::IsOpenable(c.url), c.ok);
    }
}

TEST_F(Cover, TheGuideIsMarkedShownOnlyWhenThePlayerClosesIt) {
    auto* g = Open<UIGuide>(UIType::UIGuide);
    ASSERT_TRUE(g && g->IsOpen());
    EXPECT_FALSE(UserInfo::IsGuideShowed);  // opening closes every popup first, itself included
    // The button is the way that sets the flag, in memory and, as the word True, in the store.
    Press(g->GetNode(), "Panel/BtnOk");
    EXPECT_TRUE(UserInfo::IsGuideShowed);
    EXPECT_EQ(UserInfo::Store().GetString("IsGuideShowed"), "True");
}

// The Field Guide: its own pages (moves, the four animals and their skills, the hunter), then one
// page per prop, made once; every page in the language of the moment.
TEST_F(Cover, TheManualMakesItsOwnPagesAndOnePagePerPropOnce) {
    constexpr size_t kOwnPages = 6;
    // The second opening must find the pages already there: the counts stay at six plus one per
    // prop instead of doubling.
    for (int i = 0; i < 2; ++i) {
        auto* m = Open<UIManual>(UIType::UIManual);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->GridProps.size(), DataManager::GetAllPropData().size());
        ASSERT_EQ(m->GridGuide.size(), kOwnPages);
        EXPECT_EQ(m->Container.Get()->ChildCount(), kOwnPages + DataManager::GetAllPropData().size());
    }
    {
        auto* m = dynamic_cast<UIManual*>(UIManager::GetUI(UIType::UIManual));
        for (const char* key : {"Moves", "Chick", "Frog", "Rabbit", "Bear", "Hunter"}) {
            SCOPED_TRACE(key);
            eng::Node* page = m->Container.Get()->FindChild(std::string("Guide_") + key);
            ASSERT_NE(page, nullptr);
            for (const char* part : {"Name", "Scene", "Des"}) {
                // Checked apart from the comparison below, which would also hold if the label and
                // the table text were both empty.
                EXPECT_FALSE(Text(*page, part).empty()) << part;
                // The text key is Guide, the page's key and the part, as in GuideChickName. The
                // Scene label is the exception and takes Sub, as in GuideChickSub.
                EXPECT_EQ(Text(*page, part), DataManager::GetText(std::string("Guide") + key + (std::string(part) == "Scene" ? "Sub" : part)));
            }
        }
        EXPECT_EQ(Text(*m->Container.Get()->FindChild("Guide_Chick"), "Name"), "Chick: Egg Bomb");
        // A page's pictures stand beside its texts, never over them, and the page fits the list's frame.
        eng::Node* page = m->Container.Get()->FindChild("Guide_Moves");
        // Turns a centre and a size into left, lower, right and upper edge in the page's own
        // coordinates: a centre at 10 with a width of 4 gives 8 to 12.
        auto rect = [page](const char* part) {
            const eng::Node* n = page->Find(part);
            const eng::Vec3 p = n->LocalPosition();
            const eng::Vec2 s = n->Size();
            return std::array<float, 4>{p.x - s.x / 2, p.y - s.y / 2, p.x + s.x / 2, p.y + s.y / 2};
        };
        for (const char* picture : {"SceneBg", "Icon"})
            for (const char* text : {"Name", "Scene", "Des"}) {
                const auto a = rect(picture), b = rect(text);
                // Two rectangles are apart if one ends before the other begins on either axis.
                // Touching edges are allowed, so 0 to 2 beside 2 to 5 passes.
                EXPECT_TRUE(a[2] <= b[0] || b[2] <= a[0] || a[3] <= b[1] || b[3] <= a[1]) << picture << " over " << text;
            }
        // The parts are placed from the page's centre, so half its size is the limit on each side:
        // a width of 600 allows -300 to 300.
        for (const char* part : {"Plate", "SceneBg", "Icon", "Name", "Scene", "Des"}) {
            const auto r = rect(part);
            EXPECT_GE(r[0], -page->Size().x / 2) << part;
            EXPECT_LE(r[2], page->Size().x / 2) << part;
            EXPECT_GE(r[1], -page->Size().y / 2) << part;
            EXPECT_LE(r[3], page->Size().y / 2) << part;
        }
        // The container grows with its pages, so the width is held against its parent, the frame
        // around the list.
        EXPECT_LE(page->Size().x, m->Container.Get()->Parent()->Size().x);
    }
    auto* m = dynamic_cast<UIManual*>(UIManager::GetUI(UIType::UIManual));
    // Binds by reference to the table's first row, so it holds as long as the tables stay loaded.
    // The id also names the page's node.
    const auto& [id, prop] = DataManager::GetAllPropData().front();
    eng::Node* page = m->Container.Get()->FindChild("Grid_" + std::to_string(id));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(*page, "Name"), prop->cfg.EnName);
    EXPECT_EQ(page->Find("Icon")->Get<eng::Picture>()->Sprite, "prop_icon:" + prop->cfg.AssetId);
    DataManager::SetLanguage(DataManager::Language::ChineseSimplified);
    Open<UIManual>(UIType::UIManual);
    // page was found before the language changed, so this also shows that the page was kept and
    // given new texts, not made again.
    EXPECT_EQ(Text(*page, "Name"), prop->cfg.CnName);
    EXPECT_EQ(Text(*m->Container.Get()->FindChild("Guide_Chick"), "Name"), "小鸡：鸡蛋炸弹");
}

}  // namespace
