#pragma once
// The idle move hint of a board: after more than AutoHintInterval idle seconds on a board at rest
// the piece of the move that lines up the most pieces nudges toward its neighbour and the pieces
// it would line up with light up. The board drives it every frame and clears it on every touch.
//   board.gameHint = std::make_shared<GameHint>(board);
//   board.gameHint->Update(dt);   // the board's per-frame handler
//   board.gameHint->Clear();      // any touch
//
// A board with no line-making exchange and no two equal movable neighbours traps the player: the
// idle scan then shuffles its movable animals in place (props and ice stay) into an arrangement
// with no ready line and at least one move.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/scene/Object.h"
#include "game/common/GameTypes.h"

class Game;
class Unit;

class GameHint {
public:
    // One possible move: HintUnit moves toward HintUnitDir and lines up with HintUnits.
    struct GameHintOneMatch {
        std::vector<eng::Handle<Unit>> HintUnits;
        eng::Handle<Unit> HintUnit;
        Direction::Type HintUnitDir = Direction::Type::None;
        bool IsActive() const { return !HintUnits.empty(); }
    };

    // What the scan reads of a board: one entry per cell.
    struct Cell {
        int8_t kind = -1;  // -1 empty, a UnitType value otherwise (Prop for props)
        bool frozen = false;
    };
    using Cells = std::array<std::array<Cell, BoardConst::COLUMN_COUNT>, BoardConst::ROW_COUNT>;

    // The best move of a board of cells, in cells: From moves toward Dir; Count pieces line up,
    // whose cells are Line[0 .. Count).
    struct Move {
        Int2 From{-1, -1};
        Direction::Type Dir = Direction::Type::None;
        int Count = 0;
        std::array<Int2, 12> Line{};
    };

    float AutoHintInterval = 5;  // idle seconds before a hint is shown; follows the player's hint delay
    Game* game = nullptr;
    GameHintOneMatch curMatch;
    float LastTapTimer = 0;

    explicit GameHint(Game& board);

    void Update(float dt);  // the per-frame step
    void ResetTimer() { LastTapTimer = 0; }
    void TriggerHint();
    std::optional<GameHintOneMatch> CheckUnit(Unit* u, int iTarget, int jTarget);
    std::vector<Unit*> CheckUnitChange(Int2 pos, UnitType t, Direction::Type dir);
    void ShowHint();
    void Clear();

    // The scan over a board of cells: the move that lines up the most pieces (the last one found
    // in row order among equals); Count 0 when no exchange makes a line.
    static Move FindBest(const Cells& cells);
    // Pieces that would line up with a piece of kind t moved into pos in direction dir; writes
    // their cells into out (at most 12) and returns how many.
    static int LineUp(const Cells& cells, Int2 pos, int t, Direction::Type dir, Int2* out);
    static bool HasLine(const Cells& cells);         // a line of three as the settle check finds them
    static bool HasMergePair(const Cells& cells);    // two equal movable animals side by side
    Cells ReadCells() const;

    // Shuffles the movable animals in place into an arrangement with no line and at least one
    // move (a line-making exchange, or failing that a merge), with a short slide; false when no
    // such arrangement was found (the board is left alone).
    bool ShuffleDeadBoard();

    static constexpr float SHUFFLE_SLIDE_TIME = 0.3f;  // every shuffled piece slides to its new cell in this time
};
