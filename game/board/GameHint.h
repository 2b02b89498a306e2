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
#include "game/board/BoardModel.h"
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

    // The scan's view of a board and its answer (the board rules').
    using Cells = BoardModel::Cells;
    using Move = BoardModel::Move;

    float AutoHintInterval = 5;  // idle seconds before a hint is shown; follows the player's hint delay
    Game* game = nullptr;
    GameHintOneMatch curMatch;
    float LastTapTimer = 0;

    explicit GameHint(Game& board);

    void Update(float dt);  // the per-frame step
    void ResetTimer() { LastTapTimer = 0; }
    // asked: the player asked for it (the hint key), so it shows even with the idle hint off.
    void TriggerHint(bool asked = false);
    std::optional<GameHintOneMatch> CheckUnit(Unit* u, int iTarget, int jTarget);
    std::vector<Unit*> CheckUnitChange(Int2 pos, UnitType t, Direction::Type dir);
    void ShowHint();
    void Clear();

    Cells ReadCells() const;

    // Shuffles the movable animals in place into an arrangement with no line and at least one
    // move (a line-making exchange, or failing that a merge), with a short slide; false when no
    // such arrangement was found (the board is left alone).
    bool ShuffleDeadBoard();

    static constexpr float SHUFFLE_SLIDE_TIME = 0.3f;  // every shuffled piece slides to its new cell in this time

private:
    std::vector<BoardModel::ShuffleMove> m_shuffle;
};
