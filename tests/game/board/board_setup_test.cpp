/*
 * Exercises how a board gets and moves its pieces: the lay-out when a day starts, single pieces
 * made by CreateUnit, prop odds and caps, freezing by ice, falling refills, the background speed
 * and the index arithmetic. A board test typically picks its scene through passedLevels, gets a
 * Game from Prepare or Show, adjusts CurSceneInfo or CurProp, and then creates pieces. Lay-out,
 * fades, freezing and falls progress only as world runs frames, so the number of frames run before
 * a check is part of what is tested. Loops over random kinds set the seed first, which makes their
 * draws repeatable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "BoardFixture.h"
#include "engine/anim/TweenAnimation.h"
#include "game/pieces/UnitProp.h"

namespace boardtest {
namespace {

// Longest run of equal animal kinds in any row or column (props break runs).
int LongestAnimalRun(const Game& g) {
    int best = 0;
    // Pass 0 walks rows and pass 1 walks columns by swapping the two indexes.
    for (int pass = 0; pass < 2; ++pass)
        for (int a = 0; a < 7; ++a) {
            int run = 0;
            // Hunter stands for "no previous animal". The check below skips Hunter cells before
            // the comparison, so the first animal of a line starts a run of 1. Frog, Frog, Prop,
            // Frog gives runs of 1, 2, 0, 1 and a best of 2.
            UnitType last = UnitType::Hunter;
            for (int b = 0; b < 7; ++b) {
                const UnitType t = pass == 0 ? BoardWorld::KindAt(g, a, b) : BoardWorld::KindAt(g, b, a);
                if (t == UnitType::Prop || t == UnitType::Hunter) {
                    run = 0;
                    last = UnitType::Hunter;
                    continue;
                }
                run = t == last ? run + 1 : 1;
                last = t;
                best = std::max(best, run);
            }
        }
    return best;
}

int CountKind(const Game& g, UnitType t) {
    int n = 0;
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j) n += BoardWorld::KindAt(g, i, j) == t;
    return n;
}

using BoardSetup = BoardWorld;

TEST_F(BoardSetup, LayOutFillsTheBoardOneFrameAfterInitAndEnablesItOneFrameLater) {
    gc->passedLevels = {1};  // day 1 on the meadow: no props
    Game* g = Prepare(1);
    ASSERT_NE(g, nullptr);
    gc->StartNewGamePanel();
    // Starting the panel only schedules the lay-out: until a frame has run, the grid is empty and
    // control is off.
    EXPECT_EQ(g->CurCtrlStatus, Game::ControlStatus::Disable);
    EXPECT_EQ(g->GridUnits[0][0].Get(), nullptr);
    world.Frame(kDt);
    int placed = 0;
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j) {
            const Unit* u = g->GridUnits[i][j].Get();
            ASSERT_NE(u, nullptr) << i << "," << j;
            // Pos holds the row in x and the column in y, the same order as the GridUnits indexes.
            EXPECT_EQ(u->Pos, Int2(i, j));
            EXPECT_EQ(u->GetNode().Parent(), g->TsUnits.Get());
            const eng::Vec3 p = u->GetNode().LocalPosition();
            EXPECT_FLOAT_EQ(p.x, CellPos(i, j).x);
            EXPECT_FLOAT_EQ(p.y, CellPos(i, j).y);
            ++placed;
        }
    EXPECT_EQ(placed, 49);
    // The full board still refuses input for one more frame, so filling and enabling are checked
    // as separate steps.
    EXPECT_EQ(g->CurCtrlStatus, Game::ControlStatus::Disable);
    world.Frame(kDt);
    EXPECT_EQ(g->CurCtrlStatus, Game::ControlStatus::Enable);
    // Laid-out pieces fade in over the clear fade time.
    EXPECT_LT(g->GridUnits[3][3]->GetNode().Opacity(), 1.f);
    // The fade has to be over within this quarter second, since the next check wants full opacity.
    world.RunFor(0.25f, kDt);
    EXPECT_FLOAT_EQ(g->GridUnits[3][3]->GetNode().Opacity(), 1.f);
}

TEST_F(BoardSetup, LaidOutBoardNeverHoldsThreeEqualAnimalsInALine) {
    // Meadow (no props) and snow with many ice props, over many seeds.
    for (int scene : {1, 2})
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE("scene " + std::to_string(scene) + " seed " + std::to_string(seed));
            // The seed is set before the run starts, so the scene and seed in the trace are enough
            // to repeat a failing board.
            eng::Random::Seed(seed);
            Game* g = gc->StartRunAtDay(2, scene);
            ASSERT_NE(g, nullptr);
            // The first frame fills the board and the second enables it.
            world.RunFrames(2, kDt);
            EXPECT_LE(LongestAnimalRun(*g), 2);
            EXPECT_EQ(CountKind(*g, UnitType::Hunter), 0);  // no empty cell
        }
}

// The new cell (2, 2) has two Frogs above it and two Bears to its left. A lay-out piece may
// complete neither line, so of the four animals only Chick and Rabbit remain.
TEST_F(BoardSetup, BothNeighbourPairsEqualLeaveTwoCandidates) {
    gc->passedLevels = {1};
    Game* g = Prepare(1);
    ASSERT_NE(g, nullptr);
    Put(*g, 0, 2, UnitType::Frog);
    Put(*g, 1, 2, UnitType::Frog);
    Put(*g, 2, 0, UnitType::Bear);
    Put(*g, 2, 1, UnitType::Bear);
    std::set<UnitType> seen;
    // The comparison after the loop is for exact equality: a forbidden kind fails it, and so does
    // an allowed kind that none of the 60 seeds draws.
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        eng::Random::Seed(seed);
        g->CreateUnit(2, 2, false, false, -1);
        const UnitType t = KindAt(*g, 2, 2);
        seen.insert(t);
        g->GridUnits[2][2]->ReturnToPool();
    }
    EXPECT_EQ(seen, (std::set<UnitType>{UnitType::Chick, UnitType::Rabbit}));

    // The same kind in both pairs removes only that one kind.
    Put(*g, 2, 0, UnitType::Frog);
    // Both pairs are now Frogs, so one kind is excluded instead of two and Bear becomes possible
    // again.
    Put(*g, 2, 1, UnitType::Frog);
    seen.clear();
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        eng::Random::Seed(seed);
        g->CreateUnit(2, 2, false, false, -1);
        seen.insert(KindAt(*g, 2, 2));
        g->GridUnits[2][2]->ReturnToPool();
    }
    EXPECT_EQ(seen, (std::set<UnitType>{UnitType::Chick, UnitType::Rabbit, UnitType::Bear}));
}

// With the refill flag set, the two Chicks below (0, 0) exclude nothing. The loop ends at the
// first seed that completes the column and the test fails if none of the 40 does.
TEST_F(BoardSetup, RefillIgnoresNeighboursAndMayCompleteALine) {
    gc->passedLevels = {1};
    Game* g = Prepare(1);
    Put(*g, 1, 0, UnitType::Chick);
    Put(*g, 2, 0, UnitType::Chick);
    bool completed = false;
    for (uint32_t seed = 1; seed <= 40 && !completed; ++seed) {
        eng::Random::Seed(seed);
        g->CreateUnit(0, 0, true, false, -1);
        completed = KindAt(*g, 0, 0) == UnitType::Chick;
        g->GridUnits[0][0]->ReturnToPool();
    }
    EXPECT_TRUE(completed);
}

TEST_F(BoardSetup, PropOddsCountOneHundredDrawsOnLayOutAndOneHundredAndOneOnRefill) {
    struct Case {
        bool refill;
        int p;
        // 2020 is 20 times 101, so an event with odds of one in 101 is expected 20 times. For a
        // refill at 1 that means about 2000 animals; the range of 1960 to 2015 allows 5 to 60
        // props.
        int minAnimals, maxAnimals;  // out of 2020 draws
    } cases[] = {
        {false, 100, 0, 0},  // lay-out: 100 beats every draw of 0..99
        {true, 100, 5, 45},  // refill: 100 loses to a draw of 100, one in 101 (about 20)
        {false, 0, 2020, 2020},
        {true, 1, 1960, 2015},  // refill: only a draw of 0 gives a prop (about 20)
    };
    gc->passedLevels = {3};  // the farm: rice props, no on-create function
    Game* g = Prepare(1);
    ASSERT_NE(g->CurProp, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.refill ? "refill " : "lay-out ") + std::to_string(c.p));
        eng::Random::Seed(7);
        // Both odds get the same value, so the refill flag alone decides which range of draws
        // applies.
        g->CurSceneInfo.PropProbability = c.p;
        g->CurSceneInfo.PropRefreshProbability = c.p;
        // A limit far above 2020 keeps the cap from turning props into animals and spoiling the
        // count.
        g->CurSceneInfo.PropMaxCount = 1 << 30;
        int animals = 0;
        for (int k = 0; k < 2020; ++k) {
            g->CreateUnit(0, 0, c.refill, false, -1);
            Unit* u = g->GridUnits[0][0].Get();
            ASSERT_NE(u, nullptr);
            animals += u->Type != UnitType::Prop;
            u->ReturnToPool();
            if (k % 200 == 0) world.Frame(kDt);  // lets the fades and timers of the draws run out
        }
        EXPECT_GE(animals, c.minAnimals);
        EXPECT_LE(animals, c.maxAnimals);
    }
}

TEST_F(BoardSetup, PropMaxCountCapsTheLayOut) {
    // Day 1 on snow: lay-out odds 100 with at most 3 props: the first three cells are ice.
    gc->passedLevels = {2};
    // Show returns a board that is already laid out, whereas Prepare leaves the cells for the test
    // to fill.
    Game* g = Show(1);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->CurPropNum, 3);
    EXPECT_EQ(CountKind(*g, UnitType::Prop), 3);
    // The lay-out goes along row 0 first, so the three allowed props use up the cap at columns 0
    // to 2.
    for (int j = 0; j < 3; ++j) EXPECT_EQ(KindAt(*g, 0, j), UnitType::Prop);

    // With the count at its maximum, even a refill with certain odds makes an animal.
    g->GridUnits[6][6]->ReturnToPool();
    // 1000 beats any refill draw, which leaves the cap as the only reason for an animal.
    g->CurSceneInfo.PropRefreshProbability = 1000;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        eng::Random::Seed(seed);
        g->CreateUnit(6, 6, true, false, -1);
        EXPECT_NE(KindAt(*g, 6, 6), UnitType::Prop);
        g->GridUnits[6][6]->ReturnToPool();
    }
    EXPECT_EQ(g->CurPropNum, 3);
}

TEST_F(BoardSetup, IcePlacedInACornerFreezesItsTwoAnimalNeighboursOneFrameLater) {
    gc->passedLevels = {1};
    Game* g = Prepare(1);
    // The meadow has no props of its own, so the ice is set by hand, with lay-out odds that make
    // it certain.
    g->CurProp = DataManager::GetPropData(int(UnitPropType::PropIce));
    g->CurSceneInfo.PropProbability = 100;
    g->CurSceneInfo.PropMaxCount = 1;
    Unit* below = Put(*g, 1, 0, UnitType::Frog);
    UnitProp* right = PutProp(*g, 0, 1, UnitPropType::PropTombstone);
    Unit* diagonal = Put(*g, 1, 1, UnitType::Bear);
    ASSERT_TRUE(below && right && diagonal);
    g->TsCellPos[0][0] = g->TsGrid->FindChild("cell_0");

    eng::LogCapture cap;
    EXPECT_EQ(g->CreateUnit(0, 0, false, false, -1), 0.f);
    ASSERT_EQ(KindAt(*g, 0, 0), UnitType::Prop);
    // Freezing is not part of CreateUnit itself; it comes in the frames that follow.
    EXPECT_FALSE(below->IsFrozen());
    world.RunFrames(3, kDt);
    EXPECT_TRUE(cap.Contains("DoUnitCreateFunc:(0, 0)"));
    EXPECT_TRUE(below->IsFrozen());
    // The tombstone is a direct neighbour but a prop, and the Bear touches the ice only
    // diagonally, so neither freezes.
    EXPECT_FALSE(right->IsFrozen());
    EXPECT_FALSE(diagonal->IsFrozen());
}

TEST_F(BoardSetup, OnCreateFunctionsOtherThanFrozenFourDoNothing) {
    gc->passedLevels = {1};
    Game* g = Prepare(1);
    UnitProp* ice = PutProp(*g, 3, 3, UnitPropType::PropIce);
    Unit* up = Put(*g, 2, 3, UnitType::Chick);
    ASSERT_TRUE(ice && up);
    const char* funcs[] = {"frozen:3", "frozen", "thaw:4", ""};
    for (const char* f : funcs) {
        SCOPED_TRACE(f);
        // The settings are copied and wrapped in a new parser, so the change reaches this one prop
        // and not the data it was made from.
        PropData d = ice->Cfg->cfg;
        d.FuncOnCreate = f;
        auto parser = std::make_shared<PropDataParser>(d);
        ice->Cfg = parser;
        g->DoUnitCreateFunc({3, 3});
        EXPECT_FALSE(up->IsFrozen());
    }
}

TEST_F(BoardSetup, RefillDropsStartAboveTheBoardAndReportTheirFall) {
    gc->passedLevels = {1};
    Game* g = Show(1);
    ASSERT_NE(g, nullptr);
    // A cell is 180 units high and takes 0.14 s to fall through. The bounce covers 35 units twice,
    // adding about 0.054 s to the 0.42 s of a three-cell fall.
    const float bounce = 2 * 0.14f * 35.f / 180.f;
    // Drops whose kinds make no line, so nothing clears and refills while they fall.
    eng::Random::Seed(4);
    // Row and start row go down together: 2 from -1, 1 from -2, 0 from -3. Each drop therefore
    // falls three cells and reports the same time.
    for (int row = 2, rowInit = -1; row >= 0; --row, --rowInit) {
        SCOPED_TRACE(row);
        g->GridUnits[row][4]->ReturnToPool();
        const float t = g->CreateUnit(row, 4, true, true, rowInit);
        EXPECT_NEAR(t, 3 * 0.14f + bounce, 1e-5f);
        const Unit* u = g->GridUnits[row][4].Get();
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->Pos, Int2(row, 4));
        // The start height is counted up from row 0: start row -1 is 180 units above it and -3 is
        // 540.
        EXPECT_FLOAT_EQ(u->GetNode().LocalPosition().y, CellPos(0, 4).y + 180.f * float(-rowInit));
    }
    // The falls take about 0.474 s, so all three have landed by now.
    world.RunFor(0.6f, kDt);
    ASSERT_EQ(g->CurClearShotNum, 0) << "the drops made a line";
    for (int row = 0; row <= 2; ++row)
        EXPECT_NEAR(g->GridUnits[row][4]->GetNode().LocalPosition().y, CellPos(row, 4).y, 1e-3f);
}

TEST_F(BoardSetup, BackgroundPlaysForwardOnlyWhileSlowDuringTheDay) {
    gc->passedLevels = {1};
    Game* g = Show(1);
    ASSERT_NE(g, nullptr);
    eng::Node* dust = g->GetNode().AddChild("Dust");
    auto& fade = dust->Add<eng::TweenAnimation>();
    fade.Type = eng::TweenAnimation::Kind::Fade;
    fade.EndValue = {0, 0, 0};
    fade.Duration = 0.2f;
    // Without autoplay, the fade moves only when SetBgSpeed plays it.
    fade.AutoPlay = false;
    g->DoTAniBgs = {eng::Handle<eng::TweenAnimation>(&fade)};
    auto& scroll = g->GetNode().AddChild("Bg")->Add<eng::Animator>();
    g->AniSceneBg = eng::Handle<eng::Animator>(&scroll);
    world.Frame(kDt);

    // The cases share one fade and depend on their order. Opacity goes 0, 1, 0, 1, so each case
    // has to move it away from where the previous one left it.
    struct Case {
        Game::GameStatus status;
        float speed;
        float opacity;  // the fade's end (forward) or start (backward)
    } cases[] = {
        {Game::GameStatus::Gaming, 0.15f, 0},  // the slowest speed still counts as slow
        {Game::GameStatus::Gaming, 1.f, 1},
        {Game::GameStatus::Gaming, 0.1f, 0},
        {Game::GameStatus::Start, 0.1f, 1},  // before the day begins the calm never plays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.status)) + " " + std::to_string(c.speed));
        g->CurGameStatus = c.status;
        g->SetBgSpeed(c.speed);
        EXPECT_FLOAT_EQ(scroll.Speed, c.speed);
        // Longer than the 0.2 s fade, so it has reached one of its ends.
        world.RunFor(0.3f, kDt);
        EXPECT_NEAR(dust->Opacity(), c.opacity, 1e-4f);
    }
}

TEST(BoardGrid, IndexesAndBounds) {
    struct Case {
        int n;
        Int2 pos;
        // Row is n / 7 and column n % 7, so 48 gives (6, 6). C++ division truncates toward zero,
        // so -1 becomes (0, -1) and -8 becomes (-1, -1); both stay off the board through a
        // negative part.
        bool onBoard;
    } cases[] = {{0, {0, 0}, true},    {6, {0, 6}, true},   {7, {1, 0}, true},    {48, {6, 6}, true},
                 {-1, {0, -1}, false}, {49, {7, 0}, false}, {-8, {-1, -1}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(Game::GetGridPosByIndex(c.n), c.pos);
        EXPECT_EQ(Game::CheckGridPosViald(c.pos), c.onBoard);
        EXPECT_EQ(Game::CheckPosVaild(c.pos.x, c.pos.y), c.onBoard);
    }
    // Positions no index reaches: each bound of row and column on its own.
    struct Pos {
        Int2 pos;
        bool onBoard;
    } edges[] = {{{0, 7}, false},  {{6, 7}, false}, {{7, 6}, false}, {{3, -1}, false},
                 {{-1, 3}, false}, {{6, 0}, true},  {{0, 6}, true}};
    for (const Pos& e : edges) {
        SCOPED_TRACE(testing::Message() << e.pos.x << "," << e.pos.y);
        EXPECT_EQ(Game::CheckGridPosViald(e.pos), e.onBoard);
        EXPECT_EQ(Game::CheckPosVaild(e.pos.x, e.pos.y), e.onBoard);
        // The Int2 overload must agree with the one taking row and column separately.
        EXPECT_EQ(Game::CheckPosVaild(e.pos), e.onBoard);
    }
}

}  // namespace
}  // namespace boardtest
