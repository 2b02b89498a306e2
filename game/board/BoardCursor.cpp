#include "game/board/BoardCursor.h"

#include <string>

#include "engine/render/Camera2D.h"
#include "engine/render/SceneDrawer.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "game/board/Game.h"
#include "game/board/GameHint.h"
#include "game/ui/FocusRing.h"

namespace {
constexpr eng::Color kOutlineColor{0.2f, 0.85f, 1.f, 1};  // apart from the selection frame's warm look
// A swipe made from the pick runs one cell's distance, well past the shortest swipe.
constexpr float kSwipeCells = 1;

Int2 Neighbour(Int2 p, Direction::Type dir) {
    switch (dir) {
        case Direction::Type::Up: return {p.x - 1, p.y};
        case Direction::Type::Down: return {p.x + 1, p.y};
        case Direction::Type::Left: return {p.x, p.y - 1};
        case Direction::Type::Right: return {p.x, p.y + 1};
        default: return p;
    }
}

eng::Node* CellAnchor(const Game& g, Int2 p) {
    eng::Node* grid = g.TsGrid.Get();
    if (!grid || !Game::CheckGridPosViald(p)) return nullptr;
    return grid->FindChild("cell_" + std::to_string(p.x * Game::COLUMNS + p.y));
}
}  // namespace

BoardCursor& BoardCursor::Ensure(Game& board) {
    if (BoardCursor* c = Find(board)) return *c;
    return board.GetNode().Add<BoardCursor>();
}

BoardCursor* BoardCursor::Find(const Game& board) { return board.GetNode().Get<BoardCursor>(); }

Game* BoardCursor::Board() const { return GetNode().Get<Game>(); }

void BoardCursor::Awake() { m_cell = START_CELL; }

void BoardCursor::OnDestroy() {
    if (eng::Node* o = m_outline.Get()) o->Destroy();
}

bool BoardCursor::Shown() const {
    const eng::Node* o = m_outline.Get();
    return o && o->ActiveSelf();
}

bool BoardCursor::ScreenPoint(Int2 cell, float& x, float& y) const {
    Game* g = Board();
    eng::Node* anchor = g ? CellAnchor(*g, cell) : nullptr;
    eng::Camera2D* cam = eng::SceneDrawer::FindCamera(GetWorld());
    if (!anchor || !cam) return false;
    const eng::Vec2 s = cam->WorldToScreen(anchor->WorldPosition());
    x = s.x;
    y = s.y;
    return true;
}

void BoardCursor::Show() {
    Game* g = Board();
    if (!g) return;
    if (!m_outline.Get()) {
        // Beside the selection frame, so it moves and scales with the board; added last, above the pieces.
        eng::Node* sel = g->ObjSelect.Get();
        eng::Node* parent = sel && sel->Parent() ? sel->Parent() : (g->TsGrid.Get() ? g->TsGrid.Get()->Parent() : nullptr);
        if (!parent) return;
        m_outline = FocusRing::MakeOutline(*parent, "BoardCursor", {OUTLINE_SIZE, OUTLINE_SIZE}, OUTLINE_WIDTH,
                                           kOutlineColor)->Self();
    }
    eng::Node* o = m_outline.Get();
    o->SetActive(true);
    Place();
}

void BoardCursor::Place() {
    Game* g = Board();
    eng::Node* o = m_outline.Get();
    eng::Node* anchor = g && o ? CellAnchor(*g, m_cell) : nullptr;
    if (anchor) o->SetWorldPosition(anchor->WorldPosition());
}

void BoardCursor::Step(Direction::Type dir) {
    Game* g = Board();
    if (!g) return;
    if (Game::CheckGridPosViald(g->PosSelect)) {
        // The pick moves toward that neighbour through the swipe's own rules; the cursor
        // follows the piece when the move was taken.
        const Int2 from = g->PosSelect;
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (!ScreenPoint(from, x0, y0)) return;
        float dx = 0, dy = 0;
        if (float ox, oy, nx, ny; ScreenPoint({0, 0}, ox, oy) && ScreenPoint({1, 1}, nx, ny)) {
            dx = (nx - ox) * kSwipeCells;
            dy = (oy - ny) * kSwipeCells;  // rows grow downward, screen y upward
        }
        x1 = x0;
        y1 = y0;
        switch (dir) {
            case Direction::Type::Up: y1 += dy; break;
            case Direction::Type::Down: y1 -= dy; break;
            case Direction::Type::Left: x1 -= dx; break;
            case Direction::Type::Right: x1 += dx; break;
            default: return;
        }
        g->OnSwipe(x0, y0, x1, y1, 0, 0);
        const Int2 to = Neighbour(from, dir);
        if (!Game::CheckGridPosViald(g->PosSelect) && Game::CheckGridPosViald(to)) m_cell = to;
        else m_cell = from;
        Show();
        return;
    }
    const Int2 to = Neighbour(m_cell, dir);
    if (Game::CheckGridPosViald(to)) m_cell = to;
    // Walking to a move is the player at work: the idle hint waits, a shown one stays to be followed.
    if (g->gameHint) g->gameHint->ResetTimer();
    Show();
}

void BoardCursor::Pick() {
    Game* g = Board();
    float x = 0, y = 0;
    if (!g || !ScreenPoint(m_cell, x, y)) return;
    Show();
    g->OnTapGesture(x, y);
}

void BoardCursor::AskHint() {
    Game* g = Board();
    if (!g || !g->gameHint || g->gameHint->curMatch.IsActive()) return;
    if (g->CurGameStatus != Game::GameStatus::Gaming || g->CurCtrlStatus != Game::ControlStatus::Enable ||
        g->IsSkillTargetMode())
        return;
    g->gameHint->TriggerHint(true);
}
