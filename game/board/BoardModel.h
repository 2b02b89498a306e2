#pragma once
// The rules of the board without its scene: a 7 x 7 of cells {kind, number, frozen, prop} and
// what the rules find on it (lines and groups, the refill plan, the cells a clear hits, skill
// areas, a new day's scene, the move hint, the shuffle of a dead board). Nothing here draws,
// animates or sees a piece; the board (Game) reads its pieces into a model, asks, and plays out
// the answer. Random draws come from the stream the caller passes, in the order the board
// has always made them.
//   BoardModel m;
//   m.At({0, 0}) = {int8_t(UnitType::Chick)};
//   const BoardModel::Groups& lines = m.FindLines(false);
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "game/common/GameTypes.h"
#include "game/common/RandomStream.h"

class BoardModel {
public:
    static constexpr int ROWS = BoardConst::ROW_COUNT;
    static constexpr int COLUMNS = BoardConst::COLUMN_COUNT;

    struct Cell {
        int8_t kind = -1;     // -1 empty, a UnitType value otherwise (Prop for every prop)
        bool frozen = false;  // an iced animal
        int num = 0;          // the piece's number
        int prop = 0;         // the UnitPropType value of a prop, 0 otherwise
        bool Empty() const { return kind < 0; }
        bool Animal() const { return kind >= 0 && kind < BOARD_ANIMAL_KIND_COUNT; }
        bool Movable() const { return Animal() && !frozen; }
    };
    using Cells = std::array<std::array<Cell, COLUMNS>, ROWS>;
    using CellList = std::vector<Int2>;
    using Groups = std::vector<CellList>;

    Cells cells{};

    BoardModel();

    static bool Inside(Int2 p) { return p.x >= 0 && p.x < ROWS && p.y >= 0 && p.y < COLUMNS; }
    Cell& At(Int2 p) { return cells[size_t(p.x)][size_t(p.y)]; }
    const Cell& At(Int2 p) const { return cells[size_t(p.x)][size_t(p.y)]; }
    void Clear() { cells = Cells{}; }

    // ---- Lines and groups ----
    // Runs of three or more equal animals in rows, then in columns (props and empty cells break
    // a run), in the order found. With join, lines that share a cell become one group: a later
    // line joins the nearest earlier one it touches, without repeats. The result lives in the
    // model until the next call with the same join.
    Groups& FindLines(bool join);
    // Joins the lines of `out` into groups as FindLines(true) does.
    void JoinLines(Groups& out);
    template <class T>
    static bool CheckUnitList(const std::vector<T>& a, const std::vector<T>& b) {
        for (const T& x : a)
            if (std::find(b.begin(), b.end(), x) != b.end()) return true;
        return false;
    }
    // Drops repeats in place, keeping the first of each.
    template <class T>
    static std::vector<T>& RemoveRepeatList(std::vector<T>& list) {
        size_t kept = 0;
        for (size_t i = 0; i < list.size(); ++i)
            if (std::find(list.begin(), list.begin() + std::ptrdiff_t(kept), list[i]) ==
                list.begin() + std::ptrdiff_t(kept))
                list[kept++] = list[i];
        list.resize(kept);
        return list;
    }

    // ---- Refill ----
    // One step of a refill: a piece falls from `from` to `to`, or (isNew) a new piece is made for
    // `to`, starting rowInit rows above the board's top (-1, -2, ... up a column).
    struct FillStep {
        bool isNew = false;
        Int2 from{-1, -1};
        Int2 to{-1, -1};
        int rowInit = 0;
    };
    // The refill column by column, bottom up: each empty cell takes the nearest piece above it,
    // or a new one when none is left; the model's cells follow (a new piece's cell stays empty
    // here, its kind is drawn by the board). False when nothing was empty.
    bool PlanFill(std::vector<FillStep>& out);

    // ---- Props ----
    // Appends the props and iced animals next to p (above, below, left, right).
    void PropNeighbours(Int2 p, CellList& out) const;
    // Those next to any cell of the groups, without repeats; lives in the model.
    CellList& PropHits(const Groups& groups);

    // ---- Skills ----
    // Offsets (rows, columns) a skill reaches from the tapped piece at talent level `level`, in
    // the order they are hit; the rabbit has none (empty). Levels above 3 reach no farther.
    static const std::vector<Int2>& SkillArea(UnitType kind, int level);
    static int RabbitGatherCount(int level);  // -1 for all of them
    // The cells of the pieces of `kind` (the target's, at `at`) the rabbit pulls in: nearest
    // first, row order among equals, at most RabbitGatherCount(level).
    void RabbitPull(Int2 at, UnitType kind, int level, CellList& out) const;

    // ---- A new day's scene ----
    // Index into `sceneIds` of a new day's scene: uniformly among those not played in the last
    // five days of `passed`, or among all when every one was; -1 when there is none.
    static int ChooseScene(const std::vector<int>& sceneIds, const std::vector<int>& passed, RandomStream& rnd);

    // ---- The move hint ----
    // The directions in the order the hint scan tries them, with the neighbour's offset.
    struct Step {
        Direction::Type dir;
        int dr, dc;
    };
    static constexpr Step HINT_STEPS[4] = {{Direction::Type::Right, 0, 1},
                                           {Direction::Type::Left, 0, -1},
                                           {Direction::Type::Up, -1, 0},
                                           {Direction::Type::Down, 1, 0}};
    // The best move of the cells: From moves toward Dir; Count pieces line up, whose cells are
    // Line[0 .. Count).
    struct Move {
        Int2 From{-1, -1};
        Direction::Type Dir = Direction::Type::None;
        int Count = 0;
        std::array<Int2, 12> Line{};
    };
    // The move that lines up the most pieces (the last one found in row order among equals);
    // Count 0 when no exchange makes a line. Merges are never hinted.
    static Move FindBest(const Cells& cells);
    // Pieces that would line up with a piece of kind t moved into pos in direction dir; writes
    // their cells into out (at most 12) and returns how many.
    static int LineUp(const Cells& cells, Int2 pos, int t, Direction::Type dir, Int2* out);
    static bool HasLine(const Cells& cells);       // a line of three as the settle check finds them
    static bool HasMergePair(const Cells& cells);  // two equal movable animals side by side

    // ---- The shuffle of a dead board ----
    // Where each movable animal goes: the piece at `from` moves to `to` (every movable cell is a
    // `to` once, in row order).
    struct ShuffleMove {
        Int2 to;
        Int2 from;
    };
    static constexpr int SHUFFLE_ATTEMPTS = 200;
    // Deals the movable animals' kinds anew (props and ice stay) into an arrangement with no line
    // and a line-making exchange, or failing that a merge; then which piece of each kind goes to
    // which of its kind's new cells. False when none was found (out is empty). `movable` is set
    // to the number of movable animals.
    static bool PlanShuffle(const Cells& cells, RandomStream& rnd, std::vector<ShuffleMove>& out, int& movable);

private:
    Groups m_lines;       // FindLines(false)
    Groups m_groups;      // FindLines(true)
    Groups m_spareLists;  // emptied lists kept with their capacity
    CellList m_run;
    CellList m_propHits;
    void AddList(Groups& list, const CellList& run);
};
