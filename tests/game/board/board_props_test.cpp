#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "PlayFixture.h"

// The fixture's prop table: 1 rice (1 block, "addUnit:0,3": three for the chick), 7 tombstone
// (2 blocks), 8 ice (1 block, "frozen:4").
namespace boardtest {
namespace {

using Props = PlayWorld;
using D = Direction::Type;

UnitProp* PropAt(const PlayWorld& w, int r, int c) { return dynamic_cast<UnitProp*>(w.At(r, c)); }

TEST_F(Props, APropTouchingTwoLinesLosesOneBlockPerCheck) {
    // The tombstone at (3, 3) touches the bears of row 3 and the chicks of column 3 below it.
    SetBoard({"C F C R B F R", "F C F B R C B", "R B R C F R C", "B B B P7:3 F R C", "F R F C R B F",
              "R B R C F R C", "F C F C B F R"});
    ASSERT_EQ(g->CheckClear(true).size(), 2u);
    UnitProp* tomb = PropAt(*this, 3, 3);
    g->DoCheckStatus();
    EXPECT_EQ(tomb->CurBlockTimes, 2);
    EXPECT_EQ(g->CurPropNum, 1);
}

TEST_F(Props, BlocksWearDownUntilTheLastHitClearsTheProp) {
    struct Case {
        const char* what;
        int blocks;
        int hits;
        bool cleared;
    } cases[] = {
        {"three blocks: the third hit clears", 3, 3, true},
        {"three blocks: two hits leave it", 3, 2, false},
        {"no block left to take: the first hit clears", 0, 1, true},
        {"-1: never cleared", -1, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetBoard(kQuiet);
        UnitProp* p = propPool->GetObj(UnitPropType::PropTombstone);
        At(3, 3)->ReturnToPool();
        const eng::Vec3 at = g->PutOnBoard(3, 3, *p);
        p->SetPos(3, 3, at, false);
        p->CurBlockTimes = c.blocks;
        g->CurPropNum = 1;
        for (int k = 0; k < c.hits; ++k) g->DoClearProp(g->CheckPropClear(*At(3, 2)));
        world.RunFor(0.3f, kDt);
        EXPECT_EQ(At(3, 3) == nullptr, c.cleared);
        EXPECT_EQ(g->CurPropNum, c.cleared ? 0 : 1);
        Settle();
    }
}

TEST_F(Props, AnAddUnitPropCountsAfterItsFadeAndChargesWhenItIsGone) {
    SetBoard({"C F C R B F R", "F C F B R C B", "R B R C F R C", "B B B P1 F R C", "F R F C R B F",
              "R B R C F R C", "F C F B R C B"});
    GameController::SkillManager->Init();
    g->DoCheckStatus();  // the bears clear (3 at once) and hit the rice next to them
    EXPECT_EQ(g->CurTargetNum, 3);
    EXPECT_EQ(g->CurScore, 6);
    EXPECT_EQ(g->CurPropNum, 0);  // counted off when its fade starts
    world.RunFor(0.25f, kDt);
    EXPECT_EQ(g->CurTargetNum, 6);
    EXPECT_EQ(g->CurScore, 12);
    EXPECT_EQ(At(3, 3), nullptr);
    EXPECT_EQ(GameController::SkillManager->GetInfo(UnitType::Chick).CurCount, 3);
    EXPECT_EQ(GameController::SkillManager->GetInfo(UnitType::Bear).CurCount, 3);
}

TEST_F(Props, AMergeHitsThePropsAndIceNextToItsPartner) {
    // The rabbits of (3, 2) and (3, 3) merge; the tombstone above the partner and the iced frog
    // below it are hit at once.
    SetBoard({"C F C R B F R", "F C F B R C B", "R B R P7 F R C", "C F R R B F R", "B R B F* C B F",
              "F C F B R C B", "R B R C F R C"});
    UnitProp* tomb = PropAt(*this, 2, 3);
    Unit* iced = At(4, 3);
    Swipe(3, 2, D::Right);
    EXPECT_EQ(tomb->CurBlockTimes, 1);
    EXPECT_FALSE(iced->IsFrozen());
    Settle();
    EXPECT_EQ(At(3, 3)->CurNum, 2);
}

TEST_F(Props, FrozenPropIcesOnlyItsAnimalNeighboursOnTheBoard) {
    SetBoard({"P8 C C R B F R", "P7 C F B R C B", "R B R C F R C", "C F C R B F R", "B R B F C B F",
              "F C F B R C B", "R B R C F R C"});
    g->DoUnitCreateFunc({0, 0});
    EXPECT_TRUE(At(0, 1)->IsFrozen());
    EXPECT_FALSE(At(1, 1)->IsFrozen());  // diagonal
    EXPECT_EQ(PropAt(*this, 1, 0)->CurBlockTimes, 2);
    // An iced animal cannot be moved, and a clear beside it only breaks its ice.
    Unit* iced = At(0, 1);
    const int chances = g->CurChance;
    Swipe(0, 1, D::Right);
    EXPECT_EQ(At(0, 1), iced);
    EXPECT_EQ(g->CurChance, chances);
    g->DoClearProp(g->CheckPropClear(*At(0, 2)));
    world.RunFor(0.3f, kDt);
    EXPECT_EQ(At(0, 1), iced);
    EXPECT_FALSE(iced->IsFrozen());
}

TEST_F(Props, PropsAndIceOnEverySideOfALinesPieceAreHit) {
    // Bears in column 3, rows 2 to 4; the case puts a tombstone (3 blocks) or an iced chick beside them.
    const std::vector<std::string> base = {"C F C R B F R", "F C F R R C B", "R B R B F R C", "C F C B F F R",
                                           "B R C B C B F", "F C F C R C B", "R B R C F R C"};
    struct Case {
        const char* what;
        int row, col;
        const char* token;
    } cases[] = {
        {"above", 1, 3, "P7:3"}, {"below", 5, 3, "P7:3"}, {"left", 3, 2, "P7:3"},
        {"right", 3, 4, "P7:3"}, {"iced, left", 3, 2, "C*"}, {"iced, right", 2, 4, "F*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> rows = base;
        std::istringstream in(rows[size_t(c.row)]);
        std::string row, t;
        for (int k = 0; in >> t; ++k) row += (k ? " " : "") + (k == c.col ? std::string(c.token) : t);
        rows[size_t(c.row)] = row;
        SetBoard(rows);
        ASSERT_EQ(g->CheckClear(true).size(), 1u);
        Unit* beside = At(c.row, c.col);
        g->DoCheckStatus();
        if (auto* prop = dynamic_cast<UnitProp*>(beside))
            EXPECT_EQ(prop->CurBlockTimes, 2);
        else
            EXPECT_FALSE(beside->IsFrozen());
        Settle();
    }
}

}  // namespace
}  // namespace boardtest
