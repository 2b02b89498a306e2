/*
 * Checks how the game controller carries a run from day to day: choosing and recording each day's
 * scene, readying a board, saving a snapshot, swapping boards and throwing the run away. The tests
 * mostly set the controller's fields by hand, prepare or show a day, then read the outcome from
 * the board, the controller and the store. The list passedLevels ties them together: it holds one
 * scene id per day, day N at index N-1, so its length tells a new day from a continued one.
 * ReadyNewGamePanel makes a board that waits, and StartNewGamePanel makes it the current one and
 * moves CurLevel on to its day.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "../board/BoardFixture.h"
#include "engine/ui/Label.h"
#include "engine/ui/Picture.h"

namespace boardtest {
namespace {

using RunController = BoardWorld;

// A scene is appended only when the level is one more than the list's length: with {5, 6}, level 3
// equals 2 + 1 and 9 is added. Levels below or above that leave the list as it was.
TEST_F(RunController, RecordLevelAppendsOnlyTheNextDay) {
    struct Case {
        std::vector<int> before;
        int level;
        std::vector<int> after;
    } cases[] = {
        {{5, 6}, 3, {5, 6, 9}},     // the next day: recorded
        {{5, 6, 7}, 3, {5, 6, 7}},  // a replayed day: already recorded
        {{}, 1, {9}},
        {{}, 2, {}},  // a gap: nothing
        {{5}, 0, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        gc->passedLevels = c.before;
        eng::LogCapture cap;
        gc->RecordLevel(c.level, 9);
        EXPECT_EQ(gc->passedLevels, c.after);
        // The log line carries the length from before the call, and it is written for refused
        // levels too.
        EXPECT_TRUE(cap.Contains("RecordLevel:" + std::to_string(c.level) + " : " + std::to_string(c.before.size())));
    }
}

// Both results fit 20 coins per chance, with no chances counted as one: 20 × 1 = 20 and 20 × 3 =
// 60.
TEST_F(RunController, CalculateCurRewardCoinCountsAtLeastOneChance) {
    EXPECT_EQ(GameController::CalculateCurRewardCoin(4, 0), 20);
    EXPECT_EQ(GameController::CalculateCurRewardCoin(4, 3), 60);
}

TEST_F(RunController, ReadyShowsTheRunAndSavesItsSnapshot) {
    gc->CurScore = 340;
    gc->CurRewardCoin = 75;
    gc->curLeftChance = 5;
    gc->CurTurnTableChance = 2;
    gc->HasRestoredLife = true;
    gc->passedLevels = {1};
    // The language has to be set before the board is prepared, since the day title is already
    // filled in by then.
    DataManager::SetLanguage(DataManager::Language::English);
    eng::LogCapture cap;
    Game* g = Prepare(2);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(cap.Contains("DoReadyNewGamePanel"));
    EXPECT_TRUE(cap.Contains("Game Ready"));
    EXPECT_TRUE(cap.Contains("ReadyMapInfo:2 : 1"));
    EXPECT_EQ(g->CurLevel, 2);
    // Day 2: 18 chances of its own plus 5 carried over.
    EXPECT_EQ(g->CurChance, 23);
    EXPECT_EQ(g->CurChanceTotal, 23);
    EXPECT_EQ(g->CurTargetTotal, 60);
    EXPECT_EQ(g->CurTargetUINum, 60);
    EXPECT_EQ(g->CurCompleteScore, 300);
    EXPECT_EQ(g->CurScore, 340);
    EXPECT_EQ(g->TextScore->Text, "340");
    EXPECT_EQ(g->TextTarget->Text, "60");
    EXPECT_EQ(g->TextCoin->Text, "75");
    EXPECT_EQ(g->TextChance->Text, "5");  // the carried-over chances until Init
    ASSERT_EQ(gc->passedLevels.size(), 2u);
    // The recorded scene is read back from the list, so the title, background and prop checks
    // follow whichever scene was chosen.
    const int scene = gc->passedLevels[1];
    EXPECT_EQ(g->CurSceneInfo.SceneId, scene);
    EXPECT_EQ(g->SceneId, scene);
    const auto rec = DataManager::GetSceneData(scene);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(g->TextDay->Text, "Day 2  " + rec->EnName);
    EXPECT_EQ(g->ImgSceneBg->Sprite, "scene_bg:" + rec->AssetId);
    EXPECT_EQ(g->ImgSceneBg2->Sprite, "scene_bg:" + rec->AssetId);
    EXPECT_TRUE(cap.Contains("ReadyMapInfo:CurProp PropId(" + std::to_string(rec->PropId)));

    // The snapshot holds the controller's values, the day's scene included.
    ASSERT_EQ(store.saved.size(), 1u);
    // The snapshot stores the 5 carried-over chances, not the board's 23. A continued day adds its
    // own 18 again, so saving the sum would count them twice.
    EXPECT_EQ(store.saved[0], (GameData{2, 75, 340, 2, 5, gc->passedLevels, true}));

    gc->StartNewGamePanel();
    EXPECT_EQ(gc->CurLevel, 2);
    EXPECT_EQ(g->TextChance->Text, "23");
}

TEST_F(RunController, DayTitleInChineseNamesTheDayAndScene) {
    DataManager::SetLanguage(DataManager::Language::ChineseSimplified);
    // With one scene already listed, day 1 counts as recorded and scene 3 is used without a draw,
    // which makes the title predictable.
    gc->passedLevels = {3};
    Game* g = Prepare(1);
    EXPECT_EQ(g->TextDay->Text, "第1天  农场");
    // The language is a static setting, so it is put back rather than left Chinese after this
    // test.
    DataManager::SetLanguage(DataManager::Language::English);
}

// Scenes used in the last five days are left out of the draw unless that leaves none. In {1, 4, 4,
// 4, 4} scene 1 is exactly five days back and still barred, so day 6 can only get scene 2.
TEST_F(RunController, NewSceneAvoidsTheLastFiveDaysAndIsRecorded) {
    // Day 1 lists scenes 2, 1 and 3; day 2 and every day past the table list 1 and 2.
    struct Case {
        std::vector<int> passed;  // the day played is the next one
        std::set<int> allowed;
    } cases[] = {
        {{}, {1, 2, 3}},
        {{2}, {1}},
        {{1, 2}, {1, 2}},              // both used lately: any of them, the last one included
        {{2, 4, 4, 4, 4, 4}, {1, 2}},  // scene 2 is six days back: free again
        {{1, 4, 4, 4, 4}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.passed));
        std::set<int> seen;
        // The set of scenes seen must equal the allowed set, so the seeds have to bring up each
        // allowed scene at least once and no other. A single draw could only show the second half.
        for (uint32_t seed = 1; seed <= 30; ++seed) {
            eng::Random::Seed(seed);
            // The previous seed's board is cleared first, and the list is set afterwards, because
            // the choice of scene depends on the list as it stands when the day is prepared.
            gc->ClearGame();
            gc->passedLevels = c.passed;
            Game* g = Prepare(int(c.passed.size()) + 1);
            ASSERT_NE(g, nullptr);
            seen.insert(g->CurSceneInfo.SceneId);
            ASSERT_EQ(gc->passedLevels.size(), c.passed.size() + 1);
            EXPECT_EQ(gc->passedLevels.back(), g->CurSceneInfo.SceneId);
            EXPECT_EQ(g->SceneId, g->CurSceneInfo.SceneId);
        }
        EXPECT_EQ(seen, c.allowed);
    }
}

// Two entries already cover day 2, so its second one, scene 3, is kept even though the day's
// record does not offer it. Only the odds have to be borrowed from a listed scene.
TEST_F(RunController, ContinuedDayKeepsItsRecordedSceneAndRecordsNothing) {
    gc->passedLevels = {1, 3};
    Game* g = Prepare(2);  // day 2 lists scenes 1 and 2 only: scene 3 is not listed
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(gc->passedLevels, (std::vector<int>{1, 3}));
    EXPECT_EQ(g->SceneId, 3);
    EXPECT_EQ(g->CurSceneInfo.SceneId, 3);
    // Not listed: the farm's prop with the odds of the record's first entry that places props
    // (scene 2's; scene 1, listed first, places none).
    ASSERT_NE(g->CurProp, nullptr);
    EXPECT_EQ(g->CurProp->cfg.Id, int(UnitPropType::PropRice));
    EXPECT_EQ(g->CurSceneInfo, (LevelDataParser::SceneInfo{3, 40, 20, 4}));

    // When no entry of the record places props, its first entry's odds apply.
    gc->ClearGame();
    gc->passedLevels = {1, 3};
    // Neither entry places props now, so the first one's last value, 5, is expected and not the
    // second one's 6. This changes day 2's record, which is why the last part of the test turns to
    // day 1.
    DataManager::GetLevelDataByLevel(2)->ListSceneInfo({{1, 0, 0, 5}, {2, 0, 0, 6}});
    eng::LogCapture cap;
    g = Prepare(2);
    EXPECT_EQ(g->CurSceneInfo, (LevelDataParser::SceneInfo{3, 0, 0, 5}));
    EXPECT_TRUE(cap.Contains("ReadyMapInfo:scene 3 not listed, odds of scene 1"));

    gc->ClearGame();
    gc->passedLevels = {2};
    g = Prepare(1);  // listed on day 1, with its own odds
    EXPECT_EQ(g->CurSceneInfo, (LevelDataParser::SceneInfo{2, 100, 100, 3}));
    EXPECT_EQ(gc->passedLevels, (std::vector<int>{2}));
}

TEST_F(RunController, DaysPastTheTablePlayTheLastRecord) {
    // Nine entries make day 10 the next new day, so a tenth scene is recorded. Its target, score
    // and own 18 chances are the same as day 2's.
    gc->passedLevels = {1, 1, 2, 1, 2, 1, 2, 1, 2};
    gc->curLeftChance = 3;
    Game* g = Prepare(10);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->CurLevelData, nullptr);
    EXPECT_EQ(g->CurLevelData->cfg.Id, 1);
    EXPECT_EQ(g->CurChance, 18 + 3);
    EXPECT_EQ(g->CurTargetTotal, 60);
    EXPECT_EQ(g->CurCompleteScore, 300);
    EXPECT_EQ(gc->passedLevels.size(), 10u);
}

// The counters start at values other than those expected, so each reset shows. The spins come to
// one plus the talent's level: 1 + 2 = 3.
TEST_F(RunController, NewRunResetsItsCountersAndGrantsTheTalentsSpins) {
    store.spinTalentLevel = 2;
    gc->CurLevel = 4;
    gc->CurRewardCoin = 9;
    gc->curLeftChance = 2;
    gc->HasRestoredLife = true;
    gc->CurScore = 7;
    gc->passedLevels = {1};
    eng::LogCapture cap;
    gc->InitNewGame();
    EXPECT_TRUE(cap.Contains("StartNewGame"));
    EXPECT_EQ(gc->CurLevel, 0);
    EXPECT_EQ(gc->CurRewardCoin, 0);
    EXPECT_EQ(gc->curLeftChance, 0);
    EXPECT_FALSE(gc->HasRestoredLife);
    EXPECT_EQ(gc->CurTurnTableChance, 3);
    // Emptied when the previous run ended, not here.
    EXPECT_EQ(gc->CurScore, 7);
    EXPECT_EQ(gc->passedLevels, (std::vector<int>{1}));
}

// The saved level is 5, but CurLevel becomes 4 so that the next board readied is day 5 again. Five
// scenes are listed already, so the fifth, scene 2, is reused and the new snapshot equals the
// loaded one.
TEST_F(RunController, ContinuedRunReplaysItsSavedDayFromItsStart) {
    const GameData gd{5, 120, 900, 1, 4, {1, 2, 1, 3, 2}, true};
    eng::LogCapture cap;
    gc->InitNewGame(gd);
    EXPECT_TRUE(cap.Contains("ContinueGame"));
    EXPECT_EQ(gc->CurLevel, 4);
    gc->ReadyNewGamePanel(false);
    Game* g = gc->PreparedGame();
    ASSERT_NE(g, nullptr);
    // The same day on its recorded scene, with the values it started with; nothing recorded again.
    EXPECT_EQ(g->CurLevel, 5);
    EXPECT_EQ(g->SceneId, 2);
    EXPECT_EQ(gc->passedLevels, gd.PassedLevelSceneIds);
    ASSERT_EQ(store.saved.size(), 1u);
    EXPECT_EQ(store.saved[0], gd);
    EXPECT_EQ(g->CurScore, 900);
    EXPECT_EQ(g->TextCoin->Text, "120");
    EXPECT_EQ(g->CurChance, 18 + 4);  // past the table: the last record's chances plus those carried over
    gc->StartNewGamePanel();
    EXPECT_EQ(gc->CurLevel, 5);
    EXPECT_EQ(gc->CurrentGame(), g);
}

TEST_F(RunController, OneBoardWaitsAtATimeAndTheOldOneGoesAtTheEndOfTheFrame) {
    gc->passedLevels = {1};
    Game* first = Prepare(1);
    gc->ReadyNewGamePanel(true);
    gc->ReadyNewGamePanel(false);
    EXPECT_EQ(gc->PreparedGame(), first);
    EXPECT_EQ(store.saved.size(), 1u);
    gc->StartNewGamePanel();
    EXPECT_EQ(gc->CurrentGame(), first);
    EXPECT_EQ(gc->PreparedGame(), nullptr);
    // The pieces are counted only after a few frames have run, when the board has taken its 49
    // from the pools: 196 - 49 = 147 remain free.
    world.RunFrames(3, kDt);
    ASSERT_EQ(pool->GetPoolLengthByType(int(UnitType::Chick)) + pool->GetPoolLengthByType(int(UnitType::Frog)) +
                  pool->GetPoolLengthByType(int(UnitType::Rabbit)) + pool->GetPoolLengthByType(int(UnitType::Bear)),
              4 * 49 - 49);

    gc->ReadyNewGamePanel(false);  // prepared at once, before the routine's first wait
    Game* second = gc->PreparedGame();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->CurLevel, 2);
    // The handle reads as null once the board is destroyed, whereas the plain pointer would be
    // left dangling.
    const eng::Handle<Game> oldBoard(first);
    gc->StartNewGamePanel();
    EXPECT_EQ(gc->CurLevel, 2);
    EXPECT_EQ(gc->CurrentGame(), second);
    EXPECT_NE(oldBoard.Get(), nullptr);  // removed at the end of the frame
    world.Frame(kDt);
    EXPECT_EQ(oldBoard.Get(), nullptr);
    world.RunFrames(2, kDt);
    // The old board's pieces went back to their pools.
    int free = 0;
    for (UnitType t : {UnitType::Chick, UnitType::Frog, UnitType::Rabbit, UnitType::Bear})
        free += pool->GetPoolLengthByType(int(t));
    // Ice may stand among the second board's 49 pieces, so its pool of 10 is counted in: 196 + 10
    // - 49 = 157, however many cells are ice. Had the first board kept its pieces, only 108 would
    // be free.
    EXPECT_EQ(free + propPool->GetPoolLengthByType(int(UnitPropType::PropIce)), 4 * 49 + 10 - 49);
}

// StartNewGamePanel is called with no board readied, so it has to prepare and save day 1 itself
// before opening it.
TEST_F(RunController, StartNewGamePanelPreparesTheDayWhenNothingWaits) {
    gc->passedLevels = {1};
    gc->CurLevel = 0;
    gc->StartNewGamePanel();
    Game* g = gc->CurrentGame();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(gc->CurLevel, 1);
    EXPECT_EQ(g->CurLevel, 1);
    ASSERT_EQ(store.saved.size(), 1u);
    EXPECT_EQ(store.saved[0].Level, 1);
}

TEST_F(RunController, GameStartFromTheDayTitleOpensTheDay) {
    gc->passedLevels = {1};
    Game* g = Show(1);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->CurGameStatus, Game::GameStatus::Start);
    eng::LogCapture cap;
    // The day opens on the title animation's GameStart event, so the run lasts a little longer
    // than the title.
    world.RunFor(kDayTitleLength + 0.1f, kDt);
    EXPECT_EQ(g->CurGameStatus, Game::GameStatus::Gaming);
    EXPECT_TRUE(cap.Contains("OnAniEvent:GameStart"));
    EXPECT_TRUE(cap.Contains("Game Start"));
}

// The days before the starting one need scenes too, or the list would be too short for the day to
// be recorded: starting at day 5 leaves five entries. A forced scene need not be listed for its
// day, as scene 4 on day 3 shows, but it must exist.
TEST_F(RunController, StartRunAtDayGivesEarlierDaysScenesAndCanForceTheDaysScene) {
    eng::Random::Seed(3);
    gc->CurScore = 99;
    Game* g = gc->StartRunAtDay(5);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(gc->CurLevel, 5);
    EXPECT_EQ(gc->CurScore, 0);
    EXPECT_EQ(g->CurLevel, 5);
    ASSERT_EQ(gc->passedLevels.size(), 5u);
    EXPECT_EQ(gc->passedLevels.back(), g->SceneId);
    world.RunFrames(3, kDt);
    EXPECT_EQ(g->CurCtrlStatus, Game::ControlStatus::Enable);

    g = gc->StartRunAtDay(3, 4);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(gc->passedLevels.size(), 3u);
    EXPECT_EQ(gc->passedLevels.back(), 4);
    EXPECT_EQ(g->SceneId, 4);
    ASSERT_NE(g->CurProp, nullptr);
    EXPECT_EQ(g->CurProp->cfg.Id, int(UnitPropType::PropTombstone));

    eng::LogCapture cap;
    EXPECT_EQ(gc->StartRunAtDay(2, 77), nullptr);
    EXPECT_TRUE(cap.Contains("StartRunAtDay error:no scene 77"));
}

// Spins and the restored life survive here and are reset by InitNewGame instead, while score is
// cleared here and left alone there. A fresh run therefore relies on both calls.
TEST_F(RunController, ClearGameThrowsTheRunAwayButKeepsSpinsAndRestoredLife) {
    gc->passedLevels = {1};
    Show(1);
    gc->CurScore = 10;
    gc->CurRewardCoin = 20;
    gc->curLeftChance = 3;
    gc->CurTurnTableChance = 2;
    gc->HasRestoredLife = true;
    GameController::SkillManager->AddCount(5, UnitType::Frog);
    gc->ClearGame();
    EXPECT_EQ(gc->CurScore, 0);
    EXPECT_EQ(gc->CurLevel, 0);
    EXPECT_EQ(gc->CurRewardCoin, 0);
    EXPECT_EQ(gc->curLeftChance, 0);
    EXPECT_EQ(gc->CurTurnTableChance, 2);
    EXPECT_TRUE(gc->HasRestoredLife);
    EXPECT_EQ(GameController::SkillManager->GetInfo(UnitType::Frog).CurCount, 0);
    EXPECT_EQ(gc->CurrentGame(), nullptr);
    EXPECT_EQ(store.cleared, 1);
}

TEST_F(RunController, SkillButtonsShowChargeAndPrice) {
    gc->passedLevels = {1};
    GameController::SkillManager->AddCount(3, UnitType::Chick);  // price 10
    GameController::SkillManager->AddCount(5, UnitType::Frog);   // price 5: full
    GameController::SkillManager->AddUsedTimes(UnitType::Bear);  // price 12 still (one entry)
    Game* g = Show(1);
    ASSERT_NE(g, nullptr);
    UIGameSkillBtn* chick = g->SkillUIs[0].Get();
    UIGameSkillBtn* frog = g->SkillUIs[1].Get();
    // The label shows the charge still needed, 10 - 3 = 7, and the mask is filled to the share
    // gathered, 3 / 10.
    EXPECT_EQ(chick->TextBar->Text, "7");
    EXPECT_FLOAT_EQ(chick->Mask->FillAmount, 0.3f);
    EXPECT_FALSE(chick->Interactable());
    EXPECT_EQ(frog->TextBar->Text, "Merge first");  // full, but no merged piece on the board
    EXPECT_FLOAT_EQ(frog->Mask->FillAmount, 1.f);
    EXPECT_FALSE(frog->Interactable());
    EXPECT_EQ(g->SkillUIs[3]->TextBar->Text, "12");

    // A number on any piece counts as a merge, which was all the full Frog skill lacked; the
    // refresh makes the buttons take the changed board into account.
    g->GridUnits[2][2]->AddNum(1);
    g->RefreshSkillUI();
    EXPECT_EQ(frog->TextBar->Text, "Ready");
    EXPECT_TRUE(frog->Interactable());
}

}  // namespace
}  // namespace boardtest
