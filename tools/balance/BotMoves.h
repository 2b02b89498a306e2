#pragma once
// The moves a player can make on a board at rest, read with the board rules (BoardModel), and
// what each brings at once. Only moves that count are listed: a merge of two equal movable
// animals (either may move onto the other) and an exchange of two different ones that makes a
// line. An exchange that makes none is undone for free and changes nothing, so no policy plays it.
//   std::vector<BotMove> moves;
//   ListMoves(model, moves);   // each with its Gain
#include <cstdint>
#include <random>
#include <vector>

#include "game/board/BoardModel.h"

struct BotMove {
    Int2 From{-1, -1};
    Int2 To{-1, -1};
    bool Merge = false;
    // Target progress the move makes before anything falls: the moved piece's number for a
    // merge; for an exchange 3 per group of three and, for a larger group, the numbers of the
    // pieces that slide into the kept one (which one stays is drawn, so its mean is taken).
    int Gain = 0;
};

// Every counting move of the cells, merges both ways, exchanges once per pair, in row order.
void ListMoves(const BoardModel::Cells& cells, std::vector<BotMove>& out);

// Target progress of the lines standing on the cells now, counted as the settle check counts a
// clear (the same as BotMove::Gain for an exchange).
int LineGain(BoardModel& model);

enum class BotPolicy : uint8_t { Random, Greedy, Lookahead };
const char* BotPolicyName(BotPolicy p);
bool ParseBotPolicy(const char* name, BotPolicy& out);

// Index of the best move by Gain (ties broken by the bot's own stream), -1 for none.
int PickGreedy(const std::vector<BotMove>& moves, std::mt19937& rnd);
// The first `k` moves by Gain, best first (ties in list order).
std::vector<int> TopMoves(const std::vector<BotMove>& moves, int k);
