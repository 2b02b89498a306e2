/*
 * Answers the board's questions on a bare grid of cells: lines and groups, the refill, what a
 * clear touches, skill reach, scene choice, the move hint and the shuffle. Member functions read
 * `cells` as it stands, so the grid must be loaded before asking, and PlanFill also moves pieces
 * in it. FindLines passes its runs to JoinLines when groups are wanted, and reuses lists owned by
 * the model. The static functions work only on their arguments; PlanShuffle judges its trial
 * boards with HasLine, FindBest and HasMergePair. Points are {row, column}, so Int2::x is a row.
 */
#include "game/board/BoardModel.h"

#include <initializer_list>
#include <iterator>

#include "game/common/SpareLists.h"

namespace {
constexpr int ROWS = BoardModel::ROWS;
constexpr int COLS = BoardModel::COLUMNS;
constexpr int8_t PROP = int8_t(UnitType::Prop);
constexpr int MAX_SKILL_LEVEL = 3;
using Cells = BoardModel::Cells;
using Cell = BoardModel::Cell;

bool InGrid(int r, int c) { return r >= 0 && r < ROWS && c >= 0 && c < COLS; }


// Length of the run of kind k through (r, c) along (dr, dc), counting (r, c) itself as k.
int RunThrough(const Cells& cells, int r, int c, int dr, int dc, int8_t k) {
    // The cell itself counts whatever it holds, so a kind can be tried on a spot that is still
    // empty. InGrid comes first in both loop conditions to keep the index inside the array.
    int n = 1;
    for (int s = 1; InGrid(r + dr * s, c + dc * s) && cells[r + dr * s][c + dc * s].kind == k; ++s) ++n;
    for (int s = 1; InGrid(r - dr * s, c - dc * s) && cells[r - dr * s][c - dc * s].kind == k; ++s) ++n;
    return n;
}

using Area = std::vector<Int2>;

// Keeps the parts in the order given, because the order of an area is the order in which its cells
// are hit.
Area Join(std::initializer_list<const Area*> parts) {
    Area a;
    for (const Area* p : parts) a.insert(a.end(), p->begin(), p->end());
    return a;
}

// The frog's reach at level 3: the rest of the row and column, out to any board's edge.
Area FrogFar() {
    Area a;
    // Starts at 4 because cross1 to cross3 cover distances 1 to 3; on a side of 7 this adds 4, 5
    // and 6, enough to cross from one edge to the other.
    for (int d = 4; d < ROWS; ++d) a.push_back({-d, 0});
    for (int d = 4; d < ROWS; ++d) a.push_back({d, 0});
    for (int d = 4; d < COLS; ++d) a.push_back({0, -d});
    for (int d = 4; d < COLS; ++d) a.push_back({0, d});
    return a;
}

// Offsets by kind and talent level 0 to 3. Each level repeats the one below and appends its new
// cells. Kinds not filled in here keep empty lists. An offset can point off the board, depending
// on the tapped cell.
struct Areas {
    std::array<std::array<Area, MAX_SKILL_LEVEL + 1>, BOARD_ANIMAL_KIND_COUNT> byKind;
    Areas() {
        const Area cross1{{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        const Area diag1{{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        const Area cross2{{-2, 0}, {2, 0}, {0, -2}, {0, 2}};
        const Area cross3{{-3, 0}, {3, 0}, {0, -3}, {0, 3}};
        const Area knight{{-1, -2}, {1, -2}, {-2, -1}, {2, -1}, {-2, 1}, {2, 1}, {-1, 2}, {1, 2}};
        const Area far = FrogFar();
        // Both lie two columns to the right, so at level 1 the bear reaches farther right than
        // left; level 2 adds the matching left pair.
        const Area bearRight{{-2, 2}, {2, 2}};
        const Area bearLeft{{2, -2}, {-2, -2}};
        const Area bear3{{-3, -3}, {3, -3}, {-3, 3}, {3, 3}};
        auto& chick = byKind[int(UnitType::Chick)];
        chick = {cross1, Join({&cross1, &diag1}), Join({&cross1, &diag1, &cross2}),
                 Join({&cross1, &diag1, &cross2, &knight})};
        auto& frog = byKind[int(UnitType::Frog)];
        frog = {cross1, Join({&cross1, &cross2}), Join({&cross1, &cross2, &cross3}),
                Join({&cross1, &cross2, &cross3, &far})};
        auto& bear = byKind[int(UnitType::Bear)];
        bear = {diag1, Join({&diag1, &bearRight}), Join({&diag1, &bearRight, &bearLeft}),
                Join({&diag1, &bearRight, &bearLeft, &bear3})};
    }
};
}  // namespace

BoardModel::BoardModel() {
    // Room for the most a board can hold, so that a settle check never grows it: two runs a
    // row and two a column, a group of every cell, the four neighbours of each.
    constexpr size_t kRuns = 2 * (ROWS + COLUMNS), kCells = ROWS * COLUMNS;
    m_lines.reserve(kRuns);
    m_groups.reserve(kRuns);
    // Twice kRuns because m_lines and m_groups can both be in use: 2 x 28 = 56 lists on a 7 x 7,
    // each with room for 49 cells.
    m_spareLists.reserve(2 * kRuns);
    m_spareLists.resize(2 * kRuns);
    for (CellList& l : m_spareLists) l.reserve(kCells);
    m_run.reserve(COLUMNS > ROWS ? COLUMNS : ROWS);
    m_propHits.reserve(4 * kCells);
}

void BoardModel::AddList(Groups& list, const CellList& run) { AddReusedList(list, m_spareLists, run); }

BoardModel::Groups& BoardModel::FindLines(bool join) {
    Groups& out = join ? m_groups : m_lines;
    RecycleLists(out, m_spareLists);
    // A run takes equal animal kinds next to each other; props and empty cells break it.
    auto walk = [&](bool rows) {
        // One pair of bounds serves both directions, with a and b swapped for columns. This relies
        // on the board being square.
        for (int a = 0; a < ROWS; ++a) {
            m_run.clear();
            int8_t kind = -1;
            for (int b = 0; b < COLS; ++b) {
                const Int2 p = rows ? Int2{a, b} : Int2{b, a};
                const Cell& u = At(p);
                // Frozen is not tested, so an iced animal counts toward a line.
                const bool animal = !u.Empty() && u.kind != PROP;
                if (m_run.empty()) {
                    if (animal) m_run.push_back(p), kind = u.kind;
                } else if (animal && u.kind == kind) {
                    m_run.push_back(p);
                } else {
                    // The cell that breaks a run may begin the next one: kinds 0 0 0 1 1 1 2 give
                    // two runs, the second started by the first 1.
                    if (m_run.size() > 2) AddList(out, m_run);
                    m_run.clear();
                    if (animal) m_run.push_back(p), kind = u.kind;
                }
            }
            // A run that reaches the edge meets no breaking cell, so it is stored here.
            if (m_run.size() > 2) AddList(out, m_run);
        }
    };
    walk(true);
    walk(false);
    if (join) JoinLines(out);
    return out;
}

void BoardModel::JoinLines(Groups& out) {
    // A later line joins the nearest earlier one it shares a cell with.
    for (size_t b = out.size(); b-- > 1;) {
        for (size_t i = b; i-- > 0;) {
            if (!CheckUnitList(out[b], out[i])) continue;
            out[i].insert(out[i].end(), out[b].begin(), out[b].end());
            RemoveRepeatList(out[i]);
            out[b].clear();
            // The emptied list goes back to the pool before its slot is erased, which keeps its
            // capacity for later. The break is needed because index b no longer names this line.
            m_spareLists.push_back(std::move(out[b]));
            out.erase(out.begin() + std::ptrdiff_t(b));
            break;
        }
    }
}

// Example: a column of 7 with only rows 5 and 6 empty. Rows 6 to 2 take the pieces of rows 4 to 0,
// then rows 1 and 0 get new pieces with rowInit -1 and -2.
bool BoardModel::PlanFill(std::vector<FillStep>& out) {
    out.clear();
    bool result = false;
    for (int c = 0; c < COLS; ++c) {
        int k = 0;
        for (int r = ROWS - 1; r >= 0; --r) {
            if (!cells[r][c].Empty()) continue;
            for (int above = r - 1; above >= 0; --above)
                if (!cells[above][c].Empty()) {
                    out.push_back({false, {above, c}, {r, c}, 0});
                    cells[r][c] = cells[above][c];
                    // Emptying the source leaves a gap that a later, higher r fills in turn, which
                    // is why rows run bottom up. Any non-empty cell falls this way, props and iced
                    // animals included.
                    cells[above][c] = Cell{};
                    break;
                }
            if (cells[r][c].Empty()) {
                // New pieces of a column stack up above the top row and fall together.
                k -= 1;
                out.push_back({true, {-1, -1}, {r, c}, k});
            }
            result = true;
        }
    }
    return result;
}

void BoardModel::PropNeighbours(Int2 p, CellList& out) const {
    const Int2 around[4] = {{p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y - 1}, {p.x, p.y + 1}};
    for (Int2 c : around) {
        if (!Inside(c)) continue;
        const Cell& n = At(c);
        // An iced animal inside a line is also picked up here, as a neighbour of the line's other
        // cells.
        if (n.kind == PROP || (!n.Empty() && n.frozen)) out.push_back(c);
    }
}

BoardModel::CellList& BoardModel::PropHits(const Groups& groups) {
    m_propHits.clear();
    for (const CellList& line : groups)
        for (Int2 p : line) PropNeighbours(p, m_propHits);
    // A prop beside two cleared cells is appended twice above but must be reported once.
    return RemoveRepeatList(m_propHits);
}

const std::vector<Int2>& BoardModel::SkillArea(UnitType kind, int level) {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const Areas areas;
    static const Area none;
    const int k = int(kind);
    if (k < 0 || k >= BOARD_ANIMAL_KIND_COUNT || kind == UnitType::Rabbit) return none;
    // A negative level reads as level 0.
    return areas.byKind[size_t(k)][size_t(std::clamp(level, 0, MAX_SKILL_LEVEL))];
}

int BoardModel::RabbitGatherCount(int level) {
    if (level <= 0) return 4;
    if (level == 1) return 7;
    if (level == 2) return 11;
    return -1;
}

void BoardModel::RabbitPull(Int2 at, UnitType type, int level, CellList& out) const {
    out.clear();
    const int8_t kind = int8_t(type);
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c)
            if (Int2{r, c} != at && cells[r][c].kind == kind) out.push_back({r, c});
    // The sort must be stable: cells at equal distance keep the row order of the scan.
    std::stable_sort(out.begin(), out.end(),
                     [at](Int2 a, Int2 b) { return Int2::Distance(a, at) < Int2::Distance(b, at); });
    const int want = RabbitGatherCount(level);
    if (want >= 0 && out.size() > size_t(want)) out.resize(size_t(want));
}

int BoardModel::ChooseScene(const std::vector<int>& sceneIds, const std::vector<int>& passed, RandomStream& rnd) {
    if (sceneIds.empty()) return -1;
    const size_t k = std::min<size_t>(5, passed.size());
    // The tail of `passed` holds the latest days; k is capped by its size so a short history does
    // not step before the beginning.
    const auto recent = passed.end() - std::ptrdiff_t(k);
    auto played = [&](int id) { return std::find(recent, passed.end(), id) != passed.end(); };
    int candidates = 0;
    for (int id : sceneIds)
        if (!played(id)) ++candidates;
    if (candidates == 0) return rnd.Range(0, int(sceneIds.size()));
    int pick = rnd.Range(0, candidates);
    // Counts down over unplayed scenes only. With ids 10, 11, 12, 13, where 11 was played, and
    // pick 1: 10 lowers pick to 0, 11 is skipped, and index 2 is returned.
    for (size_t i = 0; i < sceneIds.size(); ++i) {
        if (played(sceneIds[i])) continue;
        if (pick-- == 0) return int(i);
    }
    return -1;
}

// The count leaves out the moved piece itself, so 2 means a line of three. Each axis gives at most
// 6 cells on a 7 x 7, hence the limit of 12.
int BoardModel::LineUp(const Cells& cells, Int2 pos, int t, Direction::Type dir, Int2* out) {
    const Cell& at = cells[pos.x][pos.y];
    if (at.kind == PROP || at.frozen) return 0;
    // Walks outward from pos; the side the moved piece comes from is never walked.
    Int2 buf[COLS];
    int count = 0;
    int k = 0;
    auto walk = [&](int dr, int dc) {
        for (int r = pos.x + dr, c = pos.y + dc; InGrid(r, c); r += dr, c += dc) {
            const Cell& q = cells[r][c];
            if (q.kind != t || q.frozen) break;
            buf[k++] = {r, c};
        }
    };
    // A piece moving right comes from the left, where the grid still shows it at its old cell;
    // walking that way would count it as its own neighbour. The same holds for the other
    // directions.
    if (dir == Direction::Type::Right) {
        walk(0, 1);
    } else if (dir == Direction::Type::Left) {
        walk(0, -1);
    } else {
        walk(0, -1);
        walk(0, 1);
    }
    // Two neighbours on this axis are needed to make three with the moved piece. Shorter finds are
    // dropped, and the buffer is reused for the column.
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

BoardModel::Move BoardModel::FindBest(const Cells& cells) {
    Move best;
    Move m;
    for (int i = 0; i < ROWS; ++i)
        for (int j = 0; j < COLS; ++j) {
            const Cell& u = cells[i][j];
            // A piece that cannot be moved is no move to point at.
            if (!u.Movable()) continue;
            for (const BoardModel::Step& s : BoardModel::HINT_STEPS) {
                const int r = i + s.dr, c = j + s.dc;
                if (!InGrid(r, c)) continue;
                const Cell& q = cells[r][c];
                // An empty neighbour offers no exchange. Prop and iced neighbours are turned down
                // inside LineUp, which returns 0 for them.
                if (q.kind < 0 || q.kind == u.kind) continue;  // merges are never hinted
                const int n = LineUp(cells, {r, c}, u.kind, s.dir, m.Line.data());
                if (n <= 1) continue;
                // Among equals the one found last in the scan wins.
                if (n >= best.Count) {
                    // The copy brings over Line, which LineUp filled; only its first n entries
                    // belong to this move.
                    best = m;
                    best.From = {i, j};
                    best.Dir = s.dir;
                    best.Count = n;
                }
                // Each piece offers just its first line-making direction, in HINT_STEPS order.
                break;
            }
        }
    return best;
}

bool BoardModel::HasLine(const Cells& cells) {
    for (int a = 0; a < ROWS; ++a) {
        int rowRun = 0, colRun = 0;
        for (int b = 0; b < COLS; ++b) {
            const Cell& h = cells[a][b];
            // Counts equal animals ending at this cell, so 2 2 2 gives 1, 2, 3 and returns at the
            // third. Row a and column a advance together, which again needs a square board.
            rowRun = h.Animal() ? (b > 0 && cells[a][b - 1].kind == h.kind ? rowRun + 1 : 1) : 0;
            const Cell& v = cells[b][a];
            colRun = v.Animal() ? (b > 0 && cells[b - 1][a].kind == v.kind ? colRun + 1 : 1) : 0;
            if (rowRun >= 3 || colRun >= 3) return true;
        }
    }
    return false;
}

bool BoardModel::HasMergePair(const Cells& cells) {
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            if (!cells[r][c].Movable()) continue;
            // Looking right and down is enough, since a pair to the left or above was seen from
            // its other cell.
            if (c + 1 < COLS && cells[r][c + 1].Movable() && cells[r][c + 1].kind == cells[r][c].kind) return true;
            if (r + 1 < ROWS && cells[r + 1][c].Movable() && cells[r + 1][c].kind == cells[r][c].kind) return true;
        }
    return false;
}

bool BoardModel::PlanShuffle(const Cells& cells, RandomStream& rnd, std::vector<ShuffleMove>& out, int& movable) {
    out.clear();
    std::vector<Int2> spots;  // cells of the movable animals, row order
    int counts[BOARD_ANIMAL_KIND_COUNT] = {};
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c)
            if (cells[r][c].Movable()) {
                spots.push_back({r, c});
                ++counts[cells[r][c].kind];
            }
    movable = int(spots.size());
    if (spots.size() < 2) return false;

    // Kinds are dealt cell by cell in row order, each a random one of those left that makes no
    // line with what is already decided (props, ice and the cells dealt so far).
    Cells pick{}, spare{};
    bool found = false, fallback = false;
    for (int attempt = 0; attempt < SHUFFLE_ATTEMPTS && !found; ++attempt) {
        Cells trial = cells;
        // Emptied spots match no kind, so cells not dealt yet cannot extend a run.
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
                // Weighting by pieces left makes each remaining piece equally likely. With 3, 0
                // and 2 left and roll 3, kind 0 takes off 3, kind 1 takes off 0, and kind 2 is
                // dealt.
                allowed[k] = left[k];
                weight += left[k];
            }
            // Every kind still left would make a line here, so this attempt is given up.
            if (weight == 0) {
                dealt = false;
                break;
            }
            int roll = rnd.Range(0, weight);
            int k = 0;
            while (roll >= allowed[k]) roll -= allowed[k++];
            trial[p.x][p.y].kind = int8_t(k);
            --left[k];
        }
        // Dealing avoids lines through the dealt cells; this check also catches one made wholly of
        // iced animals.
        if (!dealt || HasLine(trial)) continue;
        if (FindBest(trial).Count > 0) {
            pick = trial;
            found = true;
        } else if (!fallback && HasMergePair(trial)) {
            // The first board with only a merge is kept in reserve while the search goes on for
            // one with a line-making exchange.
            spare = trial;
            fallback = true;
        }
    }
    if (!found && fallback) {
        pick = spare;
        found = true;
    }
    if (!found) return false;

    // The pieces of each kind, in random order, go to that kind's new cells.
    std::vector<Int2> byKind[BOARD_ANIMAL_KIND_COUNT];
    for (Int2 p : spots) byKind[cells[p.x][p.y].kind].push_back(p);
    for (auto& list : byKind)
        for (size_t i = list.size(); i > 1; --i) std::swap(list[i - 1], list[size_t(rnd.Range(0, int(i)))]);
    for (Int2 p : spots) {
        auto& list = byKind[pick[p.x][p.y].kind];
        // The list cannot run out, because the new board holds exactly as many of each kind as the
        // old one. A piece may be sent to its own cell.
        out.push_back({p, list.back()});
        list.pop_back();
    }
    return true;
}
