#pragma once
#include <string_view>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "game/common/GameTypes.h"

namespace eng {
class Node;
}
class Game;

// The keyboard's cell on a board: a bright outline, apart from the selection frame, that the
// arrow keys walk over the 7 x 7. Picking and moving go through the board's own gesture
// handlers at the cell's screen point, so a key does exactly what the matching tap or swipe does.
// Every board starts with the cursor on the middle cell; the outline shows from the first key
// that reaches the board.
// Usage: BoardCursor& c = BoardCursor::Ensure(board); c.Step(Direction::Type::Left); c.Pick();
class BoardCursor : public eng::Component {
public:
    static constexpr Int2 START_CELL{3, 3};
    static constexpr float OUTLINE_SIZE = 196;     // board units: a little larger than a cell
    static constexpr float OUTLINE_WIDTH = 16;

    std::string_view TypeName() const override { return "BoardCursor"; }

    // The board's cursor, made on first use.
    static BoardCursor& Ensure(Game& board);
    static BoardCursor* Find(const Game& board);

    Int2 Cell() const { return m_cell; }
    bool Shown() const;
    // An arrow: with a piece picked, the move toward that neighbour (a swipe from the pick);
    // otherwise the cursor steps one cell, stopping at the edges.
    void Step(Direction::Type dir);
    // Space or Enter: a tap on the cursor's cell (picks, drops the pick, moves onto a picked
    // neighbour, or fires the chosen skill in skill-target mode).
    void Pick();
    // H: the move hint now, as the idle clock would show it (also with the idle hint off); only
    // on a board open to moves, outside skill-target mode, with no hint shown yet.
    void AskHint();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    Game* Board() const;
    bool ScreenPoint(Int2 cell, float& x, float& y) const;
    void Show();
    void Place();

    Int2 m_cell = START_CELL;
    eng::Handle<eng::Node> m_outline;
};
