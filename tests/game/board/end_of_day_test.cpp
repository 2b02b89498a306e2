// The end of a day: the shown target, the decision, the won-day and lost-day sequences, and the
// run carried across days.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlayFixture.h"
#include "game/board/GameHint.h"
#include "engine/ui/Label.h"
#include "engine/ui/Picture.h"
#include "game/common/EventManager.h"
#include "game/effects/GameFxManager.h"
#include "game/effects/ParticleMoveToTarget.h"

namespace boardtest {
namespace {

struct EndOfDay : BoardWorld {
    // A shown day 1 (20 chances, target 30, completion score 200) open to moves, with the result
    // overlay and the capture effect the template gives it.
    Game* Play(int day = 1) {
        Game* g = Show(day);
        if (!g) return nullptr;
        Decorate(*g);
        world.RunFrames(int(kDayTitleLength / kDt) + 2, kDt);
        return g;
    }
    static void Decorate(Game& g) {
        eng::World::ConstructionScope scope(g.GetNode().GetWorld());
        eng::Node* mask = g.GetNode().AddChild("ObjResultMask");
        mask->SetActive(false);
        mask->Add<eng::Animator>();
        g.ObjResultMask = mask->Self();
        eng::Node* units = g.GetNode().AddChild("ObjUnitsMask");
        g.ObjUnitsMask = units->Self();
        eng::Node* fx = g.GetNode().AddChild("FxCapture");
        fx->SetActive(false);
        g.FxCapture = fx->Self();
    }
    static bool PageFlipAsked(Game& g) { return g.GetNode().Get<eng::Animator>()->GetBool("PageFlip"); }
    void Wait(float seconds) { world.RunFrames(int(seconds / kDt + 0.5f), kDt); }
};

TEST_F(EndOfDay, TheDayIsDecidedAtRestByTargetFirstThenChances) {
    struct Case {
        const char* name;
        int targetNum, chance;
        bool returns;
        Game::GameStatus status;
        Game::GameResult result;
    } cases[] = {
        {"target reached with chances left", 30, 5, true, Game::GameStatus::Over, Game::GameResult::Win},
        {"target reached with the last chance", 31, 0, true, Game::GameStatus::Over, Game::GameResult::Win},
        {"target open, chances left", 29, 1, false, Game::GameStatus::Gaming, Game::GameResult::None},
        {"target open, no chance left", 29, 0, false, Game::GameStatus::Over, Game::GameResult::Fail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gc->ClearGame();
        Game* g = Play();
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(g->CurGameStatus, Game::GameStatus::Gaming);
        g->CurTargetNum = c.targetNum;
        g->CurChance = c.chance;
        eng::LogCapture cap;
        EXPECT_EQ(g->CheckGameComplete(), c.returns);
        EXPECT_EQ(g->CurGameStatus, c.status);
        EXPECT_EQ(g->CurGameResult, c.result);
        const bool decided = c.status == Game::GameStatus::Over;
        EXPECT_EQ(g->ObjResultMask->ActiveSelf(), decided);
        EXPECT_EQ(g->ObjResultMask->Get<eng::Animator>()->GetBool("IsOver"), decided);
        EXPECT_EQ(g->ObjUnitsMask->ActiveSelf(), !decided);
        // No screen manager shows the day result yet: the board logs the manager's error and
        // keeps what it asked for.
        const UILevelResultData* r = g->RefusedDayResult();
        ASSERT_EQ(r != nullptr, decided);
        EXPECT_EQ(cap.Contains("UIManager OpenUI error:UILevelResult"), decided);
        if (!r) continue;
        EXPECT_TRUE(cap.Contains(std::string("DoGameComplete:") + (c.returns ? "Win" : "Fail")));
        EXPECT_EQ(r->IsSucess, c.returns);
        EXPECT_TRUE(r->Callback);
        if (c.returns) {
            EXPECT_EQ(r->LeftChance, c.chance);
            EXPECT_EQ(r->Level, 1);
            EXPECT_EQ(g->CurTargetUINum, 0);  // the shown target reaches 0 on a win
            EXPECT_EQ(g->TextTarget->Text, "0");
        }
    }
}

TEST_F(EndOfDay, ADecidedDayIsDecidedOnceUntilHeartsLetItGoOn) {
    Game* g = Play();
    ASSERT_NE(g, nullptr);
    // A charged skill with a merged piece on the board: pressable while the day runs.
    g->GridUnits[3][3]->AddNum(1);
    GameController::SkillManager->GetInfo(UnitType::Frog).CurCount = 1000;
    g->RefreshSkillUI();
    UIGameSkillBtn* frog = g->SkillUIs[1].Get();
    ASSERT_TRUE(frog->Interactable());
    g->CurTargetNum = 10;
    g->CurChance = 0;
    eng::LogCapture cap;
    EXPECT_FALSE(g->CheckGameComplete());
    EXPECT_FALSE(frog->Interactable());
    ASSERT_NE(g->RefusedDayResult(), nullptr);
    auto callback = g->RefusedDayResult()->Callback;

    // Later checks at rest, a later flight's end: nothing changes, no second result.
    cap.Clear();
    g->CurTargetNum = 30;  // even a target reached afterwards does not turn the loss into a win
    EXPECT_FALSE(g->CheckGameComplete());
    EventManager::SendEvent(EventName::ParticleMoveToTargetOver);
    EXPECT_EQ(g->CurGameResult, Game::GameResult::Fail);
    EXPECT_FALSE(cap.Contains("DoGameComplete"));
    EXPECT_FALSE(cap.Contains("UIManager OpenUI error"));

    // Three hearts: the same pieces, three more chances, the banner, and the day can be decided again.
    g->CurTargetNum = 10;
    Unit* piece = g->GridUnits[3][3].Get();
    g->TakePlayedTips();
    callback(3);
    EXPECT_EQ(g->CurGameStatus, Game::GameStatus::Gaming);
    EXPECT_EQ(g->CurGameResult, Game::GameResult::None);
    EXPECT_EQ(g->CurChance, 3);
    EXPECT_EQ(g->TextChance->Text, "3");
    EXPECT_FALSE(g->ObjResultMask->ActiveSelf());
    EXPECT_FALSE(g->ObjResultMask->Get<eng::Animator>()->GetBool("IsOver"));
    EXPECT_EQ(g->GridUnits[3][3].Get(), piece);
    EXPECT_EQ(g->TakePlayedTips(), std::vector<Game::GameTip>{Game::GameTip::GameContinue});
    EXPECT_EQ(g->RefusedDayResult(), nullptr);
    EXPECT_TRUE(frog->Interactable());  // the day goes on: the skill presses again
    g->CurChance = 0;
    cap.Clear();
    EXPECT_FALSE(g->CheckGameComplete());
    EXPECT_TRUE(cap.Contains("DoGameComplete:Fail"));
    EXPECT_NE(g->RefusedDayResult(), nullptr);
}

TEST_F(EndOfDay, AWonDayIsDecidedOnceAndItsResultOpensOnce) {
    Game* g = Play();
    ASSERT_NE(g, nullptr);
    g->CurTargetNum = 30;
    eng::LogCapture cap;
    EXPECT_TRUE(g->CheckGameComplete());
    g->RefusedDayResult()->Callback(-1);
    cap.Clear();
    // The coins of the collected reward fly and land: the won day does not open its result again.
    EXPECT_TRUE(g->CheckGameComplete());
    EventManager::SendEvent(EventName::ParticleMoveToTargetOver);
    EXPECT_FALSE(cap.Contains("DoGameComplete"));
    EXPECT_EQ(g->RefusedDayResult(), nullptr);
}

TEST_F(EndOfDay, ADayDecidedWhileParticlesFlyOpensItsResultWhenTheLastFlightEnds) {
    Game* g = Play();
    ASSERT_NE(g, nullptr);
    eng::Node* fx = nullptr;
    {
        eng::World::ConstructionScope scope(world);
        fx = g->GetNode().AddChild("FxParent");
        g->FxParent = fx->Self();
        g->GameFxManager = std::make_shared<GameFxManager>(fx);
        for (float flightTime : {0.4f, 0.8f}) {
            auto& flight = fx->AddChild("Flight")->Add<ParticleMoveToTarget>();
            flight.delayControl = flightTime;  // no particles: each flight ends when steering would begin
            flight.Init(&g->TextTarget->GetNode(), 3, false, eng::Color::White());
        }
    }
    world.Frame(kDt);
    ASSERT_FALSE(g->GameFxManager->IsAllOver());
    g->CurTargetNum = 30;
    eng::LogCapture cap;
    EXPECT_TRUE(g->CheckGameComplete());
    EXPECT_EQ(g->RefusedDayResult(), nullptr);
    Wait(0.6f);  // the first flight has ended: one is still flying
    EXPECT_EQ(g->RefusedDayResult(), nullptr);
    EXPECT_FALSE(cap.Contains("DoGameComplete"));
    Wait(0.4f);
    EXPECT_TRUE(g->GameFxManager->IsAllOver());
    ASSERT_NE(g->RefusedDayResult(), nullptr);
    EXPECT_TRUE(g->RefusedDayResult()->IsSucess);
    EXPECT_TRUE(cap.Contains("DoGameComplete:Win"));
}

TEST_F(EndOfDay, TheShownTargetFollowsTheParticlesButNeverPassesTheLogic) {
    Game* g = Play();
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->CurTargetUINum, 30);
    g->CurTargetNum = 3;  // one group of three cleared: three particles on their way
    eng::LogCapture cap;
    for (int i = 0; i < 3; ++i) g->OnContactEnterEvent("TargetReduce");
    EXPECT_EQ(g->CurTargetUINum, 27);
    EXPECT_EQ(g->TextTarget->Text, "27");
    EXPECT_TRUE(cap.Errors().empty());
    // A fourth particle: more arrived than the logic counted; the count stays at what is left.
    g->OnContactEnterEvent("TargetReduce");
    EXPECT_EQ(g->CurTargetUINum, 27);
    EXPECT_TRUE(cap.Contains("OnContactEnterEvent: CurTargetUINum - 1 < left"));
    // Past the target nothing is left: each particle lowers the count by one, with no error.
    g->CurTargetNum = 40;
    cap.Clear();
    g->OnContactEnterEvent("TargetReduce");
    EXPECT_EQ(g->CurTargetUINum, 26);
    EXPECT_TRUE(cap.Errors().empty());
    g->OnContactEnterEvent("CoinCollect");
    g->OnContactEnterEvent("Default");
    EXPECT_EQ(g->CurTargetUINum, 26);
}

TEST_F(EndOfDay, TheProgressBarShowsTheLogicsShareOfTheTarget) {
    Game* g = Play();
    ASSERT_NE(g, nullptr);
    struct Case {
        int num;
        float fill;
    } cases[] = {{15, 0.5f}, {45, 1.f}, {-3, 0.f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.num);
        g->CurTargetNum = c.num;
        g->RefreshTargetProgress();
        Wait(0.4f);
        EXPECT_NEAR(g->Progress->FillAmount, c.fill, 1e-4);
    }
}

TEST_F(EndOfDay, CollectingAWonDayCarriesTheRunIntoTheNextDay) {
    gc->CurRewardCoin = 40;
    Game* g = Play();
    ASSERT_NE(g, nullptr);
    const std::vector<int> passedDay1 = gc->passedLevels;
    ASSERT_EQ(passedDay1.size(), 1u);
    g->CurTargetNum = 30;
    g->CurChance = 4;
    g->CurScore = gc->CurScore = 500;
    ASSERT_TRUE(g->CheckGameComplete());
    // What the popup does on collect: the day's coins, then the board's callback.
    gc->AddRewardCoin(GameController::CalculateCurRewardCoin(1, 4));
    EXPECT_EQ(gc->CurRewardCoin, 60);
    EXPECT_EQ(g->TextCoin->Text, "60");
    g->RefusedDayResult()->Callback(-1);

    EXPECT_EQ(gc->curLeftChance, 4);
    EXPECT_EQ(gc->CurScore, 700);  // the completion score is added when the player collects
    EXPECT_EQ(g->CurScore, 700);   // to the board's own score as well, which shows it
    EXPECT_EQ(g->TextScore->Text, "700");
    Game* next = gc->PreparedGame();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->CurLevel, 2);
    EXPECT_EQ(next->CurChance, 18 + 4);  // day 2's own chances plus the four left over
    EXPECT_EQ(next->CurScore, 700);
    EXPECT_EQ(next->TextCoin->Text, "60");
    // The old board is drawn above the new one until its page has turned.
    EXPECT_GT(g->GetNode().SiblingIndex(), next->GetNode().SiblingIndex());
    ASSERT_EQ(gc->passedLevels.size(), 2u);
    EXPECT_EQ(gc->passedLevels[0], passedDay1[0]);
    ASSERT_FALSE(store.saved.empty());
    EXPECT_EQ(store.saved.back(), (GameData{2, 60, 700, gc->CurTurnTableChance, 4, gc->passedLevels, false}));

    EXPECT_TRUE(g->ObjResultMask->ActiveSelf());
    Wait(0.2f);
    EXPECT_FALSE(g->ObjResultMask->ActiveSelf());  // 0.15 s later the animals leave

    // The animals have left: the page turns; at its end the prepared day starts.
    g->OnAniEvent("GameChacatersLeave");
    EXPECT_TRUE(PageFlipAsked(*g));
    eng::Handle<Game> old(g);
    g->OnAniPageFlipOver();
    EXPECT_EQ(gc->CurLevel, 2);
    EXPECT_EQ(gc->CurrentGame(), next);
    EXPECT_EQ(gc->PreparedGame(), nullptr);
    world.Frame(kDt);
    EXPECT_FALSE(old.Get());
    Wait(kDayTitleLength + 0.1f);
    EXPECT_EQ(next->CurGameStatus, Game::GameStatus::Gaming);
    EXPECT_EQ(next->TextChance->Text, "22");
    EXPECT_EQ(gc->passedLevels.size(), 2u);
}

TEST_F(EndOfDay, APageTurnsToTheNextDayOnceAndNotAfterTheRunEnded) {
    struct Case {
        const char* name;
        bool leave;  // the player leaves through the settings while the page turns
    } cases[] = {{"turned twice", false}, {"left while turning", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gc->ClearGame();
        Game* g = Play();
        ASSERT_NE(g, nullptr);
        g->CurTargetNum = 30;
        ASSERT_TRUE(g->CheckGameComplete());
        g->RefusedDayResult()->Callback(-1);
        if (c.leave) gc->ExitCurGame();
        g->OnAniPageFlipOver();
        g->OnAniPageFlipOver();
        EXPECT_EQ(gc->CurLevel, c.leave ? 1 : 2);
        EXPECT_EQ(gc->CurrentGame() == g, c.leave);
    }
}

TEST_F(EndOfDay, PreparedBoardStaysBeneathTheDayBeingPlayed) {
    Game* g = Show(1);
    ASSERT_NE(g, nullptr);
    gc->ReadyNewGamePanel(true);
    Game* next = gc->PreparedGame();
    ASSERT_NE(next, nullptr);
    ASSERT_EQ(next->GetNode().Parent(), g->GetNode().Parent());
    EXPECT_LT(next->GetNode().SiblingIndex(), g->GetNode().SiblingIndex());
}

TEST_F(EndOfDay, ALostRunBanksItsCoinsAndPlaysTheCapture) {
    gc->CurRewardCoin = 35;
    store.coin = 100;
    Game* g = Play();
    ASSERT_NE(g, nullptr);
    gc->CurScore = 420;
    g->CurTargetNum = 5;
    g->CurChance = 0;
    ASSERT_FALSE(g->CheckGameComplete());
    eng::LogCapture cap;
    const int cleared = store.cleared;
    g->RefusedDayResult()->Callback(0);  // no more help

    EXPECT_TRUE(cap.Contains("GameOver"));
    EXPECT_EQ(store.cleared, cleared + 1);  // a restart does not continue a run whose coins are banked
    EXPECT_EQ(store.coin, 135);
    EXPECT_EQ(store.records, (std::vector<std::pair<int, int>>{{420, 1}}));
    EXPECT_TRUE(cap.Contains("UIManager OpenUI error:UIResult"));
    EXPECT_TRUE(gc->passedLevels.empty());
    EXPECT_EQ(g->TextCoin->Text, "35");
    EXPECT_EQ(g->CurGameStatus, Game::GameStatus::Over);
    EXPECT_EQ(gc->CurrentGame(), g);  // kept for the capture story

    // 0.65 s later the hunter runs; 0.2 s after that the capture effect shows.
    Wait(0.8f);
    EXPECT_FALSE(g->FxCapture->ActiveSelf());
    Wait(0.1f);
    EXPECT_TRUE(g->FxCapture->ActiveSelf());
    g->OnAniEvent("FxExplode");
    Wait(2.4f);
    EXPECT_FALSE(PageFlipAsked(*g));
    Wait(0.2f);
    EXPECT_TRUE(PageFlipAsked(*g));
    g->OnAniEvent("FxExplodeOver");
    EXPECT_FALSE(g->FxCapture->ActiveSelf());
    g->OnAniPageFlipOver();
    EXPECT_EQ(gc->CurrentGame(), g);  // a lost day does not start another
    EXPECT_EQ(gc->CurLevel, 1);

    gc->ClearGame();
    EXPECT_EQ(gc->CurrentGame(), nullptr);
    EXPECT_EQ(gc->CurRewardCoin, 0);
}

TEST_F(EndOfDay, AQuitDecidedDayContinuesWhereItWasLeft) {
    // Quitting on a decided day and continuing neither refunds its chances nor its spent spins:
    // each decision, spin and heart saves where the day stands.
    struct Case {
        const char* name;
        int targetNum, chance, spinsSpent, hearts;
        Game::GameResult result;  // of the continued day, decided again at rest
    } cases[] = {
        {"lost, one spin spent", 10, 0, 1, 0, Game::GameResult::Fail},
        {"lost, then two hearts", 10, 0, 1, 2, Game::GameResult::None},
        {"won, not collected", 31, 3, 0, 0, Game::GameResult::Win},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gc->ClearGame();
        store.spinTalentLevel = 2;
        gc->InitNewGame();
        Game* g = Play();
        ASSERT_NE(g, nullptr);
        gc->CurScore = g->CurScore = 250;
        g->CurTargetNum = c.targetNum;
        g->CurChance = c.chance;
        g->CheckGameComplete();
        for (int s = 0; s < c.spinsSpent; ++s) {
            gc->CurTurnTableChance -= 1;  // what the turntable does for a spin
            gc->SaveDayProgress();
        }
        if (c.hearts > 0) g->RefusedDayResult()->Callback(c.hearts);
        ASSERT_FALSE(store.saved.empty());
        const GameData gd = store.saved.back();
        ASSERT_TRUE(gd.Day);
        EXPECT_EQ(gd.Day->Chance, c.chance + c.hearts);
        EXPECT_EQ(gd.Day->TargetNum, c.targetNum);
        EXPECT_EQ(gd.TurntableTimes, 3 - c.spinsSpent);
        EXPECT_EQ(gd.Score, 250);

        // The game is quit and started again: the run continues from its snapshot.
        gc->ClearGame();
        gc->CurTurnTableChance = 0;
        gc->InitNewGame(gd);
        gc->ReadyNewGamePanel(false);
        gc->StartNewGamePanel();
        Game* again = gc->CurrentGame();
        ASSERT_NE(again, nullptr);
        Decorate(*again);
        store.guideShowed = false;  // the guide, opening, would close the day's result
        eng::LogCapture cap;
        Wait(kDayTitleLength + 0.1f);
        store.guideShowed = true;
        EXPECT_EQ(cap.Contains("UIManager OpenUI error:UIGuide"), c.result == Game::GameResult::None);
        EXPECT_EQ(again->CurChance, c.chance + c.hearts);
        EXPECT_EQ(again->CurTargetNum, c.targetNum);
        EXPECT_EQ(again->CurTargetUINum, std::max(30 - c.targetNum, 0));
        EXPECT_EQ(gc->CurTurnTableChance, 3 - c.spinsSpent);
        EXPECT_EQ(again->CurGameResult, c.result);
        EXPECT_EQ(again->RefusedDayResult() != nullptr, c.result != Game::GameResult::None);
        // Its snapshot keeps where the day stands, should the game be quit once more.
        EXPECT_EQ(store.saved.back().Day, gd.Day);
    }
}

TEST_F(EndOfDay, LeavingThroughTheSettingsEndsTheRunWithoutTheCoinRollUp) {
    gc->CurRewardCoin = 35;
    Game* g = Play();
    ASSERT_NE(g, nullptr);
    gc->ExitCurGame();
    EXPECT_EQ(store.coin, 35);
    EXPECT_EQ(store.records.size(), 1u);
    EXPECT_EQ(g->TextCoin->Text, "35");  // shown by Ready; no roll-up to a new value
    // Leaving again banks nothing more.
    gc->ExitCurGame();
    EXPECT_EQ(store.coin, 35);
    EXPECT_EQ(store.records.size(), 1u);
}

TEST_F(EndOfDay, ADecidedDayIsAnsweredOnce) {
    Game* g = Play();
    ASSERT_NE(g, nullptr);
    g->CurTargetNum = 30;
    g->CurChance = 2;
    ASSERT_TRUE(g->CheckGameComplete());
    auto collect = g->RefusedDayResult()->Callback;
    collect(-1);
    collect(-1);  // a second press of a stale popup
    EXPECT_EQ(gc->CurScore, 200);
    EXPECT_EQ(gc->curLeftChance, 2);
    // A turntable answer for a day that was won does nothing either.
    g->OnFailedCallback(3);
    EXPECT_EQ(g->CurGameStatus, Game::GameStatus::Over);
    EXPECT_EQ(g->CurChance, 2);
}

TEST_F(EndOfDay, RewardCoinsCountAtOnceAndShowAfterTheFlight) {
    Game* g = Play();
    ASSERT_NE(g, nullptr);
    gc->AddRewardCoin(250, {0, 0, 0}, 0.45f);
    EXPECT_EQ(gc->CurRewardCoin, 250);
    EXPECT_EQ(g->TextCoin->Text, "0");
    Wait(0.5f);
    EXPECT_EQ(g->TextCoin->Text, "250");
}

TEST_F(EndOfDay, TheGuideOpensAFrameAfterTheDayStartsUntilItWasClosedOnce) {
    for (bool showed : {false, true}) {
        SCOPED_TRACE(showed);
        gc->ClearGame();
        store.guideShowed = showed;
        eng::LogCapture cap;
        Game* g = Play();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(cap.Contains("UIManager OpenUI error:UIGuide"), !showed);
    }
}

TEST_F(EndOfDay, AnimationEventsArriveByNameOrNumber) {
    Game* g = Show(1);
    ASSERT_NE(g, nullptr);
    Decorate(*g);
    eng::LogCapture cap;
    g->OnAniEvent("4");
    EXPECT_EQ(g->CurGameStatus, Game::GameStatus::Gaming);
    EXPECT_TRUE(cap.Contains("OnAniEvent:GameStart"));
    int steps = 0;
    g->CurSkillAction = [&] { ++steps; };
    for (const char* e : {"FxEggBomb", "6", "FxFrogTongue", "GameComplete", "UIStartAnimalsRunning"}) g->OnAniEvent(e);
    EXPECT_EQ(steps, 3);
    bool heard = false;
    struct Listener {
        bool* heard;
        void On(void*) { *heard = true; }
    } l{&heard};
    EventManager::AddEventListener(EventName::LastPageFlipHalf, CommonEvent::Of(&l, &Listener::On));
    g->OnAniEvent("LastPageFilpHalf");
    EXPECT_TRUE(heard);
    EventManager::RemoveEventListener(EventName::LastPageFlipHalf, CommonEvent::Of(&l, &Listener::On));
}


// Leaving through the settings ends the day on a board that is still open to moves: a swipe, a
// skill or the hint during the capture story would change a run already recorded.
using LeftDay = PlayWorld;

TEST_F(LeftDay, LeavingEndsTheDayNoMoveSkillOrHintAfterIt) {
    // (0, 2) and (1, 2) exchanged make a line of chicks; (3, 3) is merged, the chick's skill charged.
    SetBoard({"C C F R B F R", "F R C B R C B", "R B R C F R C", "C F C R2 B F R",
              "B R B F C B F", "F C F B R C B", "R B R C F R C"});
    GameController::SkillManager->GetInfo(UnitType::Chick).CurCount = 1000;
    g->RefreshSkillUI();
    ASSERT_TRUE(g->SkillUIs[0].Get()->Interactable());
    g->OnSkill(0);  // skill-target mode on when the player leaves
    gc->CurScore = g->CurScore = 500;
    const int chances = g->CurChance;
    gc->ExitCurGame();
    ASSERT_EQ(store.records, (std::vector<std::pair<int, int>>{{500, 1}}));
    EXPECT_EQ(g->CurGameStatus, Game::GameStatus::Over);
    EXPECT_FALSE(g->IsSkillTargetMode());
    EXPECT_FALSE(g->SkillUIs[0].Get()->Interactable());

    Unit* a = At(0, 2);
    Swipe(0, 2, Direction::Type::Down);
    Tap(3, 3);
    g->OnSkill(0);
    Tap(3, 3);
    Settle(2);
    EXPECT_EQ(At(0, 2), a);
    EXPECT_EQ(g->CurChance, chances);
    EXPECT_EQ(At(3, 3)->CurNum, 2);
    EXPECT_FALSE(g->IsSkillTargetMode());
    // Reaching the target now does not decide the ended day as won.
    g->CurTargetNum = g->CurTargetTotal;
    g->DoCheckStatus();
    EXPECT_NE(g->CurGameResult, Game::GameResult::Win);
    EXPECT_EQ(gc->CurScore, 500);
    // The board still has a line-making exchange, yet no hint shows.
    world.RunFor(6, kDt);
    EXPECT_FALSE(g->gameHint->curMatch.IsActive());
}

}  // namespace
}  // namespace boardtest
