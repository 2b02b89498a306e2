#include "game/board/GameHint.h"

#include <algorithm>
#include <string>

#include "engine/anim/Tween.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/scene/Node.h"
#include "game/board/Game.h"
#include "game/common/PlayerSettings.h"
#include "game/pieces/Unit.h"
#include "game/ui/UIManager.h"

namespace {
constexpr int ROWS = BoardConst::ROW_COUNT;
constexpr int COLS = BoardConst::COLUMN_COUNT;
constexpr int8_t PROP = int8_t(UnitType::Prop);
constexpr int SHUFFLE_ATTEMPTS = 200;

bool Inside(int r, int c) { return r >= 0 && r < ROWS && c >= 0 && c < COLS; }
bool Animal(const GameHint::Cell& c) { return c.kind >= 0 && c.kind < BOARD_ANIMAL_KIND_COUNT; }
bool Movable(const GameHint::Cell& c) { return Animal(c) && !c.frozen; }

// Directions in the order the scan tries them, with the neighbour's offset.
struct Step {
    Direction::Type dir;
    int dr, dc;
};
constexpr Step kSteps[4] = {{Direction::Type::Right, 0, 1},
                            {Direction::Type::Left, 0, -1},
                            {Direction::Type::Up, -1, 0},
                            {Direction::Type::Down, 1, 0}};

// Length of the run of kind k through (r, c) along (dr, dc), counting (r, c) itself as k.
int RunThrough(const GameHint::Cells& cells, int r, int c, int dr, int dc, int8_t k) {
    int n = 1;
    for (int s = 1; Inside(r + dr * s, c + dc * s) && cells[r + dr * s][c + dc * s].kind == k; ++s) ++n;
    for (int s = 1; Inside(r - dr * s, c - dc * s) && cells[r - dr * s][c - dc * s].kind == k; ++s) ++n;
    return n;
}
}  // namespace

GameHint::GameHint(Game& board) : game(&board) {}

void GameHint::Update(float dt) {
    if (!game) return;
    const eng::Node* mask = game->ObjUnitsMask.Get();
    const bool skillMode = mask && mask->ActiveSelf();
    if (!UIManager::HasPopupUIOpen() && game->CurGameStatus == Game::GameStatus::Gaming && !skillMode &&
        game->PosSelect == BoardConst::UNSELECT_POS && !curMatch.IsActive())
        LastTapTimer += dt;
    AutoHintInterval = PlayerSettings::HintIntervalSeconds();  // the player's choice, 5 s unless changed
    if (LastTapTimer > AutoHintInterval) {
        TriggerHint();
        LastTapTimer = 0;
    }
}

GameHint::Cells GameHint::ReadCells() const {
    Cells cells{};
    if (!game) return cells;
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c)
            if (const Unit* u = game->GridUnits[r][c].Get()) cells[r][c] = {int8_t(u->Type), u->IsFrozen()};
    return cells;
}

int GameHint::LineUp(const Cells& cells, Int2 pos, int t, Direction::Type dir, Int2* out) {
    const Cell& at = cells[pos.x][pos.y];
    if (at.kind == PROP || at.frozen) return 0;
    // Walks outward from pos; the side the moved piece comes from is never walked.
    Int2 buf[COLS];
    int count = 0;
    int k = 0;
    auto walk = [&](int dr, int dc) {
        for (int r = pos.x + dr, c = pos.y + dc; Inside(r, c); r += dr, c += dc) {
            const Cell& q = cells[r][c];
            if (q.kind != t || q.frozen) break;
            buf[k++] = {r, c};
        }
    };
    if (dir == Direction::Type::Right) {
        walk(0, 1);
    } else if (dir == Direction::Type::Left) {
        walk(0, -1);
    } else {
        walk(0, -1);
        walk(0, 1);
    }
    if (k >= 2)
        for (int i = 0; i < k; ++i) out[count++] = buf[i];
    k = 0;
    if (dir == Direction::Type::Down) {
        walk(1, 0);
    } else if (dir == Direction::Type::Up) {
        walk(-1, 0);
    } else {
        walk(-1, 0);
        walk(1, 0);
    }
    if (k >= 2)
        for (int i = 0; i < k; ++i) out[count++] = buf[i];
    return count;
}

GameHint::Move GameHint::FindBest(const Cells& cells) {
    Move best;
    Move m;
    for (int i = 0; i < ROWS; ++i)
        for (int j = 0; j < COLS; ++j) {
            const Cell& u = cells[i][j];
            // A piece that cannot be moved is no move to point at.
            if (!Movable(u)) continue;
            for (const Step& s : kSteps) {
                const int r = i + s.dr, c = j + s.dc;
                if (!Inside(r, c)) continue;
                const Cell& q = cells[r][c];
                if (q.kind < 0 || q.kind == u.kind) continue;  // merges are never hinted
                const int n = LineUp(cells, {r, c}, u.kind, s.dir, m.Line.data());
                if (n <= 1) continue;
                // Among equals the one found last in the scan wins.
                if (n >= best.Count) {
                    best = m;
                    best.From = {i, j};
                    best.Dir = s.dir;
                    best.Count = n;
                }
                break;
            }
        }
    return best;
}

bool GameHint::HasLine(const Cells& cells) {
    for (int a = 0; a < ROWS; ++a) {
        int rowRun = 0, colRun = 0;
        for (int b = 0; b < COLS; ++b) {
            const Cell& h = cells[a][b];
            rowRun = Animal(h) ? (b > 0 && cells[a][b - 1].kind == h.kind ? rowRun + 1 : 1) : 0;
            const Cell& v = cells[b][a];
            colRun = Animal(v) ? (b > 0 && cells[b - 1][a].kind == v.kind ? colRun + 1 : 1) : 0;
            if (rowRun >= 3 || colRun >= 3) return true;
        }
    }
    return false;
}

bool GameHint::HasMergePair(const Cells& cells) {
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            if (!Movable(cells[r][c])) continue;
            if (c + 1 < COLS && Movable(cells[r][c + 1]) && cells[r][c + 1].kind == cells[r][c].kind) return true;
            if (r + 1 < ROWS && Movable(cells[r + 1][c]) && cells[r + 1][c].kind == cells[r][c].kind) return true;
        }
    return false;
}

std::vector<Unit*> GameHint::CheckUnitChange(Int2 pos, UnitType t, Direction::Type dir) {
    std::vector<Unit*> out;
    if (!game || !Game::CheckPosVaild(pos)) return out;
    const Cells cells = ReadCells();
    Int2 line[COLS + ROWS];
    const int n = LineUp(cells, pos, int(t), dir, line);
    for (int i = 0; i < n; ++i) out.push_back(game->GridUnits[line[i].x][line[i].y].Get());
    return out;
}

std::optional<GameHint::GameHintOneMatch> GameHint::CheckUnit(Unit* u, int iTarget, int jTarget) {
    if (!u || !game || !game->IsMovable(u)) return std::nullopt;
    for (const Step& s : kSteps) {
        const Int2 q{iTarget + s.dr, jTarget + s.dc};
        if (!Game::CheckPosVaild(q)) continue;
        const Unit* other = game->GridUnits[q.x][q.y].Get();
        if (!other || other->Type == u->Type) continue;
        std::vector<Unit*> line = CheckUnitChange(q, u->Type, s.dir);
        if (line.size() <= 1) continue;
        GameHintOneMatch m;
        for (Unit* p : line) m.HintUnits.emplace_back(p);
        m.HintUnit = eng::Handle<Unit>(u);
        m.HintUnitDir = s.dir;
        return m;
    }
    return std::nullopt;
}

void GameHint::TriggerHint() {
    if (!game) return;
    const Cells cells = ReadCells();
    const Move best = FindBest(cells);
    if (best.Count == 0) {
        // A dead board: no exchange makes a line and nothing can merge. Shuffled only while at rest.
        bool moving = false;
        for (const auto& row : game->GridUnits)
            for (const auto& h : row)
                if (const Unit* u = h.Get(); u && u->IsMoving) moving = true;
        if (!HasMergePair(cells) && !moving && game->CurCtrlStatus == Game::ControlStatus::Enable) ShuffleDeadBoard();
        return;
    }
    if (!PlayerSettings::IsHintOn()) return;  // the scan above still mends a dead board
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
    }
}

void GameHint::Clear() {
    eng::Log::Info("Hint Clear");
    for (const auto& h : curMatch.HintUnits)
        if (Unit* u = h.Get()) u->BeHint(false);
    curMatch.HintUnits.clear();
    if (Unit* u = curMatch.HintUnit.Get()) {
        u->BeHint(false);
        u->ClearHintAni();
    }
    curMatch.HintUnit.Reset();
    curMatch.HintUnitDir = Direction::Type::None;
    LastTapTimer = 0;
}

bool GameHint::ShuffleDeadBoard() {
    if (!game) return false;
    const Cells cells = ReadCells();
    std::vector<Int2> spots;  // cells of the movable animals, row order
    int counts[BOARD_ANIMAL_KIND_COUNT] = {};
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c)
            if (Movable(cells[r][c])) {
                spots.push_back({r, c});
                ++counts[cells[r][c].kind];
            }
    if (spots.size() < 2) return false;

    // Kinds are dealt cell by cell in row order, each a random one of those left that makes no
    // line with what is already decided (props, ice and the cells dealt so far).
    Cells pick{}, spare{};
    bool found = false, fallback = false;
    for (int attempt = 0; attempt < SHUFFLE_ATTEMPTS && !found; ++attempt) {
        Cells trial = cells;
        for (Int2 p : spots) trial[p.x][p.y].kind = -1;
        int left[BOARD_ANIMAL_KIND_COUNT];
        std::copy(std::begin(counts), std::end(counts), left);
        bool dealt = true;
        for (Int2 p : spots) {
            int allowed[BOARD_ANIMAL_KIND_COUNT];
            int weight = 0;
            for (int k = 0; k < BOARD_ANIMAL_KIND_COUNT; ++k) {
                allowed[k] = 0;
                if (left[k] == 0) continue;
                if (RunThrough(trial, p.x, p.y, 0, 1, int8_t(k)) >= 3 || RunThrough(trial, p.x, p.y, 1, 0, int8_t(k)) >= 3)
                    continue;
                allowed[k] = left[k];
                weight += left[k];
            }
            if (weight == 0) {
                dealt = false;
                break;
            }
            int roll = eng::Random::Range(0, weight);
            int k = 0;
            while (roll >= allowed[k]) roll -= allowed[k++];
            trial[p.x][p.y].kind = int8_t(k);
            --left[k];
        }
        if (!dealt || HasLine(trial)) continue;
        if (FindBest(trial).Count > 0) {
            pick = trial;
            found = true;
        } else if (!fallback && HasMergePair(trial)) {
            spare = trial;
            fallback = true;
        }
    }
    if (!found && fallback) {
        pick = spare;
        found = true;
    }
    if (!found) {
        eng::Log::Error("GameHint ShuffleDeadBoard error:no arrangement with a move for " +
                        std::to_string(spots.size()) + " movable pieces");
        return false;
    }

    // The pieces of each kind, in random order, go to that kind's new cells; each keeps its number.
    std::vector<Unit*> byKind[BOARD_ANIMAL_KIND_COUNT];
    std::vector<eng::Vec3> cellPos(spots.size());
    for (size_t i = 0; i < spots.size(); ++i) {
        Unit* u = game->GridUnits[spots[i].x][spots[i].y].Get();
        cellPos[i] = u->GetNode().LocalPosition();
        byKind[int(u->Type)].push_back(u);
    }
    for (auto& list : byKind)
        for (size_t i = list.size(); i > 1; --i) std::swap(list[i - 1], list[size_t(eng::Random::Range(0, int(i)))]);
    Clear();
    game->SelectGrid(-1);
    game->CurCtrlStatus = Game::ControlStatus::Disable;
    struct Slide {
        Unit* u;
        eng::Vec3 to;
    };
    std::vector<Slide> slides;
    for (size_t i = 0; i < spots.size(); ++i) {
        const Int2 p = spots[i];
        auto& list = byKind[pick[p.x][p.y].kind];
        Unit* u = list.back();
        list.pop_back();
        game->GridUnits[p.x][p.y] = eng::Handle<Unit>(u);
        if (u->Pos == p) continue;
        const eng::Vec3 from = u->GetNode().LocalPosition();
        u->SetPos(p.x, p.y, cellPos[i], false);
        u->GetNode().SetLocalPosition(from);
        slides.push_back({u, cellPos[i]});
    }
    eng::Log::Info("GameHint ShuffleDeadBoard:no move left, " + std::to_string(slides.size()) + " pieces shuffled");
    // Each piece reports its arrival like any slide, so the last one's settle check opens the board again.
    for (const Slide& s : slides) {
        s.u->IsMoving = true;
        const eng::Handle<Unit> h(s.u);
        eng::Tweens::LocalMove(s.u->GetNode(), s.to, SHUFFLE_SLIDE_TIME)
            .SetEase(eng::Ease::OutSine)
            .SetTarget(static_cast<const void*>(s.u))
            .OnComplete([h] {
                if (Unit* v = h.Get()) v->MoveOver();
            });
    }
    if (slides.empty()) game->CurCtrlStatus = Game::ControlStatus::Enable;
    ResetTimer();
    return true;
}
