/*
 * Finds a move to suggest when the player is idle, shows it, and rearranges a board that has no
 * move left. Update counts idle time and calls TriggerHint, which asks BoardModel for the best
 * move on a snapshot of the cells, stores it in curMatch and lets ShowHint light the pieces. Clear
 * undoes that display and restarts the count. When neither an exchange nor a merge exists,
 * ShuffleDeadBoard applies a planned arrangement and slides the pieces, with player control
 * disabled until they have arrived.
 */
#include "game/board/GameHint.h"

#include <algorithm>
#include <string>

#include "engine/anim/Tween.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "game/board/Game.h"
#include "game/common/GameRandom.h"
#include "game/common/PlayerSettings.h"
#include "game/pieces/Unit.h"
#include "game/ui/UIManager.h"

GameHint::GameHint(Game& board) : game(&board) {}

void GameHint::Update(float dt) {
    if (!game) return;
    const eng::Node* mask = game->ObjUnitsMask.Get();
    const bool skillMode = mask && mask->ActiveSelf();
    // Idle time grows only while the player could move and no hint is showing. Otherwise the timer
    // keeps its value instead of restarting, so closing a popup resumes the count.
    if (!UIManager::HasPopupUIOpen() && game->CurGameStatus == Game::GameStatus::Gaming && !skillMode &&
        game->PosSelect == BoardConst::UNSELECT_POS && !curMatch.IsActive())
        LastTapTimer += dt;
    AutoHintInterval = PlayerSettings::HintIntervalSeconds();  // the player's choice, 5 s unless changed
    if (LastTapTimer > AutoHintInterval) {
        TriggerHint();
        // Restarted even when no hint appeared, so the full scan runs once per interval and not on
        // every frame.
        LastTapTimer = 0;
    }
}

GameHint::Cells GameHint::ReadCells() const { return game ? game->ReadModel().cells : Cells{}; }

std::vector<Unit*> GameHint::CheckUnitChange(Int2 pos, UnitType t, Direction::Type dir) {
    std::vector<Unit*> out;
    if (!game || !Game::CheckPosVaild(pos)) return out;
    const Cells cells = ReadCells();
    // A line through one cell spans at most its row and its column, so this buffer has room for
    // both.
    Int2 line[BoardModel::COLUMNS + BoardModel::ROWS];
    const int n = BoardModel::LineUp(cells, pos, int(t), dir, line);
    for (int i = 0; i < n; ++i) out.push_back(game->GridUnits[line[i].x][line[i].y].Get());
    return out;
}

std::optional<GameHint::GameHintOneMatch> GameHint::CheckUnit(Unit* u, int iTarget, int jTarget) {
    if (!u || !game || !game->IsMovable(u)) return std::nullopt;
    for (const BoardModel::Step& s : BoardModel::HINT_STEPS) {
        const Int2 q{iTarget + s.dr, jTarget + s.dc};
        if (!Game::CheckPosVaild(q)) continue;
        const Unit* other = game->GridUnits[q.x][q.y].Get();
        // Two pieces of equal type merge instead of changing places, so such a neighbour offers no
        // exchange.
        if (!other || other->Type == u->Type) continue;
        std::vector<Unit*> line = CheckUnitChange(q, u->Type, s.dir);
        // One matching piece is not enough; at least two must line up. The first step that passes
        // is returned, not the longest line.
        if (line.size() <= 1) continue;
        GameHintOneMatch m;
        for (Unit* p : line) m.HintUnits.emplace_back(p);
        m.HintUnit = eng::Handle<Unit>(u);
        m.HintUnitDir = s.dir;
        return m;
    }
    return std::nullopt;
}

void GameHint::TriggerHint(bool asked) {
    if (!game) return;
    const Cells cells = ReadCells();
    const Move best = BoardModel::FindBest(cells);
    if (best.Count == 0) {
        // A dead board: no exchange makes a line and nothing can merge. Shuffled only while at rest.
        bool moving = false;
        for (const auto& row : game->GridUnits)
            for (const auto& h : row)
                if (const Unit* u = h.Get(); u && u->IsMoving) moving = true;
        // Two equal neighbours can still be merged, so the board is dead only without such a pair.
        // Sliding pieces or disabled control mean the last move is still playing out.
        if (!BoardModel::HasMergePair(cells) && !moving && game->CurCtrlStatus == Game::ControlStatus::Enable) ShuffleDeadBoard();
        return;
    }
    if (!asked && !PlayerSettings::IsHintOn()) return;  // the scan above still mends a dead board
    GameHintOneMatch m;
    for (int i = 0; i < best.Count; ++i) m.HintUnits.emplace_back(game->GridUnits[best.Line[i].x][best.Line[i].y].Get());
    m.HintUnit = eng::Handle<Unit>(game->GridUnits[best.From.x][best.From.y].Get());
    m.HintUnitDir = best.Dir;
    curMatch = std::move(m);
    ShowHint();
}

void GameHint::ShowHint() {
    eng::Log::Info("ShowHint");
    for (const auto& h : curMatch.HintUnits)
        if (Unit* u = h.Get()) u->BeHint(true);
    if (Unit* u = curMatch.HintUnit.Get()) {
        u->BeHint(true);
        u->PlayHintAni(curMatch.HintUnitDir);
        if (game) game->ShowHintPointer(u->Pos, curMatch.HintUnitDir);
    }
}

void GameHint::Clear() {
    eng::Log::Info("Hint Clear");
    for (const auto& h : curMatch.HintUnits)
        if (Unit* u = h.Get()) u->BeHint(false);
    // An empty list makes IsActive false, which lets Update count idle time again.
    curMatch.HintUnits.clear();
    if (Unit* u = curMatch.HintUnit.Get()) {
        u->BeHint(false);
        u->ClearHintAni();
    }
    curMatch.HintUnit.Reset();
    curMatch.HintUnitDir = Direction::Type::None;
    if (game) game->HideHintPointer();
    LastTapTimer = 0;
}

bool GameHint::ShuffleDeadBoard() {
    if (!game) return false;
    GameRandom rnd;
    int movable = 0;
    if (!BoardModel::PlanShuffle(ReadCells(), rnd, m_shuffle, movable)) {
        // With fewer than two movable pieces there is nothing to exchange, so that failure is not
        // logged as an error.
        if (movable >= 2)
            eng::Log::Error("GameHint ShuffleDeadBoard error:no arrangement with a move for " +
                            std::to_string(movable) + " movable pieces");
        return false;
    }
    // Each piece keeps its number; the cells' positions are read before any piece moves.
    std::vector<Unit*> from(m_shuffle.size());
    std::vector<eng::Vec3> cellPos(m_shuffle.size());
    for (size_t i = 0; i < m_shuffle.size(); ++i) {
        const BoardModel::ShuffleMove& m = m_shuffle[i];
        from[i] = game->GridUnits[m.from.x][m.from.y].Get();
        cellPos[i] = game->GridUnits[m.to.x][m.to.y].Get()->GetNode().LocalPosition();
    }
    Clear();
    // Must run before the grid is rewritten, because SelectGrid finds the piece whose animation it
    // stops through the selected cell.
    game->SelectGrid(-1);
    game->CurCtrlStatus = Game::ControlStatus::Disable;
    struct Slide {
        Unit* u;
        eng::Vec3 to;
    };
    std::vector<Slide> slides;
    for (size_t i = 0; i < m_shuffle.size(); ++i) {
        const Int2 p = m_shuffle[i].to;
        Unit* u = from[i];
        // This overwrites a handle that a later move may need, which is why the pieces were
        // gathered in from beforehand. If A and B trade cells, B can no longer be found through
        // the grid once A is stored in its place.
        game->GridUnits[p.x][p.y] = eng::Handle<Unit>(u);
        if (u->Pos == p) continue;
        const eng::Vec3 start = u->GetNode().LocalPosition();
        u->SetPos(p.x, p.y, cellPos[i], false);
        // SetPos has been given the new cell, so the node is put back at its old position to let
        // the tween cover the distance.
        u->GetNode().SetLocalPosition(start);
        slides.push_back({u, cellPos[i]});
    }
    eng::Log::Info("GameHint ShuffleDeadBoard:no move left, " + std::to_string(slides.size()) + " pieces shuffled");
    // Each piece reports its arrival like any slide, so the last one's settle check opens the board again.
    for (const Slide& s : slides) {
        s.u->IsMoving = true;
        // The callback holds a handle and not the raw pointer, so a piece that is gone by the end
        // of the slide is skipped.
        const eng::Handle<Unit> h(s.u);
        eng::Tweens::LocalMove(s.u->GetNode(), s.to, SHUFFLE_SLIDE_TIME)
            .SetEase(eng::Ease::OutSine)
            .SetTarget(static_cast<const void*>(s.u))
            .OnComplete([h] {
                if (Unit* v = h.Get()) v->MoveOver();
            });
    }
    // Without a slide no arrival would be reported, so control is given back here.
    if (slides.empty()) game->CurCtrlStatus = Game::ControlStatus::Enable;
    ResetTimer();
    return true;
}
