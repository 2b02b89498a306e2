// The board's rules on their own, without a world: lines and groups, the refill plan, the cells a
// clear hits, skill areas, the scene choice, the hint scan and the shuffle of a dead board.
// This binary links the rules library and nothing of the engine.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "BoardRows.h"
#include "game/board/BoardModel.h"

namespace {
using boardrows::CellsOf;
using boardrows::DeadRows;
using boardrows::Island;
using boardrows::kIslandA;
using boardrows::ModelOf;
using CellList = BoardModel::CellList;

// The game's stream is a seeded mt19937 behind a uniform draw; so is this one.
struct SeededStream : RandomStream {
    std::mt19937 engine;
    int draws = 0;
    explicit SeededStream(uint32_t seed) : engine(seed) {}
    int Range(int a, int b) override {
        ++draws;
        if (b <= a) return a;
        return std::uniform_int_distribution<int>(a, b - 1)(engine);
    }
};

// Answers the given draws in turn (clamped into range), then a.
struct ScriptedStream : RandomStream {
    std::vector<int> answers;
    size_t next = 0;
    int Range(int a, int b) override {
        const int v = next < answers.size() ? answers[next++] : a;
        return b <= a ? a : std::clamp(v, a, b - 1);
    }
};

std::vector<std::string> Rows(std::vector<std::string> rows) {
    while (rows.size() < 7) rows.push_back(". . . . . . .");
    return rows;
}

TEST(BoardModelLines, RunsOfThreeAndTheirGroups) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        std::vector<CellList> lines;   // FindLines(false)
        std::vector<CellList> groups;  // FindLines(true)
    };
    const Case cases[] = {
        {"two equal make nothing", Rows({"C C F . . . ."}), {}, {}},
        {"a row of three", Rows({"C C C F . . ."}), {{{0, 0}, {0, 1}, {0, 2}}}, {{{0, 0}, {0, 1}, {0, 2}}}},
        {"a row of five is one line", Rows({"F F F F F . ."}),
         {{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}}, {{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}}},
        {"props and holes break runs, ice does not", Rows({"C C P7 C C . C", "R R . R R R* ."}),
         {{{1, 3}, {1, 4}, {1, 5}}}, {{{1, 3}, {1, 4}, {1, 5}}}},
        {"a cross joins without repeats", Rows({". B . . . . .", "B B B . . . .", ". B . . . . ."}),
         {{{1, 0}, {1, 1}, {1, 2}}, {{0, 1}, {1, 1}, {2, 1}}},
         {{{1, 0}, {1, 1}, {1, 2}, {0, 1}, {2, 1}}}},
        {"lines side by side stay apart", Rows({"C C C . . . .", "F F F . . . ."}),
         {{{0, 0}, {0, 1}, {0, 2}}, {{1, 0}, {1, 1}, {1, 2}}},
         {{{0, 0}, {0, 1}, {0, 2}}, {{1, 0}, {1, 1}, {1, 2}}}},
        // Rows first, then columns: the column (found last) joins the nearest earlier row it touches.
        {"a column joins the earlier row it touches", Rows({"R R R . . . .", "R F F F . . .", "R . . . . . ."}),
         {{{0, 0}, {0, 1}, {0, 2}}, {{1, 1}, {1, 2}, {1, 3}}, {{0, 0}, {1, 0}, {2, 0}}},
         {{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {2, 0}}, {{1, 1}, {1, 2}, {1, 3}}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        BoardModel m = ModelOf(k.rows);
        EXPECT_EQ(m.FindLines(false), k.lines);
        EXPECT_EQ(m.FindLines(true), k.groups);
        EXPECT_EQ(m.FindLines(false), k.lines);  // each result is its own, found anew
    }
}

TEST(BoardModelLines, RepeatsAndSharedCells) {
    std::vector<int> v{3, 1, 3, 2, 1};
    EXPECT_EQ(BoardModel::RemoveRepeatList(v), (std::vector<int>{3, 1, 2}));
    EXPECT_TRUE(BoardModel::CheckUnitList(CellList{{0, 0}, {1, 1}}, CellList{{2, 2}, {1, 1}}));
    EXPECT_FALSE(BoardModel::CheckUnitList(CellList{{0, 0}}, CellList{{0, 1}}));
}

TEST(BoardModelFill, PiecesFallAndNewOnesStackAboveTheTop) {
    // Column 0: holes at rows 6 and 3; column 2 empty at its top; column 4 holds a prop over a hole.
    BoardModel m = ModelOf(DeadRows());
    m.At({6, 0}) = m.At({3, 0}) = m.At({0, 2}) = m.At({2, 4}) = {};
    m.At({1, 4}) = {int8_t(UnitType::Prop), false, 0, int(UnitPropType::PropTombstone)};
    const BoardModel::Cell fallingProp = m.At({1, 4});
    const BoardModel::Cell bottom = m.At({5, 0});
    std::vector<BoardModel::FillStep> plan;
    ASSERT_TRUE(m.PlanFill(plan));
    using S = BoardModel::FillStep;
    const std::vector<S> want = {
        {false, {5, 0}, {6, 0}, 0}, {false, {4, 0}, {5, 0}, 0}, {false, {2, 0}, {4, 0}, 0},
        {false, {1, 0}, {3, 0}, 0}, {false, {0, 0}, {2, 0}, 0}, {true, {-1, -1}, {1, 0}, -1},
        {true, {-1, -1}, {0, 0}, -2},
        {true, {-1, -1}, {0, 2}, -1},
        {false, {1, 4}, {2, 4}, 0}, {false, {0, 4}, {1, 4}, 0}, {true, {-1, -1}, {0, 4}, -1},
    };
    ASSERT_EQ(plan.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plan[i].isNew, want[i].isNew);
        EXPECT_EQ(plan[i].to, want[i].to);
        if (!want[i].isNew) {
            EXPECT_EQ(plan[i].from, want[i].from);
        }
        EXPECT_EQ(plan[i].rowInit, want[i].rowInit);
    }
    // The model follows the falls: what fell stands lower, the cells of new pieces stay empty.
    EXPECT_EQ(m.At({6, 0}).kind, bottom.kind);
    EXPECT_EQ(m.At({2, 4}).prop, fallingProp.prop);
    EXPECT_TRUE(m.At({0, 0}).Empty() && m.At({1, 0}).Empty() && m.At({0, 2}).Empty());
    // A full board plans nothing.
    BoardModel full = ModelOf(DeadRows());
    EXPECT_FALSE(full.PlanFill(plan));
    EXPECT_TRUE(plan.empty());
}

TEST(BoardModelProps, ALineHitsPropsAndIceOnEverySideOnce) {
    // The lines of row 1 touch props above (0,0) and (0,1), ice below (2,1), and the prop between
    // them (1,3), which both lines touch and which is hit once. Plain animals next to them are not hit.
    BoardModel m = ModelOf(Rows({"P7 P7 C . . . .", "F F F P5 C C C", "C R* C . . . ."}));
    const BoardModel::Groups& groups = m.FindLines(true);
    ASSERT_EQ(groups.size(), 2u);
    std::set<std::pair<int, int>> hit;
    const CellList& hits = m.PropHits(groups);
    for (Int2 p : hits) hit.insert({p.x, p.y});
    EXPECT_EQ(hits.size(), hit.size());
    EXPECT_EQ(hit, (std::set<std::pair<int, int>>{{0, 0}, {0, 1}, {2, 1}, {1, 3}}));
    // One cell's neighbours: up, down, left, right, only those on the board.
    CellList around;
    m.PropNeighbours({0, 1}, around);
    EXPECT_EQ(around, (CellList{{0, 0}}));
    around.clear();
    m.PropNeighbours({1, 1}, around);
    EXPECT_EQ(around, (CellList{{0, 1}, {2, 1}}));
}

TEST(BoardModelSkills, AreasGrowByLevelAndTheRabbitPullsTheNearest) {
    // Sizes by level 0..3 (a level above 3 reaches as far as 3); the rabbit has no area.
    const std::pair<UnitType, std::vector<size_t>> sizes[] = {
        {UnitType::Chick, {4, 8, 12, 20}}, {UnitType::Frog, {4, 8, 12, 24}}, {UnitType::Bear, {4, 6, 8, 12}}};
    for (const auto& [kind, want] : sizes) {
        SCOPED_TRACE(std::string(UnitTypeName(kind)));
        for (int level = 0; level < 4; ++level) {
            const auto& area = BoardModel::SkillArea(kind, level);
            EXPECT_EQ(area.size(), want[size_t(level)]);
            // Each level keeps the lower one's cells first, in their order, and repeats none.
            if (level > 0) {
                const auto& lower = BoardModel::SkillArea(kind, level - 1);
                EXPECT_TRUE(std::equal(lower.begin(), lower.end(), area.begin()));
            }
            std::set<std::pair<int, int>> distinct;
            for (Int2 o : area) distinct.insert({o.x, o.y});
            EXPECT_EQ(distinct.size(), area.size());
            EXPECT_FALSE(distinct.count({0, 0}));
        }
        EXPECT_EQ(BoardModel::SkillArea(kind, 9), BoardModel::SkillArea(kind, 3));
        EXPECT_EQ(BoardModel::SkillArea(kind, -1), BoardModel::SkillArea(kind, 0));
    }
    EXPECT_TRUE(BoardModel::SkillArea(UnitType::Rabbit, 3).empty());
    EXPECT_TRUE(BoardModel::SkillArea(UnitType::Prop, 0).empty());

    // Rabbits everywhere on row 3 and column 3 (iced ones too); the target at (3,3).
    std::vector<std::string> rows = Rows({". . . R . . .", ". . . R . . .", ". . . R* . . .", "R R R R R R R",
                                          ". . . R . . .", ". . . R . . .", ". . . R . . ."});
    BoardModel m = ModelOf(rows);
    CellList pulled;
    m.RabbitPull({3, 3}, UnitType::Rabbit, 0, pulled);
    // Distance 1 first, in row order: (2,3) (3,2) (3,4) (4,3).
    EXPECT_EQ(pulled, (CellList{{2, 3}, {3, 2}, {3, 4}, {4, 3}}));
    m.RabbitPull({3, 3}, UnitType::Rabbit, 3, pulled);
    EXPECT_EQ(pulled.size(), 12u);  // all of them but the target
    m.RabbitPull({3, 3}, UnitType::Frog, 3, pulled);
    EXPECT_TRUE(pulled.empty());
    EXPECT_EQ(BoardModel::RabbitGatherCount(1), 7);
    EXPECT_EQ(BoardModel::RabbitGatherCount(2), 11);
}

TEST(BoardModelScene, SkipsTheLastFiveDaysScenesAndFallsBackToAll) {
    const std::vector<int> ids = {1, 2, 3};
    struct Case {
        const char* what;
        std::vector<int> passed;
        std::set<int> allowed;  // indexes
    };
    const Case cases[] = {
        {"recent ones skipped", {9, 1, 3}, {1}},
        {"only the last five count", {2, 1, 9, 9, 9, 9, 3}, {0, 1}},
        {"every one recent: all of them", {1, 2, 3}, {0, 1, 2}},
        {"nothing played yet", {}, {0, 1, 2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::set<int> seen;
        for (uint32_t seed = 1; seed <= 60; ++seed) {
            SeededStream rnd(seed);
            seen.insert(BoardModel::ChooseScene(ids, k.passed, rnd));
            EXPECT_EQ(rnd.draws, 1);  // one draw a day, whatever the case
        }
        EXPECT_EQ(seen, k.allowed);
    }
    SeededStream rnd(1);
    EXPECT_EQ(BoardModel::ChooseScene({}, {1}, rnd), -1);
    EXPECT_EQ(rnd.draws, 0);
}

TEST(BoardModelHint, PrefersTheLongestLineUpAndTheLastAmongEquals) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        Int2 from;
        Direction::Type dir;
        int count;
    };
    auto join = [](std::map<std::pair<int, int>, std::string> a, const std::map<std::pair<int, int>, std::string>& b) {
        a.insert(b.begin(), b.end());
        return a;
    };
    // The same island two rows lower: found later in the scan.
    std::map<std::pair<int, int>, std::string> islandB;
    for (auto [rc, k] : kIslandA) islandB[{rc.first + 4, rc.second}] = k;
    // (2,3) moving left lines up B B in its row and B above and below: 4.
    const std::map<std::pair<int, int>, std::string> cross = {{{2, 0}, "B"}, {{2, 1}, "B"}, {{2, 2}, "F"},
                                                              {{2, 3}, "B"}, {{1, 2}, "B"}, {{3, 2}, "B"}};
    // The corner chick's first move (right, lining up 2) is its only one: its better one (down,
    // lining up 4) is never looked at, so the chick at (1, 1) moving left (3) is shown.
    const std::map<std::pair<int, int>, std::string> corner = {
        {{0, 0}, "C"}, {{0, 1}, "F"}, {{0, 2}, "C"}, {{0, 3}, "C"}, {{1, 0}, "F"},
        {{1, 1}, "C"}, {{1, 2}, "C"}, {{2, 0}, "C"}, {{3, 0}, "C"}};
    const Case cases[] = {
        {"nothing on a dead board", DeadRows(), {-1, -1}, Direction::Type::None, 0},
        {"a piece's first move only", Island(corner), {1, 1}, Direction::Type::Left, 3},
        {"one move", Island(kIslandA), {0, 1}, Direction::Type::Left, 2},
        {"two of two: the later", Island(join(kIslandA, islandB)), {4, 1}, Direction::Type::Left, 2},
        {"row and column beat a later two", Island(join(cross, islandB)), {2, 3}, Direction::Type::Left, 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const BoardModel::Move m = BoardModel::FindBest(CellsOf(k.rows));
        EXPECT_EQ(m.Count, k.count);
        if (k.count == 0) continue;
        EXPECT_EQ(m.From, k.from);
        EXPECT_EQ(m.Dir, k.dir);
    }
}

TEST(BoardModelHint, FrozenPiecesAndPropsBlockTheMove) {
    // The chick at (0,1) moves left into (0,0) and lines up the two chicks below it.
    const std::vector<std::string> open = {"F C R B C F R", "C B F R B C F", "C F B C F R C", "B R C F R B F",
                                           "R B F C B F R", "F C R B C F B", "B R C F R B C"};
    EXPECT_GE(BoardModel::FindBest(CellsOf(open)).Count, 2);
    BoardModel::Cells cells = CellsOf(open);
    Int2 out[12];
    EXPECT_EQ(BoardModel::LineUp(cells, {0, 0}, int(UnitType::Chick), Direction::Type::Left, out), 2);
    cells[0][0].frozen = true;  // the destination iced
    EXPECT_EQ(BoardModel::LineUp(cells, {0, 0}, int(UnitType::Chick), Direction::Type::Left, out), 0);
    cells = CellsOf(open);
    cells[0][0].kind = int8_t(UnitType::Prop);  // a prop in the destination
    EXPECT_EQ(BoardModel::LineUp(cells, {0, 0}, int(UnitType::Chick), Direction::Type::Left, out), 0);
    cells = CellsOf(open);
    cells[1][0].frozen = true;  // an iced piece between the destination and the line
    EXPECT_EQ(BoardModel::LineUp(cells, {0, 0}, int(UnitType::Chick), Direction::Type::Left, out), 0);
}


// A dead board's shuffle: kinds kept, props and ice where they were, no line, a move.
TEST(BoardModelShuffle, PlansADealWithAMoveAndNoLine) {
    std::vector<std::string> rows = DeadRows();
    rows[3] = "P7 B* C F R B P7";
    const BoardModel::Cells cells = CellsOf(rows);
    ASSERT_EQ(BoardModel::FindBest(cells).Count, 0);
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        SeededStream rnd(seed);
        std::vector<BoardModel::ShuffleMove> plan;
        int movable = 0;
        ASSERT_TRUE(BoardModel::PlanShuffle(cells, rnd, plan, movable));
        EXPECT_EQ(movable, 49 - 3);
        ASSERT_EQ(plan.size(), size_t(movable));
        BoardModel::Cells after = cells;
        std::set<std::pair<int, int>> froms, tos;
        for (const auto& m : plan) {
            EXPECT_TRUE(cells[m.from.x][m.from.y].Movable());
            after[m.to.x][m.to.y] = cells[m.from.x][m.from.y];
            froms.insert({m.from.x, m.from.y});
            tos.insert({m.to.x, m.to.y});
        }
        EXPECT_EQ(froms.size(), plan.size());
        EXPECT_EQ(tos, froms);  // a permutation of the movable cells
        EXPECT_FALSE(BoardModel::HasLine(after));
        EXPECT_GT(BoardModel::FindBest(after).Count, 0);
        EXPECT_EQ(after[3][0].kind, int8_t(UnitType::Prop));
        EXPECT_TRUE(after[3][1].frozen);
        // The same stream gives the same plan.
        SeededStream again(seed);
        std::vector<BoardModel::ShuffleMove> replay;
        ASSERT_TRUE(BoardModel::PlanShuffle(cells, again, replay, movable));
        EXPECT_EQ(again.draws, rnd.draws);
        for (size_t i = 0; i < plan.size(); ++i) EXPECT_EQ(replay[i].from, plan[i].from);
    }
}

TEST(BoardModelShuffle, NoArrangementLeavesTheBoardAlone) {
    // Two animals of different kinds, far apart among props: no deal gives them a move.
    const BoardModel::Cells cells = CellsOf(Island({{{0, 0}, "C"}, {{6, 6}, "F"}}));
    ScriptedStream rnd;
    std::vector<BoardModel::ShuffleMove> plan;
    int movable = 0;
    EXPECT_FALSE(BoardModel::PlanShuffle(cells, rnd, plan, movable));
    EXPECT_EQ(movable, 2);
    EXPECT_TRUE(plan.empty());
    // Fewer than two movable animals: nothing to shuffle, no draw.
    SeededStream none(1);
    EXPECT_FALSE(BoardModel::PlanShuffle(CellsOf(Island({{{0, 0}, "C"}})), none, plan, movable));
    EXPECT_EQ(none.draws, 0);
}

}  // namespace
