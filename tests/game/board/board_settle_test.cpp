/*
 * Checks what the board does once lines exist: how CheckClear groups pieces, and how DoCheckStatus
 * clears the groups, thaws ice, refills and scores. Many cases lay out a board as text, keep
 * pointers to the pieces of interest, run a check and step the world's clock, because fades,
 * slides and falls finish later. A shot opens with OnOneClearShotStart, gathers its pieces in
 * CurClearShotNum across cascades, and ends in a banner with a bonus or, on the last chance, a
 * warning. Some cases call single steps directly to reach size and integer limits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "PlayFixture.h"

namespace boardtest {
namespace {

using SettleCheck = PlayWorld;
using D = Direction::Type;

std::vector<std::string> Rows(std::initializer_list<const char*> rows) { return {rows.begin(), rows.end()}; }

// Only runs of three or more count, and crossing runs share their corner: the L is 3 + 3 - 1 = 5.
// The chick at (1, 1) of that board touches both arms but has only runs of two, so it stays out.
TEST_F(SettleCheck, LinesJoinIntoGroupsOnlyThroughSharedPieces) {
    struct Case {
        const char* what;
        std::vector<std::string> board;
        std::vector<int> sizes;  // of the clear groups, in order
    } cases[] = {
        {"three in a row",
         Rows({"C F C R B F R", "F C F B R C B", "R B R C F R C", "C F B B B F R", "B R B F C B F", "F C F B R C B",
               "R B R C F R C"}),
         {3}},
        {"four in a row",
         Rows({"C F C R B F R", "F C F B R C B", "R B R C F R C", "C B B B B F R", "B R B F C B F", "F C F B R C B",
               "R B R C F R C"}),
         {4}},
        {"five in a row is one group",
         Rows({"C F C R B F R", "F C F B R C B", "R B R C F R C", "C B B B B B R", "B R B F C B F", "F C F B R C B",
               "R B R C F R C"}),
         {5}},
        {"an L of five is one group",
         Rows({"C F C R B F R", "C C F B R C B", "C C C B F R C", "F F C R B F R", "B R B F C B F", "F C F B R C B",
               "R B R C F R C"}),
         {5}},
        {"a T of five is one group",
         Rows({"C F C R B F R", "F C F B R C B", "R C C C F R C", "C F C R B F R", "B R C F C B F", "F C F B R C B",
               "R B R C F R C"}),
         {5}},
        {"touching lines of two kinds stay two groups",
         Rows({"C F C R B F R", "F C F B R C B", "R B R C F R C", "C F B B B F R", "B R C C C B F", "F C F B R C B",
               "R B R C F R C"}),
         {3, 3}},
        {"a prop breaks a line",
         Rows({"C F C R B F R", "F C F B R C B", "R B R C F R C", "C F B P7 B B R", "B R B F C B F", "F C F B R C B",
               "R B R C F R C"}),
         {}},
        {"an iced animal is part of its line",
         Rows({"C F C R B F R", "F C F B R C B", "R B R C F R C", "C F B B* B F R", "B R B F C B F", "F C F B R C B",
               "R B R C F R C"}),
         {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetBoard(c.board);
        const Game::UnitGroups& groups = g->CheckClear(false);
        std::vector<int> sizes;
        for (const auto& grp : groups) {
            sizes.push_back(int(grp.size()));
            for (const Unit* u : grp) EXPECT_EQ(u->Type, grp.front()->Type);
            // Sorting the pointers puts equal ones side by side, so adjacent_find reveals a corner
            // piece that was added once for each of its two lines.
            std::vector<const Unit*> seen(grp.begin(), grp.end());
            std::sort(seen.begin(), seen.end());
            EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "a piece twice in a group";
        }
        EXPECT_EQ(sizes, c.sizes);
    }
}

TEST_F(SettleCheck, GroupsOfThreeCountAtOnceLargerGroupsKeepOnePieceAndCountAfterTheSlides) {
    struct Case {
        const char* what;
        std::vector<std::string> board;
        // For four bears the target reads 0 right after the check and 3 once the slides end, since
        // the kept piece is not counted. keptNum is only compared when a piece stays, so it is 0
        // for the group of three.
        int targetAtOnce, target, kept, keptNum, charge;  // charge of the kind's skill at the end
        UnitType kind;
    } cases[] = {
        {"three with numbers 4, 1, 1: counted as 3, charged by 6",
         Rows({"C F C R B F R", "F C F B R C B", "R B R C F R C", "C F B4 B B F R", "B R B F C B F",
               "F C F B R C B", "R B R C F R C"}),
         3, 3, 0, 0, 6, UnitType::Bear},
        {"four with number 1: one piece of number 2 stays",
         Rows({"C F C R B F R", "F C F B R C B", "R B R C F R C", "C B B B B F R", "B R B F C B F",
               "F C F B R C B", "R B R C F R C"}),
         0, 3, 1, 2, 3, UnitType::Bear},
        {"an L of five: the kept piece takes 1 + (4 - 2)",
         Rows({"C F C R B F R", "C C F B R C B", "C C C B F R C", "F F C R B F R", "B R B F C B F",
               "F C F B R C B", "R B R C F R C"}),
         0, 4, 1, 3, 4, UnitType::Chick},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Charges are compared as a case's own total. The first case leaves the bears at 6 or more
        // and the second expects 3, so the counts must start over here.
        GameController::SkillManager->Init();
        SetBoard(c.board);
        g->CurTargetNum = 0;
        g->CurScore = 0;
        // Collected before the check, while the cells still hold these pieces; afterwards the same
        // cells may be empty or hold fallen ones.
        std::vector<Unit*> group;
        for (const auto& grp : g->CheckClear(true))
            for (Unit* u : grp)
                if (std::find(group.begin(), group.end(), u) == group.end()) group.push_back(u);
        // Has to come before the check: CurClearShotNum is compared with this case's group alone,
        // so the pieces of earlier cases must not be in it.
        g->OnOneClearShotStart();
        g->DoCheckStatus();
        EXPECT_EQ(g->CurCtrlStatus, Game::ControlStatus::Disable);
        EXPECT_EQ(g->CurTargetNum, c.targetAtOnce);
        EXPECT_EQ(g->CurScore, 2 * c.targetAtOnce);
        // The totals are read at this point, before Settle lets the refill go on and perhaps form
        // further lines.
        world.RunFor(0.5f, kDt);  // the fades and the slides (up to 2.83 cells in an L) are over
        EXPECT_EQ(g->CurTargetNum, c.target);
        EXPECT_EQ(g->CurScore, 2 * c.target);
        int stayed = 0;
        // A piece has stayed if it is in use and the board's cell at its own Pos points back to
        // it. Its starting cell would be the wrong place to look, as it may have fallen since.
        for (Unit* u : group)
            if (u->IsUsingOutOfPool && g->UnitAt(u->Pos) == u) {
                ++stayed;
                EXPECT_EQ(u->CurNum, c.keptNum);
                EXPECT_EQ(u->GetNode().Parent(), g->TsUnitsAdded.Get());
            }
        EXPECT_EQ(stayed, c.kept);
        EXPECT_EQ(GameController::SkillManager->GetInfo(c.kind).CurCount, c.charge);
        // The shot's size includes the kept piece: a group of four adds 4 here but only 3 to the
        // target.
        EXPECT_EQ(g->CurClearShotNum, int(group.size()));
        Settle();
    }
}

TEST_F(SettleCheck, IceInAndBesideLines) {
    // (3, 3) is iced inside the bears' line, (2, 2) iced above it; the chicks of row 6 are all iced.
    SetBoard({"C F C R B F R", "F C F B R C B", "R B R* C F R C", "C F B B* B F R", "B R B F C B F",
              "F C F B R C B", "R B C* C* C* C* B"});
    Unit* inLine = At(3, 3);
    Unit* beside = At(2, 2);
    std::vector<Unit*> icedGroup = {At(6, 2), At(6, 3), At(6, 4), At(6, 5)};
    g->DoCheckStatus();
    world.RunFor(0.5f, kDt);  // the fades and the longest slide (3 cells, 0.42 s) are over
    // Thawed by the line's clear, then cleared by the hit on the line's neighbours.
    EXPECT_FALSE(inLine->IsUsingOutOfPool);
    // Beside the line: only thawed, still in its cell (the cell may have fallen since).
    EXPECT_TRUE(beside->IsUsingOutOfPool);
    EXPECT_FALSE(beside->IsFrozen());
    EXPECT_EQ(g->UnitAt(beside->Pos), beside);
    // A group of iced pieces: the kept one is only thawed and stays with its number.
    int stayed = 0;
    // Three of the four slide into the kept piece, which ends at 1 + (3 - 2) = 2, the same number
    // as in a group of four without ice.
    for (Unit* u : icedGroup)
        if (u->IsUsingOutOfPool && g->UnitAt(u->Pos) == u) {
            ++stayed;
            EXPECT_FALSE(u->IsFrozen());
            EXPECT_EQ(u->CurNum, 2);
        }
    EXPECT_EQ(stayed, 1);
}

TEST_F(SettleCheck, RefillAndCascadeCountIntoOneShot) {
    // The seed fixes the pieces that refill the board. The equality of target and shot size below
    // needs groups of exactly three, as a group of four would add 3 to one and 4 to the other.
    eng::Random::Seed(3);
    // Clearing the bears of row 3 lets the rabbit of (2, 2) fall onto the rabbits of (4, 2) and (5, 2).
    SetBoard({"C F C R B F R", "F C F B R C B", "R B R C F R C", "C F B B B F R", "B R R F C B F",
              "F C R B R C B", "R B C C F R C"});
    Unit* faller = At(2, 2);
    g->OnOneClearShotStart();
    g->DoCheckStatus();
    Settle();
    EXPECT_FALSE(faller->IsUsingOutOfPool);  // it fell into the cascade and was cleared
    // Three bears and then three rabbits make 6; lines formed by the refill may add more, hence a
    // lower bound.
    EXPECT_GE(g->CurClearShotNum, 6);
    EXPECT_EQ(g->CurTargetNum, g->CurClearShotNum);
    EXPECT_TRUE(Full());
    EXPECT_TRUE(g->CheckClear(true).empty());
    // Cell, stored Pos and drawn height must agree for each piece, or a fall was recorded without
    // being finished on screen.
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 7; ++c) {
            EXPECT_EQ(At(r, c)->Pos, Int2(r, c));
            EXPECT_FLOAT_EQ(At(r, c)->GetNode().LocalPosition().y, CellPos(r, c).y);
        }
}

// Four lines of three in rows 3 and 5: a shot of 12 pieces whose refill lets pieces fall.
const std::vector<std::string> kTwelve = {
    "C F C R B F R", "F C F B R C B", "R B R C F R C", "B B B C C C F",
    "F C F B R C B", "R R R F F F C", "C B C C B R B",
};

TEST_F(SettleCheck, AShotShowsItsBannerAndAddsItsBonusOnce) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        eng::Random::Seed(seed);
        SetBoard(kTwelve);
        g->CurChance = 10;
        g->CurTargetNum = 0;
        g->CurScore = gc->CurScore = 0;
        // Discards banners left from setup or the previous seed, so that the one counted below
        // belongs to this shot.
        g->TakePlayedTips();
        g->OnOneClearShotStart();
        g->DoCheckStatus();
        Settle();
        world.RunFor(1, kDt);  // every check scheduled by the refill has come
        // Later checks of the same shot on the board at rest (a late timer, a piece's notice).
        g->DoCheckStatus();
        g->DoCheckStatus();
        const std::vector<Game::GameTip> tips = g->TakePlayedTips();
        ASSERT_EQ(tips.size(), 1u);
        // At least 12 pieces rule out Good. Any other tip gives -1, which makes the score
        // comparison fail. With 12 counted pieces and Great the score is 2 * 12 + 50 = 74.
        const int bonus = tips[0] == Game::GameTip::Perfect ? 100 : tips[0] == Game::GameTip::Great ? 50 : -1;
        EXPECT_GE(g->CurClearShotNum, 12);
        EXPECT_EQ(g->CurScore, 2 * g->CurTargetNum + bonus);
        EXPECT_EQ(gc->CurScore, g->CurScore);
    }
}

// The shot brings at least 24 points, 12 targets and 3 charges for each kind, while the room left
// is 1, 2 and 1, so plain addition would overflow a signed int.
TEST_F(SettleCheck, ScoresChargesCoinsAndTargetsStopAtTheEndOfInt) {
    // Values set from outside right below INT_MAX: a shot adds to them and they stay at INT_MAX.
    SetBoard(kTwelve);
    g->CurChance = 10;
    g->CurScore = gc->CurScore = INT_MAX - 1;
    g->CurTargetNum = INT_MAX - 2;
    // With the goal at INT_MAX, a target count that stops exactly there still has to win.
    g->CurTargetTotal = INT_MAX;
    for (int k = 0; k < 4; ++k) GameController::SkillManager->GetInfo(UnitType(k)).CurCount = INT_MAX - 1;
    g->OnOneClearShotStart();
    g->DoCheckStatus();
    Settle();
    EXPECT_EQ(g->CurScore, INT_MAX);
    EXPECT_EQ(gc->CurScore, INT_MAX);
    EXPECT_EQ(g->CurTargetNum, INT_MAX);
    EXPECT_EQ(GameController::SkillManager->GetInfo(UnitType::Bear).CurCount, INT_MAX);
    EXPECT_EQ(g->CurGameResult, Game::GameResult::Win);
    gc->CurRewardCoin = INT_MAX - 1;
    gc->AddRewardCoin(GameController::CalculateCurRewardCoin(INT_MAX / 2, 3));
    EXPECT_EQ(gc->CurRewardCoin, INT_MAX);
    // Taking one from INT_MIN would overflow downwards, so the count must stay where it is.
    g->CurChance = INT_MIN;
    g->ReduceChance();
    EXPECT_EQ(g->CurChance, INT_MIN);
}

// The sizes sit on both sides of each limit: 6 and 7, 11 and 12, 20 and 21. Setting
// CurClearShotNum by hand reaches them without a board.
TEST_F(SettleCheck, TheEndOfAShotPraisesByItsSize) {
    struct Case {
        int shot;
        std::vector<Game::GameTip> tips;
        int bonus;
    } cases[] = {
        {6, {}, 0},
        {7, {Game::GameTip::Good}, 0},
        {11, {Game::GameTip::Good}, 0},
        {12, {Game::GameTip::Great}, 50},
        {20, {Game::GameTip::Great}, 50},
        {21, {Game::GameTip::Perfect}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        // More than one chance is needed here, because on the last one a warning takes the place
        // of praise and bonus.
        g->CurChance = 5;
        g->CurScore = gc->CurScore = 0;
        g->TakePlayedTips();
        g->CurClearShotNum = c.shot;
        g->OnOneClearShotOver();
        EXPECT_EQ(g->TakePlayedTips(), c.tips);
        EXPECT_EQ(g->CurScore, c.bonus);
        EXPECT_EQ(gc->CurScore, c.bonus);
    }
}

TEST_F(SettleCheck, TheKeptPieceOfALargerGroupIsNeverItsLast) {
    // A row of four bears, left to right: any of the first three may stay, never the fourth.
    int kept[4] = {};
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        SetBoard({"C F C R B F R", "F C F B R C B", "R B R C F R C", "C B B B B F R", "B R B F C B F",
                  "F C F B R C B", "R B R C F R C"});
        const Unit* row[4] = {At(3, 1), At(3, 2), At(3, 3), At(3, 4)};
        // Seeded after SetBoard, so that random draws made during setup cannot shift the choice of
        // the kept piece.
        eng::Random::Seed(seed);
        g->DoCheckStatus();
        world.RunFor(0.5f, kDt);
        int stayed = 0;
        for (int k = 0; k < 4; ++k)
            if (row[k]->IsUsingOutOfPool && g->UnitAt(row[k]->Pos) == row[k]) {
                ++kept[k];
                ++stayed;
            }
        EXPECT_EQ(stayed, 1);
        Settle();
    }
    EXPECT_EQ(kept[3], 0);
    // Shows that pieces were in fact kept; otherwise the zero for the fourth would prove nothing.
    EXPECT_GT(kept[0] + kept[1] + kept[2], 0);
}

TEST_F(SettleCheck, WithOneChanceLeftTheShotWarnsOnceAndAddsNoBonus) {
    eng::Random::Seed(1);
    SetBoard(kTwelve);
    g->CurChance = 1;
    // A goal far above what the shot collects keeps the level from being won, which leaves the
    // last chance as the deciding state.
    g->CurTargetTotal = 1000;
    g->TakePlayedTips();
    g->OnOneClearShotStart();
    g->DoCheckStatus();
    Settle();
    world.RunFor(1, kDt);
    EXPECT_EQ(g->TakePlayedTips(), std::vector<Game::GameTip>{Game::GameTip::LastChance});
    // Twelve pieces would earn the 50 of Great with more chances left; here the score is the
    // pieces' points alone.
    EXPECT_EQ(g->CurScore, 2 * g->CurTargetNum);
}

// The exchange is undone and its chance kept, yet the shot still ends: the warning must come once,
// not again when the pieces have slid back.
TEST_F(SettleCheck, ALinelessExchangeWithOneChanceLeftWarnsOnce) {
    SetBoard(kQuiet);
    g->CurChance = 1;
    g->TakePlayedTips();
    Swipe(3, 3, D::Right);
    Settle();
    world.RunFor(1, kDt);
    EXPECT_EQ(g->CurChance, 1);
    EXPECT_EQ(g->TakePlayedTips(), std::vector<Game::GameTip>{Game::GameTip::LastChance});
}

TEST_F(SettleCheck, TheCountPopupTakesTheKindsColourAndLogsAKindWithoutOne) {
    eng::Node* tmpl = g->TemplateTipAddNum.Get();
    // A grey that marks the template: a popup whose kind has no colour of its own must still show
    // it.
    tmpl->GetInChildren<eng::Label>(true)->TextColor = {0.5f, 0.5f, 0.5f, 1};
    eng::LogCapture cap;
    g->CurClearShotNum = 0;
    g->OnOneClearShotAdd(4, UnitType::Frog, {10, 20, 0});
    g->OnOneClearShotAdd(2, UnitType::Prop, {0, 0, 0});
    // The kind without a colour is logged as an error, but its 2 pieces count all the same: 4 + 2.
    EXPECT_EQ(g->CurClearShotNum, 6);
    std::vector<eng::Label*> shown;
    eng::Node* parent = tmpl->Parent();
    // Popups are found as siblings that bear the template's name; the template itself is skipped.
    // They are expected in the order of the two calls.
    for (size_t i = 0; i < parent->ChildCount(); ++i)
        if (parent->Child(i) != tmpl && parent->Child(i)->Name() == tmpl->Name())
            shown.push_back(parent->Child(i)->GetInChildren<eng::Label>());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0]->Text, "+ 4");
    EXPECT_EQ(shown[0]->TextColor, Unit::UnitClearParticleColor[1]);
    EXPECT_FLOAT_EQ(shown[0]->GetNode().Parent()->WorldPosition().x, 10);
    EXPECT_EQ(shown[1]->TextColor, (eng::Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_TRUE(cap.Contains("OnOneClearShotAdd type error:Prop"));
}

TEST_F(SettleCheck, CheckHasAddedUnitFollowsMergedPieces) {
    SetBoard(kQuiet);
    EXPECT_FALSE(g->CheckHasAddedUnit());
    // Raising one piece's number directly is enough to turn the answer, with no swipe or slide
    // involved.
    At(4, 4)->AddNum(1);
    EXPECT_TRUE(g->CheckHasAddedUnit());
}

}  // namespace
}  // namespace boardtest
