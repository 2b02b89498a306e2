#include <gtest/gtest.h>

#include <any>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../ui/UIFixture.h"
#include "engine/core/Random.h"
#include "engine/ui/Label.h"
#include "game/common/PlayerSettings.h"
#include "game/data/DataManager.h"
#include "game/effects/EffectComponents.h"
#include "game/online/AdsManager.h"
#include "game/online/OnlineComponents.h"
#include "game/online/ScriptedAdsService.h"
#include "game/run/GameController.h"
#include "game/screens/UIContinue.h"
#include "game/screens/UILevelResult.h"
#include "game/ui/UIType.h"

namespace {

using RT = UILevelResult::TurntableRewardType;
using Mode = ScriptedAdsService::Mode;

// The day result and the continue popup from their shipped templates, over a run controller
// without boards and a scripted advert service.
struct DayResult : uitest::UIWorld {
    GameController* gc = nullptr;
    ScriptedAdsService* ads = nullptr;
    std::vector<int> outcomes;  // what the board was told

    void SetUp() override {
        UIWorld::SetUp();
        RegisterEffectComponents();
        RegisterOnlineComponents();
        GameController::ResetForTests();
        DataManager::SetLanguage(DataManager::Language::English);
        gc = &world.PersistentRoot().AddChild("GameController")->Add<GameController>();
        auto s = std::make_unique<ScriptedAdsService>(Mode::Finish);
        ads = s.get();
        AdsManager::Create(world, std::move(s));
        Manager({uitest::SourceTemplate("ui", "UILevelResult"), uitest::SourceTemplate("ui", "UIContinue")});
    }
    void TearDown() override {
        GameController::ResetForTests();
        PlayerSettings::ResetForTests();
        UIWorld::TearDown();
    }
    UILevelResult* OpenDay(bool won, int level = 0, int left = 0) {
        UILevelResultData d;
        d.IsSucess = won;
        d.Level = level;
        d.LeftChance = left;
        d.Callback = [this](int n) { outcomes.push_back(n); };
        return dynamic_cast<UILevelResult*>(UIManager::OpenUI(UIType::UILevelResult, CanvasType::CanvasTop, std::any(d), -1));
    }
    void Run(float s) { world.RunFor(s, uitest::kDt); }
    static std::string Text(const eng::Handle<eng::Label>& l) { return l.Get() ? l.Get()->Text : "?"; }
    static bool Shown(const eng::Handle<eng::Node>& n) { return n.Get() && n.Get()->ActiveInHierarchy(); }
    static void Press(UILevelResult& r, const char* path) {
        eng::Node* n = r.GetNode().Find(path);
        ASSERT_NE(n, nullptr) << path;
        auto* b = n->Get<eng::Button>();
        ASSERT_NE(b, nullptr) << path;
        if (b->Interactable && b->IsActiveAndEnabled()) b->Click();
    }
    // A lost day's turntable with `spins` spins.
    UILevelResult* Turntable(int spins, bool restoredLife = false) {
        gc->CurTurnTableChance = spins;
        gc->HasRestoredLife = restoredLife;
        UILevelResult* r = OpenDay(false);
        Run(0.1f);
        r->OnShowTurntable();
        Run(0.1f);
        return r;
    }
};

TEST_F(DayResult, AWonDayCountsUpItsRewardAndHandsTheCoinsToTheRunOnce) {
    struct Case {
        DataManager::Language lang;
        int level, left;
        const char* day;
        const char* perChance;
        int reward;
    } cases[] = {
        {DataManager::Language::English, 4, 3, "Day 4", "20", 60},
        {DataManager::Language::English, 4, 0, "Day 4", "20", 20},  // won with the last move
        {DataManager::Language::English, 12, 2, "Day 12", "60", 120},
        {DataManager::Language::ChineseSimplified, 12, 2, "第12天", "60", 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day);
        DataManager::SetLanguage(c.lang);
        outcomes.clear();
        gc->CurRewardCoin = 7;
        UILevelResult* r = OpenDay(true, c.level, c.left);
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(Shown(r->ObjSucessed));
        EXPECT_FALSE(Shown(r->ObjFailed));
        EXPECT_FALSE(Shown(r->ObjTurntable));
        EXPECT_FALSE(Shown(r->ObjRestoredLife));
        EXPECT_EQ(Text(r->SucessedDay), c.day);
        EXPECT_EQ(Text(r->SucessedCoinPerChance), c.perChance);
        EXPECT_EQ(r->curLevelCoin, c.reward);
        Run(2.5f);  // the count-ups have run
        EXPECT_EQ(Text(r->SucessedLeftChance), std::to_string(c.left));
        EXPECT_EQ(Text(r->SucessedRewardCoin), std::to_string(c.reward));

        Press(*r, "ObjSucessed/BtnCollect");
        Press(*r, "ObjSucessed/BtnCollect");  // a second press pays nothing more
        EXPECT_EQ(gc->CurRewardCoin, 7 + c.reward);  // at once, into the run
        Run(0.25f);
        EXPECT_TRUE(outcomes.empty());  // the board hears of it 0.3 s after the press
        Run(0.1f);
        EXPECT_EQ(outcomes, std::vector<int>{-1});
        Run(1.f);  // the panel's animation ends by closing the popup
        EXPECT_FALSE(UIManager::IsOpen(UIType::UILevelResult));
    }
}

TEST_F(DayResult, TheDrawIsUniformOverTheEightSectorsAndTwoTurnCounts) {
    eng::Random::Seed(20261224);
    constexpr int kDraws = 80000;
    std::array<int, UILevelResult::TURNTABLE_REWARD_COUNT> sectors{};
    std::array<int, 2> turns{};
    for (int i = 0; i < kDraws; ++i) {
        ++sectors[size_t(eng::Random::Range(0, UILevelResult::TURNTABLE_REWARD_COUNT))];
        ++turns[size_t(eng::Random::Range(3, 5) - 3)];
    }
    for (int n : sectors) EXPECT_NEAR(double(n) / kDraws, 1.0 / 8, 0.03 / 8);
    for (int n : turns) EXPECT_NEAR(double(n) / kDraws, 0.5, 0.03 / 2);
    // And the spins themselves draw every sector.
    UILevelResult* r = Turntable(400);
    std::array<int, UILevelResult::TURNTABLE_REWARD_COUNT> seen{};
    for (int i = 0; i < 120; ++i) {
        r->OnTurn();
        ++seen[size_t(r->CurReward)];
        r->CurReward = RT::Empty;  // granted at once, so the next spin may start
        r->OnTurnOver();
        Run(1.f);
        ASSERT_FALSE(r->IsTurning());
    }
    for (int n : seen) EXPECT_GT(n, 0);
}

TEST_F(DayResult, TheWheelStopsClockwiseWithTheDrawnSectorUnderThePointer) {
    EXPECT_FLOAT_EQ(UILevelResult::EndAngle(RT::Heart3, 4), -1620.f);
    EXPECT_FLOAT_EQ(UILevelResult::TurnDuration(4), 2.75f);
    EXPECT_FLOAT_EQ(UILevelResult::TurnDuration(3), 2.5f);
    UILevelResult* r = Turntable(100);
    eng::Node* wheel = r->ObjAniTurn.Get();
    ASSERT_NE(wheel, nullptr);
    eng::Random::Seed(3);
    for (float startAngle : {0.f, 37.f, 359.f, -1620.f, 725.f, -90.f}) {
        SCOPED_TRACE(startAngle);
        wheel->SetLocalRotation(startAngle);
        r->OnTurn();
        const RT drawn = r->CurReward;
        float lowest = 1e9f, last = 1e9f;
        bool clockwise = true;
        float t = 0;
        while (wheel->LocalRotation() != last || t < 0.1f) {  // frames until it rests
            last = wheel->LocalRotation();
            world.Frame(uitest::kDt);
            t += uitest::kDt;
            clockwise = clockwise && wheel->LocalRotation() <= last + 1e-3f;
            lowest = std::min(lowest, wheel->LocalRotation());
            if (t > 4) break;
        }
        EXPECT_TRUE(clockwise);
        EXPECT_LE(lowest, -1080.f);  // at least three whole turns
        // The drawn sector lies `offset` degrees counter-clockwise of the top at rest.
        float under = std::fmod(wheel->LocalRotation() + UILevelResult::SectorOffset(drawn), 360.f);
        if (under < 0) under += 360.f;
        EXPECT_NEAR(std::min(under, 360.f - under), 0.f, 0.01f);
        EXPECT_GE(t, 2.5f - 2 * uitest::kDt);
        r->CurReward = RT::Empty;
        Run(3.f);  // the highlight flashes, the empty sector gives nothing
        ASSERT_FALSE(r->IsTurning());
    }
}

TEST_F(DayResult, ReduceMotionStillsTheWheelsShakeAndFlashesItsSectorOnceAndSlowly) {
    struct Case {
        bool reduce;
        bool shakes;
        int flashes;
        float flashSeconds;  // from the highlight shown to the reward
    } const cases[] = {{false, true, 3, 0.9f}, {true, false, 1, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reduce);
        PlayerSettings::SetReduceMotion(c.reduce);
        UILevelResult* r = Turntable(1);
        eng::Node* container = r->TsTurntableContainer.Get();
        eng::Node* area = r->DotAniTurntableSelectArea.Get() ? &r->DotAniTurntableSelectArea.Get()->GetNode() : nullptr;
        ASSERT_TRUE(container && area);
        const eng::Vec3 home = container->LocalPosition();
        eng::Random::Seed(1);
        r->OnTurn();
        r->CurReward = RT::Empty;
        float moved = 0, shown = -1, t = 0, last = 1;
        int flashes = 0;
        bool falling = false;
        while (r->IsTurning() && t < 6) {
            world.Frame(uitest::kDt);
            t += uitest::kDt;
            moved = std::max(moved, (container->LocalPosition() - home).Length());
            if (!area->ActiveInHierarchy()) continue;
            if (shown < 0) shown = t;
            const float o = area->Opacity();
            if (o < last - 1e-4f) falling = true;
            if (o > last + 1e-4f && falling) ++flashes, falling = false;
            last = o;
        }
        EXPECT_FALSE(r->IsTurning());
        EXPECT_EQ(moved > 1, c.shakes);
        EXPECT_EQ(flashes, c.flashes);
        EXPECT_NEAR(t - shown, c.flashSeconds, 0.05f);
        UIManager::CloseUI(r);
        Run(0.5f);
    }
}

TEST_F(DayResult, EverySectorHasItsPlaceOnTheWheelsPicture) {
    // Where the wheel's picture draws each sector, counter-clockwise of the top at rest.
    struct Case {
        RT reward;
        float offset;
    } cases[] = {
        {RT::CoinMany, 0},   {RT::CoinNormal, 45}, {RT::CoinLess, 90}, {RT::ReTurn, 135},
        {RT::Heart3, 180},   {RT::Ads, 225},       {RT::Heart2, 270},  {RT::Empty, 315},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(UILevelResult::RewardName(c.reward));
        EXPECT_FLOAT_EQ(UILevelResult::SectorOffset(c.reward), c.offset);
        EXPECT_FLOAT_EQ(UILevelResult::EndAngle(c.reward, 3), -(1080.f + c.offset));
    }
}

TEST_F(DayResult, TheSpinIsDrawnFromTheGamesSeededRandom) {
    // The game's stream from seed 11: the sector, then the whole turns, then whatever comes next.
    eng::Random::Seed(11);
    const RT sector = RT(eng::Random::Range(0, UILevelResult::TURNTABLE_REWARD_COUNT));
    const int turns = eng::Random::Range(3, 5);
    const int after = eng::Random::Range(0, 1000000);

    UILevelResult* r = Turntable(3);
    eng::Node* wheel = r->ObjAniTurn.Get();
    ASSERT_NE(wheel, nullptr);
    wheel->SetLocalRotation(0);
    eng::Random::Seed(11);
    r->OnTurn();
    EXPECT_EQ(r->CurReward, sector);
    EXPECT_EQ(eng::Random::Range(0, 1000000), after);  // the spin took two draws, no more, no fewer
    Run(UILevelResult::TurnDuration(turns) - 0.05f);
    EXPECT_GT(wheel->LocalRotation(), UILevelResult::EndAngle(sector, turns));
    Run(0.1f);
    EXPECT_FLOAT_EQ(wheel->LocalRotation(), UILevelResult::EndAngle(sector, turns));
}

TEST_F(DayResult, ClosingCutsTheSoundsOfTheDayResult) {
    for (bool won : {true, false}) {
        SCOPED_TRACE(won);
        UILevelResult* r = OpenDay(won, 3, 1);
        ASSERT_NE(r, nullptr);
        UIManager::CloseUI(r);
        // Nothing of the effect channel plays on: neither the win or fail sound nor the click.
        std::string playing;
        for (const auto& c : device.calls)
            if (c.what == "play" && device.IsPlaying(c.voice) && c.clip != "Popup") playing += c.clip + " ";
        EXPECT_EQ(playing, "");
        device.calls.clear();
    }
}

TEST_F(DayResult, EveryRewardOfTheWheel) {
    struct Case {
        RT reward;
        int coins;         // added to the run
        int spinsAfter;    // starting from 2 spins
        int outcome;       // callback number, 99: none
        bool buttonUsable;
        const char* said;  // the line under the wheel once the prize is given
    } cases[] = {
        {RT::CoinLess, 250, 1, 99, true, "+250 coins"},   {RT::CoinNormal, 500, 1, 99, true, "+500 coins"},
        {RT::CoinMany, 1000, 1, 99, true, "+1000 coins"}, {RT::Empty, 0, 1, 99, true, "Nothing this time"},
        {RT::Heart2, 0, 1, 2, false, "+2 moves"},         {RT::Heart3, 0, 1, 3, false, "+3 moves"},
        {RT::ReTurn, 0, 2, 99, true, "One more spin!"},   {RT::Ads, 0, 1, 99, true, "A short advert first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(UILevelResult::RewardName(c.reward));
        outcomes.clear();
        gc->CurRewardCoin = 0;
        UIManager::DestroyUI(UIType::UILevelResult);
        UILevelResult* r = Turntable(2);
        ASSERT_TRUE(Shown(r->ObjTurntable));
        EXPECT_EQ(Text(r->TextTurntableChance), "2");
        EXPECT_EQ(Text(r->TextTurntableReward), "A heart on the wheel gives moves");
        Press(*r, "ObjTurntable/BtnTurn");
        r->CurReward = c.reward;  // the sector the wheel is made to have drawn
        EXPECT_EQ(gc->CurTurnTableChance, 1);
        EXPECT_FALSE(r->BtnTurn.Get()->Interactable);  // from the start of the spin
        Press(*r, "ObjTurntable/BtnTurn");             // so a second press does nothing
        EXPECT_EQ(gc->CurTurnTableChance, 1);
        Run(6.f);
        EXPECT_EQ(gc->CurRewardCoin, c.coins);
        EXPECT_EQ(gc->CurTurnTableChance, c.spinsAfter);
        EXPECT_EQ(Text(r->TextTurntableChance), std::to_string(c.spinsAfter));
        EXPECT_EQ(outcomes, c.outcome == 99 ? std::vector<int>{} : std::vector<int>{c.outcome});
        EXPECT_EQ(r->BtnTurn.Get()->Interactable, c.buttonUsable);
        EXPECT_EQ(Text(r->TextTurntableReward), c.said);
        EXPECT_EQ(ads->Shown(), c.reward == RT::Ads ? 1 : 0);
        // A fresh service for the next case, so its count starts again.
        AdsManager::Instance->SetService(std::make_unique<ScriptedAdsService>(Mode::Finish));
        ads = dynamic_cast<ScriptedAdsService*>(AdsManager::Instance->Service());
    }
}

// In Chinese the wheel says what its hearts give, and what a heart gave.
TEST_F(DayResult, TheWheelSaysInChineseThatHeartsGiveMoves) {
    DataManager::SetLanguage(DataManager::Language::ChineseSimplified);
    UILevelResult* r = Turntable(2);
    EXPECT_EQ(Text(r->TextTurntableReward), "转盘上的爱心可以换成步数");
    r->OnTurn();
    r->CurReward = RT::Heart2;
    Run(6.f);
    EXPECT_EQ(outcomes, std::vector<int>{2});
    EXPECT_EQ(Text(r->TextTurntableReward), "+2步");
    DataManager::SetLanguage(DataManager::Language::English);
}

// The lost day's panel names what its button leads to: the wheel, the video offer once the spins
// are gone, or the end of the run once the video was used too.
TEST_F(DayResult, TheLastOutOfMovesSaysWhatComesNext) {
    struct Case {
        int spins;
        bool lifeUsed;
        bool english;
        const char* tip;
        const char* button;
    } const cases[] = {
        {2, false, true, "The hunter is closing in! Spin the lucky wheel for help.", "Spin"},
        {0, false, true, "The hunter is closing in! No spins are left, but a video can still give you 5 more moves.", "Next"},
        {0, true, true, "The hunter has caught up. No spins or videos are left: the run ends here.", "Next"},
        {2, true, false, "猎人追上来了！转动幸运转盘寻求帮助。", "转一转"},
        {0, false, false, "猎人追上来了！转盘次数用完了，但看一段视频还能再得5步。", "继续"},
        {0, true, false, "猎人追上来了！转盘和视频都用完了，这次逃跑到此结束。", "继续"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tip);
        DataManager::SetLanguage(c.english ? DataManager::Language::English : DataManager::Language::ChineseSimplified);
        UIManager::DestroyUI(UIType::UILevelResult);
        gc->CurTurnTableChance = c.spins;
        gc->HasRestoredLife = c.lifeUsed;
        UILevelResult* r = OpenDay(false);
        Run(0.1f);
        ASSERT_TRUE(Shown(r->ObjFailed));
        EXPECT_EQ(Text(r->TextFailedTip), c.tip);
        EXPECT_EQ(Text(r->TextFailedButton), c.button);
    }
    DataManager::SetLanguage(DataManager::Language::English);
}

TEST_F(DayResult, AnAdvertPrizeThatCannotPlayStillLetsTheWheelGoOn) {
    for (Mode m : {Mode::None, Mode::Fail, Mode::Skip}) {
        SCOPED_TRACE(int(m));
        ads->SetMode(m);
        UIManager::DestroyUI(UIType::UILevelResult);
        UILevelResult* r = Turntable(2);
        r->OnTurn();
        r->CurReward = RT::Ads;
        Run(6.f);
        EXPECT_FALSE(r->IsTurning());
        EXPECT_TRUE(r->BtnTurn.Get()->Interactable);
    }
}

TEST_F(DayResult, SpinsRunningOutLeadToTheOfferOncePerRun) {
    // The last spin empty: the offer follows while the life was not restored yet.
    UILevelResult* r = Turntable(1);
    r->OnTurn();
    r->CurReward = RT::Empty;
    Run(6.f);
    EXPECT_TRUE(Shown(r->ObjRestoredLife));
    EXPECT_TRUE(outcomes.empty());

    // ReTurn on the last spin: 1 -> 0 at the spin, back to 1 at the reward, the button usable.
    UIManager::DestroyUI(UIType::UILevelResult);
    r = Turntable(1);
    r->OnTurn();
    EXPECT_EQ(gc->CurTurnTableChance, 0);
    r->CurReward = RT::ReTurn;
    Run(6.f);
    EXPECT_EQ(gc->CurTurnTableChance, 1);
    EXPECT_TRUE(r->BtnTurn.Get()->Interactable);
    EXPECT_FALSE(Shown(r->ObjRestoredLife));

    // No spins left at all: the offer without the wheel; after the life was used, the end (0) at once.
    for (bool used : {false, true}) {
        SCOPED_TRACE(used);
        outcomes.clear();
        UIManager::DestroyUI(UIType::UILevelResult);
        r = Turntable(0, used);
        EXPECT_FALSE(Shown(r->ObjTurntable));
        EXPECT_FALSE(Shown(r->ObjFailed));
        EXPECT_EQ(Shown(r->ObjRestoredLife), !used);
        Run(0.35f);
        EXPECT_EQ(outcomes, used ? std::vector<int>{0} : std::vector<int>{});
    }
}

TEST_F(DayResult, TheRestoredLifeNeedsARewardedAdvertWatchedToTheEnd) {
    struct Case {
        Mode advert;
        bool restored;
    } cases[] = {{Mode::Skip, false}, {Mode::Fail, false}, {Mode::None, false}, {Mode::Finish, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.advert));
        outcomes.clear();
        ads->SetMode(c.advert);
        UIManager::DestroyUI(UIType::UILevelResult);
        UILevelResult* r = Turntable(0);
        ASSERT_TRUE(Shown(r->ObjRestoredLife));
        Press(*r, "ObjRestoredLife/BtnRestoreLifeOk");
        Run(0.5f);
        EXPECT_EQ(gc->HasRestoredLife, c.restored);
        EXPECT_EQ(outcomes, c.restored ? std::vector<int>{5} : std::vector<int>{});
        if (!c.restored) {
            EXPECT_TRUE(Shown(r->ObjRestoredLife));  // the offer stays; refusing still works
        }
    }
    UIManager::DestroyUI(UIType::UILevelResult);
    gc->HasRestoredLife = false;
    outcomes.clear();
    UILevelResult* r = Turntable(0);
    Press(*r, "ObjRestoredLife/BtnRestoreLifeRefuse");
    Run(0.35f);
    EXPECT_EQ(outcomes, std::vector<int>{0});
    EXPECT_FALSE(gc->HasRestoredLife);
}

TEST_F(DayResult, TheContinuePopupRunsTheStepItWasGiven) {
    int cont = 0, fresh = 0;
    UIContinue::OpenParams p{[&] { ++cont; }, [&] { ++fresh; }};
    auto* ui = dynamic_cast<UIContinue*>(UIManager::OpenUI(UIType::UIContinue, CanvasType::CanvasTop, std::any(p), -1));
    ASSERT_NE(ui, nullptr);
    EXPECT_TRUE(UIManager::HasPopupUIOpen());
    ui->GetNode().Find("Panel/BtnContinue")->Get<eng::Button>()->Click();
    ui->GetNode().Find("Panel/BtnNewGame")->Get<eng::Button>()->Click();
    EXPECT_EQ(cont, 1);
    EXPECT_EQ(fresh, 1);
    // Opened without its steps, the buttons do nothing.
    UIManager::OpenUI(UIType::UIContinue, CanvasType::CanvasTop, std::any(), -1);
    ui->OnContinue();
    ui->onNewGame();
    EXPECT_EQ(cont + fresh, 2);
    // The day result opening closes it: one popup at a time.
    OpenDay(true, 1, 1);
    EXPECT_FALSE(ui->IsOpen());
}

}  // namespace
