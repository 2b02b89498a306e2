/*
 * Lists the moves of a board at rest with what each gains at once, and picks among them. ListMoves
 * pairs each movable cell with its right and lower neighbour and scores an exchange by trying it
 * on a scratch board through LineGain. PickGreedy and TopMoves look at the Gain values alone and
 * answer with indexes into the list, so the list must not change while an index is in use.
 */
#include "tools/balance/BotMoves.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

int GroupGain(const BoardModel& m, const BoardModel::CellList& g) {
    const int n = int(g.size());
    if (n < 4) return n;
    // One of the first n - 1 pieces stays; the others slide into it and count their numbers.
    long long all = 0, keepable = 0;
    for (int i = 0; i < n; ++i) {
        const int num = m.At(g[size_t(i)]).num;
        all += num;
        if (i < n - 1) keepable += num;
    }
    // Adding (n - 1) / 2 before dividing rounds the mean to the nearest whole. Numbers 1, 2, 2, 5
    // give all = 10 and keepable = 5, so the mean is (5 + 1) / 3 = 2 and the gain 8.
    return int(all - (keepable + (n - 1) / 2) / (n - 1));
}

}  // namespace

int LineGain(BoardModel& model) {
    int gain = 0;
    for (const BoardModel::CellList& g : model.FindLines(true)) gain += GroupGain(model, g);
    return gain;
}

void ListMoves(const BoardModel::Cells& cells, std::vector<BotMove>& out) {
    out.clear();
    static thread_local BoardModel scratch;
    scratch.cells = cells;
    constexpr Int2 steps[2] = {{0, 1}, {1, 0}};  // right, down: each pair once
    for (int r = 0; r < BoardModel::ROWS; ++r)
        for (int c = 0; c < BoardModel::COLUMNS; ++c) {
            const Int2 a{r, c};
            const BoardModel::Cell& ca = cells[size_t(r)][size_t(c)];
            if (!ca.Movable()) continue;
            for (Int2 s : steps) {
                const Int2 b{r + s.x, c + s.y};
                if (!BoardModel::Inside(b)) continue;
                const BoardModel::Cell& cb = cells[size_t(b.x)][size_t(b.y)];
                if (!cb.Movable()) continue;
                if (ca.kind == cb.kind) {
                    out.push_back({a, b, true, ca.num});
                    out.push_back({b, a, true, cb.num});
                    continue;
                }
                std::swap(scratch.At(a), scratch.At(b));
                if (BoardModel::HasLine(scratch.cells)) out.push_back({a, b, false, LineGain(scratch)});
                // Puts the pair back, as the same scratch board serves the next pair too.
                std::swap(scratch.At(a), scratch.At(b));
            }
        }
}

const char* BotPolicyName(BotPolicy p) {
    switch (p) {
        case BotPolicy::Random: return "random";
        case BotPolicy::Greedy: return "greedy";
        case BotPolicy::Lookahead: return "lookahead";
    }
    return "?";
}

bool ParseBotPolicy(const char* name, BotPolicy& out) {
    // Matching against BotPolicyName keeps one spelling per policy, so a new policy needs a case
    // there and an entry here. On no match `out` is left as it was.
    for (BotPolicy p : {BotPolicy::Random, BotPolicy::Greedy, BotPolicy::Lookahead})
        if (std::strcmp(name, BotPolicyName(p)) == 0) {
            out = p;
            return true;
        }
    return false;
}

// Ties are settled in one pass: the second equal takes over with chance 1 in 2, the third with 1
// in 3, which leaves each of three at 1/3. The stream advances only on a tie.
int PickGreedy(const std::vector<BotMove>& moves, std::mt19937& rnd) {
    int best = -1, ties = 0;
    for (int i = 0; i < int(moves.size()); ++i) {
        if (best >= 0 && moves[size_t(i)].Gain < moves[size_t(best)].Gain) continue;
        if (best < 0 || moves[size_t(i)].Gain > moves[size_t(best)].Gain) {
            best = i;
            ties = 1;
        } else if (std::uniform_int_distribution<int>(0, ties++)(rnd) == 0) {
            best = i;  // each of the equals is as likely
        }
    }
    return best;
}

std::vector<int> TopMoves(const std::vector<BotMove>& moves, int k) {
    std::vector<int> idx(moves.size());
    std::iota(idx.begin(), idx.end(), 0);
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return moves[size_t(a)].Gain > moves[size_t(b)].Gain; });
    if (int(idx.size()) > k) idx.resize(size_t(k));
    return idx;
}
