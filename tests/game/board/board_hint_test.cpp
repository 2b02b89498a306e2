// The idle move hint: which move it points at, what blocks it, its clock, when it goes, and the
// shuffle of a board that has no move left.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

#include "PlayFixture.h"
#include "game/board/GameHint.h"

namespace boardtest {
namespace {

// Cells from 7 rows of tokens: C F R B animals ('*' iced), P a prop, '.' empty.
GameHint::Cells CellsOf(const std::vector<std::string>& rows) {
    GameHint::Cells cells{};
    for (int r = 0; r < 7; ++r) {
        std::istringstream in(rows[size_t(r)]);
        for (int c = 0; c < 7; ++c) {
            std::string t;
            in >> t;
            GameHint::Cell& cell = cells[r][c];
            if (t[0] == 'P') cell.kind = int8_t(UnitType::Prop);
            else if (t[0] != '.') cell.kind = int8_t(std::string("CFRB").find(t[0]));
            cell.frozen = t.find('*') != std::string::npos;
        }
    }
    return cells;
}

// A board with no line and no move at all: kind (column + 2 x row) mod 4.
std::vector<std::string> DeadRows() {
    std::vector<std::string> rows;
    for (int r = 0; r < 7; ++r) {
        std::string s;
        for (int c = 0; c < 7; ++c) s += std::string(c ? " " : "") + "CFRB"[(c + 2 * r) % 4];
        rows.push_back(s);
    }
    return rows;
}

// Tombstones everywhere but the given cells, so that only the moves a case builds exist.
std::vector<std::string> Island(const std::map<std::pair<int, int>, std::string>& put) {
    std::vector<std::string> rows;
    for (int r = 0; r < 7; ++r) {
        std::string s;
        for (int c = 0; c < 7; ++c) {
            auto it = put.find({r, c});
            s += (c ? " " : "") + (it == put.end() ? std::string("P7") : it->second);
        }
        rows.push_back(s);
    }
    return rows;
}

// Row 0 "F C R B F R B" over two chicks in column 0: the only move is (0,1) left, lining up 2.
const std::map<std::pair<int, int>, std::string> kIslandA = {
    {{0, 0}, "F"}, {{0, 1}, "C"}, {{0, 2}, "R"}, {{0, 3}, "B"}, {{0, 4}, "F"}, {{0, 5}, "R"}, {{0, 6}, "B"},
    {{1, 0}, "C"}, {{2, 0}, "C"}};

TEST(HintScan, PrefersTheLongestLineUpAndTheLastAmongEquals) {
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
        const GameHint::Move m = GameHint::FindBest(CellsOf(k.rows));
        EXPECT_EQ(m.Count, k.count);
        if (k.count == 0) continue;
        EXPECT_EQ(m.From, k.from);
        EXPECT_EQ(m.Dir, k.dir);
    }
}

TEST(HintScan, FrozenPiecesAndPropsBlockTheMove) {
    // The chick at (0,1) moves left into (0,0) and lines up the two chicks below it.
    const std::vector<std::string> open = {"F C R B C F R", "C B F R B C F", "C F B C F R C", "B R C F R B F",
                                           "R B F C B F R", "F C R B C F B", "B R C F R B C"};
    EXPECT_GE(GameHint::FindBest(CellsOf(open)).Count, 2);
    GameHint::Cells cells = CellsOf(open);
    Int2 out[12];
    EXPECT_EQ(GameHint::LineUp(cells, {0, 0}, int(UnitType::Chick), Direction::Type::Left, out), 2);
    cells[0][0].frozen = true;  // the destination iced
    EXPECT_EQ(GameHint::LineUp(cells, {0, 0}, int(UnitType::Chick), Direction::Type::Left, out), 0);
    cells = CellsOf(open);
    cells[0][0].kind = int8_t(UnitType::Prop);  // a prop in the destination
    EXPECT_EQ(GameHint::LineUp(cells, {0, 0}, int(UnitType::Chick), Direction::Type::Left, out), 0);
    cells = CellsOf(open);
    cells[1][0].frozen = true;  // an iced piece between the destination and the line
    EXPECT_EQ(GameHint::LineUp(cells, {0, 0}, int(UnitType::Chick), Direction::Type::Left, out), 0);
}

struct HintBoard : PlayWorld {
    GameHint& Hint() { return *g->gameHint; }
    void Idle(float seconds) {
        for (float t = 0; t < seconds; t += kDt) world.Frame(kDt);
    }
};

const std::vector<std::string> kOneMove = Island(kIslandA);

TEST_F(HintBoard, ShownAfterFiveIdleSecondsAndClearedByAnyTouch) {
    SetBoard(kOneMove);
    Settle();
    Hint().ResetTimer();
    Idle(4.9f);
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
    // The clock stops while the hint shows; a tap off the board clears it and puts the piece back.
    Hint().LastTapTimer = 0;
    Idle(1);
    EXPECT_EQ(Hint().LastTapTimer, 0);
    g->OnTapGesture(-5000, -5000);
    EXPECT_FALSE(Hint().curMatch.IsActive());
    EXPECT_EQ(moved->GetNode().LocalPosition().x, home.x);
    EXPECT_EQ(Hint().LastTapTimer, 0);
    Idle(5.1f);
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
        Idle(6);
        EXPECT_FALSE(Hint().curMatch.IsActive());
        k.unblock();
        Idle(5.1f);
        EXPECT_TRUE(Hint().curMatch.IsActive());
        Hint().Clear();
    }
}

TEST_F(HintBoard, SettleCheckAndSkillButtonRestartTheClock) {
    SetBoard(kOneMove);
    Settle();
    Idle(4);
    g->DoCheckStatus();
    Idle(4);
    EXPECT_FALSE(Hint().curMatch.IsActive());
    g->OnSkill(0);  // restarts it, and skill-target mode stops it
    g->OnSkill(0);
    Idle(4);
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
    ASSERT_EQ(GameHint::FindBest(before).Count, 0);
    ASSERT_FALSE(GameHint::HasMergePair(before));
    std::map<int, int> kinds;
    for (const auto& row : before)
        for (const auto& c : row) ++kinds[c.kind];
    const Unit* prop = At(3, 0);
    const Unit* iced = At(3, 1);

    eng::LogCapture log;
    Hint().ResetTimer();
    Idle(5.1f);
    Settle();
    const GameHint::Cells after = Hint().ReadCells();
    std::map<int, int> kindsAfter;
    for (const auto& row : after)
        for (const auto& c : row) ++kindsAfter[c.kind];
    EXPECT_EQ(kindsAfter, kinds);
    EXPECT_EQ(At(3, 0), prop);
    EXPECT_EQ(At(3, 1), iced);
    EXPECT_TRUE(At(3, 1)->IsFrozen());
    EXPECT_FALSE(GameHint::HasLine(after));
    EXPECT_GT(GameHint::FindBest(after).Count, 0);
    EXPECT_TRUE(log.Contains("GameHint ShuffleDeadBoard:no move left"));
    // Every piece stands on its own cell again and the board takes moves.
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 7; ++c) {
            EXPECT_EQ(At(r, c)->Pos, Int2(r, c));
            EXPECT_FLOAT_EQ(At(r, c)->GetNode().LocalPosition().x, CellPos(r, c).x);
        }
    EXPECT_EQ(g->CurCtrlStatus, Game::ControlStatus::Enable);
    Idle(5.1f);
    EXPECT_TRUE(Hint().curMatch.IsActive());
}

TEST_F(HintBoard, ABoardThatCanOnlyMergeIsLeftAlone) {
    std::vector<std::string> rows = DeadRows();
    rows[0][0] = 'F';  // (0,0) F beside (0,1) F: no line, but a merge
    SetBoard(rows);
    Settle();
    ASSERT_EQ(GameHint::FindBest(Hint().ReadCells()).Count, 0);
    const Unit* corner = At(0, 0);
    Hint().ResetTimer();
    Idle(5.1f);
    EXPECT_FALSE(Hint().curMatch.IsActive());
    EXPECT_EQ(At(0, 0), corner);
    EXPECT_EQ(g->CurCtrlStatus, Game::ControlStatus::Enable);
}

}  // namespace
}  // namespace boardtest
