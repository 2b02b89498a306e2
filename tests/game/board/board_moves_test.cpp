#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PlayFixture.h"

namespace boardtest {
namespace {

using D = Direction::Type;
using Moves = PlayWorld;

// Row 0 becomes three chicks when (0, 2) and (1, 2) exchange.
const std::vector<std::string> kLineByExchange = {
    "C C F R B F R", "F R C B R C B", "R B R C F R C", "C F C R B F R",
    "B R B F C B F", "F C F B R C B", "R B R C F R C",
};

TEST_F(Moves, ExchangeMakingALineFollowsTheTypicalTimingToTheFrame) {
    SetBoard(kLineByExchange);
    const int chances = g->CurChance;
    Unit* a = At(0, 2);
    const float y0 = a->GetNode().LocalPosition().y;
    Swipe(0, 2, D::Down);
    // The line is found on the new arrangement at once: the move costs its chance now.
    EXPECT_EQ(g->CurChance, chances - 1);
    EXPECT_EQ(At(1, 2), a);

    // Times count from the start of the slide: the end of the frame before the piece first moved.
    double t0 = -1, cleared = -1, exchangeCheck = -1, left = -1, refill = -1;
    for (int f = 0; f < 60 && refill < 0; ++f) {
        world.Frame(kDt);
        if (t0 < 0 && a->GetNode().LocalPosition().y != y0) t0 = world.GetTime().time - kDt;
        const double t = world.GetTime().time - t0;
        if (cleared < 0 && g->CurCtrlStatus == Game::ControlStatus::Disable) cleared = t;
        if (cleared >= 0 && exchangeCheck < 0 && g->CurCtrlStatus == Game::ControlStatus::IsMoving) exchangeCheck = t;
        if (left < 0 && !At(0, 0)) left = t;
        if (left >= 0 && refill < 0 && At(0, 0)) refill = t;
    }
    ASSERT_GE(t0, 0);
    const double frame = kDt + 1e-4;
    EXPECT_NEAR(cleared, 0.14, frame);
    EXPECT_NEAR(exchangeCheck, 0.24, frame);
    EXPECT_NEAR(left, 0.34, frame);
    EXPECT_NEAR(refill, 0.44, frame);
    EXPECT_EQ(g->CurCtrlStatus, Game::ControlStatus::Disable);
    EXPECT_EQ(g->CurTargetNum, 3);
    EXPECT_EQ(g->CurScore, 6);
    Settle();
    EXPECT_EQ(g->CurCtrlStatus, Game::ControlStatus::Enable);
}

TEST_F(Moves, ExchangeWithoutALineIsUndoneAndFree) {
    SetBoard(kQuiet);
    const int chances = g->CurChance;
    Unit* a = At(3, 3);
    Unit* b = At(3, 4);
    Swipe(3, 3, D::Right);
    EXPECT_EQ(At(3, 4), a);
    world.RunFor(0.16f, kDt);  // both have arrived: the first full check sends them back
    EXPECT_EQ(At(3, 3), a);
    EXPECT_EQ(At(3, 4), b);
    EXPECT_TRUE(a->IsMoving);
    Settle();
    EXPECT_EQ(g->CurChance, chances);
    EXPECT_EQ(g->CurTargetNum, 0);
    EXPECT_EQ(g->CurScore, 0);
    for (int r = 0; r < 7; ++r) {
        std::string want;
        std::istringstream in(kQuiet[size_t(r)]);
        for (std::string t; in >> t;) want += t[0];
        EXPECT_EQ(Kinds(r), want) << "row " << r;
    }
    EXPECT_FLOAT_EQ(a->GetNode().LocalPosition().x, CellPos(3, 3).x);
    EXPECT_TRUE(g->TakePlayedTips().empty());  // plenty of chances: no banner for an empty shot
}

TEST_F(Moves, MergeCostsAChanceCountsAtOnceAndGrowsThePartnerAfterItsSlide) {
    SetBoard({"C F C R B F R", "F C F B R C B", "R B R C F R C", "C F R3 R2 B F R",
              "B R B F C B F", "F C F B R C B", "R B R C F R C"});
    const int chances = g->CurChance;
    Unit* src = At(3, 2);
    Unit* dst = At(3, 3);
    const float x0 = src->GetNode().LocalPosition().x;
    Swipe(3, 2, D::Right);
    EXPECT_EQ(g->CurChance, chances - 1);
    EXPECT_EQ(g->CurTargetNum, 3);
    EXPECT_EQ(g->CurScore, 6);
    EXPECT_TRUE(g->CurChangeHasClear);
    double t0 = -1, grown = -1;
    for (int f = 0; f < 40 && grown < 0; ++f) {
        world.Frame(kDt);
        if (t0 < 0 && src->GetNode().LocalPosition().x != x0) t0 = world.GetTime().time - kDt;
        if (dst->CurNum == 5) grown = world.GetTime().time - t0;
    }
    ASSERT_GE(t0, 0);
    EXPECT_NEAR(grown, 0.24, kDt + 1e-4);
    EXPECT_EQ(At(3, 3), dst);
    EXPECT_EQ(dst->GetNode().Parent(), g->TsUnitsAdded.Get());
    EXPECT_FALSE(src->IsUsingOutOfPool);  // the merged piece went back to its pool
    // Its number charged the rabbit's skill when it vanished.
    EXPECT_EQ(GameController::SkillManager->GetInfo(UnitType::Rabbit).CurCount, 3);
    Settle();
    EXPECT_NE(At(3, 2), nullptr);  // refilled from above
    EXPECT_EQ(dst->CurNum, 5);
}

TEST_F(Moves, SwipeDirectionsAndBlockedSwipes) {
    // (0, 3) is a tombstone, (5, 1) an iced frog.
    SetBoard({"C F C P7 B F R", "F C F B R C B", "R B R C F R C", "C F C R B F R",
              "B R B F C B F", "F F* F B R C B", "R B R C F R C"});
    struct Case {
        const char* what;
        int row, col;
        float dx, dy;   // screen pixels, y up
        bool moves;     // an exchange starts
        Int2 moved;     // where the swiped piece went (when it moves)
        Int2 selected;  // the selection afterwards
    } cases[] = {
        {"a tie is vertical (up)", 3, 3, 100, 100, true, {2, 3}, {-1, -1}},
        {"a tie is vertical (down)", 3, 3, -100, -100, true, {4, 3}, {-1, -1}},
        {"no travel moves down one row", 3, 3, 0, 0, true, {4, 3}, {-1, -1}},
        {"mostly left", 3, 3, -120, 60, true, {3, 2}, {-1, -1}},
        {"off the bottom: the piece is selected", 6, 2, 0, -150, false, {}, {6, 2}},
        {"from a prop: nothing", 0, 3, 0, -150, false, {}, {-1, -1}},
        {"onto an iced piece: the swiped piece is selected", 4, 1, 0, -150, false, {}, {4, 1}},
        {"from an iced piece: nothing selected", 5, 1, 150, 0, false, {}, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetBoard({"C F C P7 B F R", "F C F B R C B", "R B R C F R C", "C F C R B F R",
                  "B R B F C B F", "F F* F B R C B", "R B R C F R C"});
        g->SelectGrid(-1);
        g->CurChangeHasClear = true;
        Unit* u = At(c.row, c.col);
        const eng::Vec2 s = Screen(c.row, c.col);
        g->OnSwipe(s.x, s.y, s.x + c.dx, s.y + c.dy, 0, 0);
        if (c.moves)
            EXPECT_EQ(At(c.moved.x, c.moved.y), u);
        else
            EXPECT_EQ(At(c.row, c.col), u);
        EXPECT_EQ(g->PosSelect, c.selected);
        Settle();
    }
}

TEST_F(Moves, TapsSelectMoveTheSelectionAndExchangeNeighbours) {
    SetBoard({"C F C P7 B F R", "F C F B R C B", "R B R C F R C", "C F C R B F R",
              "B R B F C B F", "F F* F B R C B", "R B R C F R C"});
    Tap(3, 3);
    EXPECT_EQ(g->PosSelect, Int2(3, 3));
    EXPECT_TRUE(g->ObjSelect->ActiveSelf());
    Tap(3, 3);  // the selected piece again: cleared
    EXPECT_EQ(g->PosSelect, Int2(-1, -1));
    EXPECT_FALSE(g->ObjSelect->ActiveSelf());
    Tap(3, 3);
    Unit* diag = At(4, 4);
    Tap(4, 4);  // a diagonal neighbour is no neighbour: the selection moves, nothing exchanges
    EXPECT_EQ(g->PosSelect, Int2(4, 4));
    EXPECT_EQ(At(4, 4), diag);
    Tap(3, 3);
    Tap(6, 6);  // not a neighbour: the selection moves there
    EXPECT_EQ(g->PosSelect, Int2(6, 6));
    Tap(0, 3);  // a prop
    EXPECT_EQ(g->PosSelect, Int2(6, 6));
    Tap(5, 1);  // an iced piece
    EXPECT_EQ(g->PosSelect, Int2(6, 6));
    const eng::Vec2 off = Screen(6, 6);
    g->OnTapGesture(off.x + 400, off.y - 300);  // off the board: the selection stays
    EXPECT_EQ(g->PosSelect, Int2(6, 6));
    Unit* a = At(6, 6);
    Tap(6, 5);  // the neighbour: they exchange
    EXPECT_EQ(At(6, 5), a);
    EXPECT_EQ(g->PosSelect, Int2(-1, -1));
}

TEST_F(Moves, NoMoveWithoutAChanceNorWhileTheLastMoveIsInFlight) {
    SetBoard({"C F C R B F R", "F C F B R C B", "R B R C F R C", "C F R R2 B F R",
              "B R B F C B F", "F C F B R C B", "R B R C F R C"});
    g->CurChance = 1;
    Swipe(3, 2, D::Right);  // the merge spends the last chance
    EXPECT_EQ(g->CurChance, 0);
    Unit* a = At(0, 0);
    Swipe(0, 0, D::Right);  // within the first slide: refused
    EXPECT_EQ(At(0, 0), a);
    EXPECT_EQ(g->CurChance, 0);
    Settle();
    Swipe(0, 0, D::Right);  // at rest, but no chance is left
    EXPECT_EQ(At(0, 0), a);
    EXPECT_EQ(g->CurChance, 0);

    // With chances, a second move while the first exchange slides is refused too: its undo
    // would otherwise be lost and the exchange kept for free.
    g->CurChance = 5;
    SetBoard(kQuiet);
    Unit* b = At(3, 3);
    Swipe(3, 3, D::Right);
    Swipe(5, 5, D::Left);
    Settle();
    EXPECT_EQ(At(3, 3), b);
    EXPECT_EQ(Kinds(5), "FCFBRCB");
    EXPECT_EQ(g->CurChance, 5);
}

TEST_F(Moves, SkillTargetModeIgnoresSwipesAndPlainTaps) {
    SetBoard(kLineByExchange);
    g->ObjUnitsMask->SetActive(true);
    Unit* a = At(0, 2);
    Swipe(0, 2, D::Down);
    Tap(0, 2);
    EXPECT_EQ(At(0, 2), a);
    EXPECT_EQ(g->PosSelect, Int2(-1, -1));
}

}  // namespace
}  // namespace boardtest
