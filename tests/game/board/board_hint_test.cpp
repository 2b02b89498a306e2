// The idle move hint on a board: its clock, what stops it, when it goes, and the shuffle of a
// board that has no move left as the player sees it.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "BoardRows.h"
#include "PlayFixture.h"
#include "game/board/GameHint.h"

namespace boardtest {
namespace {
using boardrows::DeadRows;
using boardrows::Island;
using boardrows::kIslandA;

struct HintBoard : PlayWorld {
    GameHint& Hint() { return *g->gameHint; }
    void Idle(float seconds) {
        for (float t = 0; t < seconds; t += kDt) world.Frame(kDt);
    }
    // The board's own idle interval, so the tests follow it if it is tuned.
    float Interval() { return Hint().AutoHintInterval; }
    void IdlePastInterval() { Idle(Interval() + 0.1f); }
};

const std::vector<std::string> kOneMove = Island(kIslandA);

TEST_F(HintBoard, ShownAfterTheIdleIntervalAndClearedByAnyTouch) {
    // The arrow that points along the move, as the board template gives one.
    eng::Node* arrow = g->GetNode().AddChild("ObjHintPointer");
    arrow->SetActive(false);
    g->ObjHintPointer = eng::Handle<eng::Node>(arrow);
    SetBoard(kOneMove);
    Settle();
    Hint().ResetTimer();
    Idle(Interval() - 0.1f);
    EXPECT_FALSE(Hint().curMatch.IsActive());
    Idle(0.2f);
    ASSERT_TRUE(Hint().curMatch.IsActive());
    const Unit* moved = Hint().curMatch.HintUnit.Get();
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->Pos, Int2(0, 1));
    EXPECT_EQ(Hint().curMatch.HintUnitDir, Direction::Type::Left);
    const eng::Vec3 home = CellPos(0, 1);
    Idle(0.2f);
    EXPECT_NE(moved->GetNode().LocalPosition().x, home.x);  // it nudges toward its neighbour
    // The arrow stands on the border between the piece and its goal (0, 0), turned to the left.
    EXPECT_TRUE(arrow->ActiveSelf());
    const eng::Vec3 from = g->TsCellPos[0][1]->WorldPosition(), to = g->TsCellPos[0][0]->WorldPosition();
    EXPECT_NEAR(arrow->WorldPosition().x, (from.x + to.x) / 2, 0.01f);
    EXPECT_NEAR(arrow->WorldPosition().y, from.y, 0.01f);
    EXPECT_EQ(arrow->LocalRotation(), 90.f);
    // The clock stops while the hint shows; a tap off the board clears it and puts the piece back.
    Hint().LastTapTimer = 0;
    Idle(1);
    EXPECT_EQ(Hint().LastTapTimer, 0);
    g->OnTapGesture(-5000, -5000);
    EXPECT_FALSE(Hint().curMatch.IsActive());
    EXPECT_FALSE(arrow->ActiveSelf());
    EXPECT_EQ(moved->GetNode().LocalPosition().x, home.x);
    EXPECT_EQ(Hint().LastTapTimer, 0);
    IdlePastInterval();
    EXPECT_TRUE(Hint().curMatch.IsActive());
}

TEST_F(HintBoard, NoHintWhileSelectedInSkillModeOrBeforeTheDayStarts) {
    SetBoard(kOneMove);
    Settle();
    struct Case {
        const char* what;
        std::function<void()> block, unblock;
    };
    const Case cases[] = {
        {"a selection", [&] { g->SelectGrid(24); }, [&] { g->SelectGrid(-1); }},
        {"skill-target mode", [&] { g->ObjUnitsMask.Get()->SetActive(true); },
         [&] { g->ObjUnitsMask.Get()->SetActive(false); }},
        {"the day not begun", [&] { g->CurGameStatus = Game::GameStatus::Start; },
         [&] { g->CurGameStatus = Game::GameStatus::Gaming; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Hint().ResetTimer();
        k.block();
        Idle(Interval() + 1);
        EXPECT_FALSE(Hint().curMatch.IsActive());
        k.unblock();
        IdlePastInterval();
        EXPECT_TRUE(Hint().curMatch.IsActive());
        Hint().Clear();
    }
}

TEST_F(HintBoard, SettleCheckAndSkillButtonRestartTheClock) {
    SetBoard(kOneMove);
    Settle();
    const float most = Interval() - 1;  // idle, short of the interval
    Idle(most);
    g->DoCheckStatus();
    Idle(most);
    EXPECT_FALSE(Hint().curMatch.IsActive());
    g->OnSkill(0);  // restarts it, and skill-target mode stops it
    g->OnSkill(0);
    Idle(most);
    EXPECT_FALSE(Hint().curMatch.IsActive());
    Idle(1.2f);
    EXPECT_TRUE(Hint().curMatch.IsActive());
}

TEST_F(HintBoard, ADeadBoardIsShuffledInPlaceKeepingKindsPropsAndIce) {
    std::vector<std::string> rows = DeadRows();
    rows[3] = "P7:2 B* C F R B P7:2";  // props and an iced bear stay where they are
    SetBoard(rows);
    Settle();
    const GameHint::Cells before = Hint().ReadCells();
    ASSERT_EQ(BoardModel::FindBest(before).Count, 0);
    ASSERT_FALSE(BoardModel::HasMergePair(before));
    std::map<int, int> kinds;
    for (const auto& row : before)
        for (const auto& c : row) ++kinds[c.kind];
    const Unit* prop = At(3, 0);
    const Unit* iced = At(3, 1);

    eng::LogCapture log;
    Hint().ResetTimer();
    IdlePastInterval();
    Settle();
    const GameHint::Cells after = Hint().ReadCells();
    std::map<int, int> kindsAfter;
    for (const auto& row : after)
        for (const auto& c : row) ++kindsAfter[c.kind];
    EXPECT_EQ(kindsAfter, kinds);
    EXPECT_EQ(At(3, 0), prop);
    EXPECT_EQ(At(3, 1), iced);
    EXPECT_TRUE(At(3, 1)->IsFrozen());
    EXPECT_FALSE(BoardModel::HasLine(after));
    EXPECT_GT(BoardModel::FindBest(after).Count, 0);
    EXPECT_TRUE(log.Contains("GameHint ShuffleDeadBoard:no move left"));
    // Every piece stands on its own cell again and the board takes moves.
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 7; ++c) {
            EXPECT_EQ(At(r, c)->Pos, Int2(r, c));
            EXPECT_FLOAT_EQ(At(r, c)->GetNode().LocalPosition().x, CellPos(r, c).x);
        }
    EXPECT_EQ(g->CurCtrlStatus, Game::ControlStatus::Enable);
    IdlePastInterval();
    EXPECT_TRUE(Hint().curMatch.IsActive());
}

TEST_F(HintBoard, ABoardThatCanOnlyMergeIsLeftAlone) {
    std::vector<std::string> rows = DeadRows();
    rows[0][0] = 'F';  // (0,0) F beside (0,1) F: no line, but a merge
    SetBoard(rows);
    Settle();
    ASSERT_EQ(BoardModel::FindBest(Hint().ReadCells()).Count, 0);
    const Unit* corner = At(0, 0);
    Hint().ResetTimer();
    IdlePastInterval();
    EXPECT_FALSE(Hint().curMatch.IsActive());
    EXPECT_EQ(At(0, 0), corner);
    EXPECT_EQ(g->CurCtrlStatus, Game::ControlStatus::Enable);
}

}  // namespace
}  // namespace boardtest
