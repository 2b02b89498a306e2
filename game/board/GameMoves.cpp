// The player's moves: gestures to cells, the selection, merging and exchanging two pieces.
#include <algorithm>
#include <cmath>

#include "engine/platform/Platform.h"
#include "engine/render/SceneDrawer.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "game/board/Game.h"
#include "game/board/GameHint.h"
#include "game/common/SoundManager.h"
#include "game/common/TimerManager.h"
#include "game/pieces/MathEx.h"
#include "game/pieces/Unit.h"

// The recognisers hit-tested the press already: its hits name the cell.
void Game::OnSwipe(const eng::SwipeGesture& g) {
    const int s = GetCurGridSelect(g.pressHits);
    if (TakesSwipe())
        SwipeFromCell(s, g.start.x, g.start.y, g.end.x, g.end.y);
    else if (s >= 0)
        RefuseMove(GetGridPosByIndex(s));
}

void Game::OnTap(const eng::TapGesture& g) {
    const int n = GetCurGridSelect(g.pressHits);
    if (TakesTap())
        TapOnCell(n);
    else if (n >= 0)
        RefuseMove(GetGridPosByIndex(n));
}

// Every touch of a piece is answered: one the board does not take shakes that piece with a short
// knock, and changes nothing else. Before the day is played nothing is refused (the animals still
// run in, and a decided day's popup is on its way).
void Game::RefuseMove(Int2 at) {
    if (CurGameStatus != GameStatus::Gaming) return;
    Unit* u = UnitAt(at);
    if (!u || !u->IsUsingOutOfPool) return;
    u->PlayRefuseAni();
    SoundManager::PlaySound(SoundManager::SoundType::UnitRefuse, 1);
    ++m_refusedMoves;
}

// Accepts null, so callers can pass the result of UnitAt directly.
bool Game::IsMovable(const Unit* u) const { return u && u->Type != UnitType::Prop && !u->IsFrozen(); }

bool Game::AnyUnitMoving() const {
    for (const auto& row : GridUnits)
        for (const auto& cell : row)
            if (const Unit* u = cell.Get(); u && u->IsMoving) return true;
    return false;
}

bool Game::LastMoveSettled() const {
    // A move or skill while the last move has not been looked at on a board at rest would
    // overwrite the exchange that the check may have to undo.
    return !m_moveUnsettled && !AnyUnitMoving();
}

bool Game::CanStartMove() const { return CurChance > 0 && LastMoveSettled(); }

// Both cells must hold a piece, since the types are read without a check; the two gesture handlers
// make sure of it with IsMovable. Equal kinds merge, different kinds are exchanged.
void Game::StartPlayerMove(Int2 src, Int2 dst) {
    OnOneClearShotStart();
    m_moveUnsettled = true;
    if (UnitAt(src)->Type == UnitAt(dst)->Type) {
        DoMerge(src, dst, true);
    } else {
        // Cleared before the exchange so that DoCheckStatus undoes it if no line comes of it. A
        // merge needs no such step, as DoMerge sets the flag to true.
        CurChangeHasClear = false;
        DoChange(src, dst, true, false);
    }
    SelectGrid(-1);
}

bool Game::TakesTap() {
    if (gameHint) gameHint->Clear();  // any touch, whatever follows
    return CurCtrlStatus == ControlStatus::Enable && CurGameStatus == GameStatus::Gaming;
}

bool Game::TakesSwipe() {
    if (!TakesTap()) return false;
    const eng::Node* mask = ObjUnitsMask.Get();
    return !(mask && mask->ActiveSelf());
}

void Game::OnSwipe(float StartFocusX, float StartFocusY, float FocusX, float FocusY, float, float) {
    const int s = GetCurGridSelect(StartFocusX, StartFocusY);
    if (TakesSwipe())
        SwipeFromCell(s, StartFocusX, StartFocusY, FocusX, FocusY);
    else if (s >= 0)
        RefuseMove(GetGridPosByIndex(s));
}

void Game::SwipeFromCell(int s, float StartFocusX, float StartFocusY, float FocusX, float FocusY) {
    if (s < 0) return;
    const Int2 src = GetGridPosByIndex(s);
    const float dx = FocusX - StartFocusX, dy = FocusY - StartFocusY;
    Int2 dst;
    if (std::fabs(dx) > std::fabs(dy))
        dst = FocusX > StartFocusX ? Int2(src.x, src.y + 1) : Int2(src.x, src.y - 1);
    else  // a tie counts as vertical; screen y grows upward, rows downward
        dst = FocusY > StartFocusY ? Int2(src.x - 1, src.y) : Int2(src.x + 1, src.y);

    ReplayInput logged{.kind = ReplayInput::Kind::Swipe, .from = {src.x, src.y}, .to = {dst.x, dst.y}, .path = {}};
    const bool srcMovable = IsMovable(UnitAt(src));
    if (!CheckGridPosViald(dst) || !IsMovable(UnitAt(dst)) || !srcMovable) {
        RecordInput(logged);
        SelectGrid(-1);
        if (srcMovable) SelectGrid(s);
        RefuseMove(src);
        return;
    }
    if (!CanStartMove()) {
        RefuseMove(src);  // nothing happens on the board: nothing is logged
        return;
    }
    RecordInput(logged);
    StartPlayerMove(src, dst);
}

void Game::OnTapGesture(float FocusX, float FocusY) {
    const int n = GetCurGridSelect(FocusX, FocusY);
    if (TakesTap())
        TapOnCell(n);
    else if (n >= 0)
        RefuseMove(GetGridPosByIndex(n));
}

void Game::TapOnCell(int n) {
    const Int2 p = GetGridPosByIndex(n);
    // Logged only where the tap does something, just before it does.
    const ReplayInput logged{.kind = ReplayInput::Kind::Tap, .from = {p.x, p.y}, .path = {}};
    if (eng::Node* mask = ObjUnitsMask.Get(); mask && mask->ActiveSelf()) {
        // Skill-target mode: only a merged, movable animal can take the chosen skill; any other
        // tap leaves the mode on.
        if (Unit* u = UnitAt(p); u && u->CurNum > 1 && IsMovable(u)) {
            if (LastMoveSettled()) RecordInput(logged);
            DoSkill(*u);
        } else {
            RefuseMove(p);
        }
        return;
    }
    if (n < 0) return;
    if (p == PosSelect) {
        RecordInput(logged);
        SelectGrid(-1);
        return;
    }
    Unit* tapped = UnitAt(p);
    if (CheckGridPosViald(PosSelect) && Int2::Distance(PosSelect, p) <= 1 && IsMovable(tapped) &&
        IsMovable(UnitAt(PosSelect))) {
        if (CanStartMove()) {
            RecordInput(logged);
            StartPlayerMove(PosSelect, p);
        } else {
            RefuseMove(p);
        }
        return;
    }
    if (!IsMovable(tapped)) {
        RefuseMove(p);  // a prop or an iced piece is never picked
        return;
    }
    RecordInput(logged);
    SelectGrid(-1);
    SelectGrid(n);
}

int Game::GetCurGridSelect(float x, float y) {
    eng::World& w = GetWorld();
    eng::Platform* platform = w.GetPlatform();
    eng::Renderer* r = platform ? platform->GetRenderer() : nullptr;
    if (!r) return -1;
    m_hits.clear();
    eng::SceneDrawer::HitTest(w, *r, {x, y}, m_hits);
    for (const eng::Node* hit : m_hits)
        if (const int i = CellIndexOf(hit); i >= 0) return i;
    return -1;
}

int Game::GetCurGridSelect(std::span<const eng::Handle<eng::Node>> hits) const {
    for (const eng::Handle<eng::Node>& h : hits)
        if (const int i = CellIndexOf(h.Get()); i >= 0) return i;
    return -1;
}

// TsCellPos holds this board's cells only: those of a prepared board beneath never match.
int Game::CellIndexOf(const eng::Node* n) const {
    if (!n) return -1;
    for (int i = 0; i < ROWS; ++i)
        for (int j = 0; j < COLUMNS; ++j)
            if (TsCellPos[i][j] == n) return i * COLUMNS + j;
    return -1;
}

void Game::SelectGrid(int n) {
    if (n < 0) {
        // Has to come before PosSelect is reset, which is the link to the piece being deselected.
        if (Unit* u = UnitAt(PosSelect)) u->BeAnimated(false);
        PosSelect = BoardConst::UNSELECT_POS;
        if (eng::Node* sel = ObjSelect.Get()) sel->SetActive(false);
        return;
    }
    SoundManager::PlaySound(SoundManager::SoundType::UnitSelect, 1);
    PosSelect = GetGridPosByIndex(n);
    if (eng::Node* sel = ObjSelect.Get()) {
        if (CheckGridPosViald(PosSelect)) sel->SetWorldPosition(CellWorldPosition(PosSelect));
        sel->SetActive(true);
    }
    if (Unit* u = UnitAt(PosSelect)) u->BeAnimated(true);
}

float Game::DoMerge(Int2 src, Int2 dst, bool isAddNum) {
    Unit* u = UnitAt(src);
    if (!u || !CheckGridPosViald(dst)) return 0;
    // The piece slides onto its partner and then removes itself; its cell empties when it
    // reports back (DoClear).
    const float t = u->MovePos(dst.x, dst.y, CellLocalPosition(dst), true);
    u->BeAnimated(true);
    if (!isAddNum) {
        RefreshTextChance();
        RefreshSkillUI();
        return t;
    }
    const int n = u->CurNum;
    CurTargetNum = MathEx::AddSat(CurTargetNum, n);
    RefreshTargetProgress();
    AddScore(MathEx::MulSat(2, n));
    CurChangeHasClear = true;
    ReduceChance();
    Unit* d = UnitAt(dst);
    if (d) d->BeAnimated(true);
    const eng::Handle<Game> self(this);
    const eng::Handle<Unit> hd(d);
    ++m_checksDue;
    TimerManager::SetTimeout(t + BoardConst::PUBLIC_DELAY, [self, hd, dst, n] {
        Game* g = self.Get();
        if (!g) return;
        --g->m_checksDue;
        // The partner takes the number only while it still stands in that cell.
        if (Unit* d2 = hd.Get(); d2 && g->UnitAt(dst) == d2) {
            d2->BeAnimated(false);
            d2->AddNum(n);
            if (eng::Node* added = g->TsUnitsAdded.Get()) d2->GetNode().SetParent(added, true);
        }
        g->RefreshSkillUI();
        g->RefreshTextChance();
        g->DoCheckStatus();
    });
    if (d) DoClearProp(CheckPropClear(*d));
    return t;
}

void Game::DoChange(Int2 src, Int2 dst, bool isManually, bool hasBounceAni) {
    if (!CheckGridPosViald(src) || !CheckGridPosViald(dst)) return;
    PosChangeSrc = src;
    PosChangeDes = dst;
    Unit* a = UnitAt(dst);
    Unit* b = UnitAt(src);
    GridUnits[dst.x][dst.y] = eng::Handle<Unit>(b);
    float t = 0;
    if (b) t = std::max(0.f, b->SetPos(dst.x, dst.y, CellLocalPosition(dst), true, false, hasBounceAni, nullptr));
    if (a) {
        GridUnits[src.x][src.y] = eng::Handle<Unit>(a);
        t = std::max(t, a->SetPos(src.x, src.y, CellLocalPosition(src), true, false, hasBounceAni, nullptr));
    } else {
        GridUnits[src.x][src.y].Reset();
    }
    if (isManually && !CheckClear(true).empty()) ReduceChance();
    const eng::Handle<Game> self(this);
    ++m_checksDue;
    TimerManager::SetTimeout(t + BoardConst::PUBLIC_DELAY, [self] {
        if (Game* g = self.Get()) {
            --g->m_checksDue;
            g->DoCheckStatus();
        }
    });
}

// An invalid cell gives the default vector; a valid one without an anchor node gets its calculated
// place.
eng::Vec3 Game::CellLocalPosition(Int2 p) const {
    if (!CheckGridPosViald(p)) return {};
    eng::Node* anchor = TsCellPos[p.x][p.y];
    return anchor ? anchor->LocalPosition() : CellFallbackPosition(p.x, p.y);
}

void Game::ShowHintPointer(Int2 from, Direction::Type dir) {
    eng::Node* arrow = ObjHintPointer.Get();
    if (!arrow || !CheckGridPosViald(from)) return;
    Int2 to = from;
    float turn = 0;  // the picture points up; turns are counter-clockwise
    switch (dir) {
        case Direction::Type::Up: to.x -= 1; break;
        case Direction::Type::Down: to.x += 1; turn = 180; break;
        case Direction::Type::Left: to.y -= 1; turn = 90; break;
        case Direction::Type::Right: to.y += 1; turn = -90; break;
        case Direction::Type::None: return;
    }
    const eng::Vec3 a = CellWorldPosition(from), b = CellWorldPosition(to);
    arrow->SetWorldPosition({(a.x + b.x) / 2, (a.y + b.y) / 2, a.z});
    arrow->SetLocalRotation(turn);
    arrow->SetActive(true);
}

void Game::HideHintPointer() {
    if (eng::Node* arrow = ObjHintPointer.Get(); arrow && arrow->ActiveSelf()) arrow->SetActive(false);
}

eng::Vec3 Game::CellWorldPosition(Int2 p) const {
    if (CheckGridPosViald(p))
        if (eng::Node* anchor = TsCellPos[p.x][p.y]) return anchor->WorldPosition();
    // Without an anchor the local place is carried into the world through the units' parent, or
    // returned as it is when that is gone too.
    const eng::Vec3 local = CellLocalPosition(p);
    eng::Node* units = TsUnits.Get();
    return units ? units->WorldMatrix().Apply(local) : local;
}
