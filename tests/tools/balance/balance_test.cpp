// The bot's reading of a board (which moves count and what each brings at once) and its
// baseline check. Boards are islands of animals among tombstones, so only the moves a case
// builds exist.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/game/board/BoardRows.h"
#include "tools/balance/BotMoves.h"
#include "tools/balance/BotReport.h"

namespace {

// The move a case expects, compared on all four fields. The direction counts: merging the same two
// pieces the other way is a different move with its own gain.
struct Expect {
    Int2 from, to;
    bool merge;
    int gain;
    bool operator==(const BotMove& m) const {
        return m.From == from && m.To == to && m.Merge == merge && m.Gain == gain;
    }
};

// Merges are listed once for each direction, because the gain is the number of the piece that
// moves. An exchange is expected in one direction only. In the line-of-three case, swapping (0,2)
// with (1,2) puts three equal pieces in a row and brings 3, although one of them carries the
// number 5.
TEST(BotMoves, ListsMergesBothWaysAndOnlyExchangesThatMakeALine) {
    struct Case {
        const char* name;
        std::map<std::pair<int, int>, std::string> put;
        std::map<std::pair<int, int>, int> nums;  // numbers other than 1
        std::vector<Expect> moves;               // in any order
    } cases[] = {
        {"a merge either way brings the moved piece's number",
         {{{0, 0}, "C"}, {{0, 1}, "C"}},
         {{{0, 1}, 4}},
         {{{0, 0}, {0, 1}, true, 1}, {{0, 1}, {0, 0}, true, 4}}},
        {"an iced piece neither merges nor moves", {{{0, 0}, "C"}, {{0, 1}, "C*"}}, {}, {}},
        {"an exchange without a line is not listed", {{{0, 0}, "C"}, {{0, 1}, "F"}}, {}, {}},
        {"a line of three counts 3 whatever its numbers",
         {{{0, 0}, "C"}, {{0, 1}, "C"}, {{0, 2}, "F"}, {{1, 2}, "C"}},
         {{{0, 0}, 5}},
         {{{0, 0}, {0, 1}, true, 5}, {{0, 1}, {0, 0}, true, 1}, {{0, 2}, {1, 2}, false, 3}}},
        {"a line of four counts the mean of what slides into the kept piece",
         {{{0, 0}, "R"}, {{0, 1}, "R"}, {{0, 2}, "B"}, {{0, 3}, "R"}, {{1, 2}, "R"}},
         {{{0, 0}, 5}},
         // kept 0: 1+1+1, kept 1: 5+1+1, kept 2: 5+1+1 (the last is never kept): 17/3, about 6
         {{{0, 0}, {0, 1}, true, 5}, {{0, 1}, {0, 0}, true, 1}, {{0, 2}, {1, 2}, false, 6},
          {{0, 2}, {0, 3}, false, 3}}},  // R R R B: a line of three
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardModel::Cells cells = boardrows::CellsOf(boardrows::Island(c.put));
        // Pieces start with the number 1, and only the exceptions are set here. The first
        // coordinate picks the outer index of the cells, the second the inner one.
        for (const auto& [at, n] : c.nums) cells[size_t(at.first)][size_t(at.second)].num = n;
        std::vector<BotMove> got;
        ListMoves(cells, got);
        // Equal counts together with finding each expected move below mean that there are no extra
        // moves, while the order stays free.
        ASSERT_EQ(got.size(), c.moves.size());
        for (const Expect& e : c.moves)
            EXPECT_TRUE(std::any_of(got.begin(), got.end(), [&](const BotMove& m) { return e == m; }))
                << "missing " << e.from.x << "," << e.from.y << " -> " << e.to.x << "," << e.to.y;
    }
}

// Both functions return positions in the list and not gains. With gains 2, 7 and 3 the greedy
// choice is position 1 and the best two are 1 and then 2. An empty list gives -1, so a caller has
// to test for that before indexing.
TEST(BotMoves, GreedyTakesTheLargestGainAndTopMovesRanksThem) {
    const std::vector<BotMove> moves = {{{0, 0}, {0, 1}, true, 2}, {{1, 0}, {1, 1}, false, 7}, {{2, 0}, {2, 1}, true, 3}};
    std::mt19937 rnd(1);
    EXPECT_EQ(PickGreedy(moves, rnd), 1);
    EXPECT_EQ(PickGreedy({}, rnd), -1);
    EXPECT_EQ(TopMoves(moves, 2), (std::vector<int>{1, 2}));
}

// Sets just the fields these tests look at; the rest keep the defaults of DayRow.
DayRow Row(const char* policy, int day, bool won) {
    DayRow r;
    r.policy = policy;
    r.day = day;
    r.won = won;
    return r;
}

// The process id keeps test programs running side by side from sharing a file. Within one process
// the name is the same each time, so a second call overwrites the first file; use and remove one
// before making the next. The stream is a temporary, so the text is flushed and closed before the
// path is returned.
std::string TempFile(const std::string& text) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("bw-balance-test-" + std::to_string(::getpid()) + ".csv")).string();
    std::ofstream(path) << text;
    return path;
}

TEST(BotReport, TheBaselineCheckFlagsOnlyGreedyDaysThatMovedMoreThanTheTolerance) {
    BotReport now;
    // day 1: greedy 2 of 4 (50 %); day 2: greedy 3 of 4 (75 %); lookahead far off on day 1
    for (bool w : {true, true, false, false}) now.Add(Row("greedy", 1, w));
    for (bool w : {true, true, true, false}) now.Add(Row("greedy", 2, w));
    for (int i = 0; i < 4; ++i) now.Add(Row("lookahead", 1, false));
    // The win rate is taken from its own column and not worked out from the games won: the first
    // row says 3 of 4 won but 65.0. That lets the rows sit exactly at 15 points, which still
    // passes, and at 16, which doesn't.
    const std::string csv = TempFile(
        "day,policy,played,won,stuck,win_rate,median_chances_left,median_score,median_moves,moves_per_second\n"
        "1,greedy,4,3,0,65.0,0,0,0,0\n"     // 15 points: within
        "2,greedy,4,4,0,91.0,0,0,0,0\n"     // 16 points: moved
        "1,lookahead,4,4,0,100.0,0,0,0,0\n" // not the checked policy
        "9,greedy,4,4,0,100.0,0,0,0,0\n");  // not played now
    std::vector<DaySummary> baseline;
    std::string err;
    ASSERT_TRUE(BotReport::ReadSummaries(csv, baseline, err)) << err;
    const auto moved = now.Moved(baseline, "greedy", 15);
    ASSERT_EQ(moved.size(), 1u);
    // In each pair, first is the baseline's summary and second the current one, so day 2 shows 91
    // before and 75 now.
    EXPECT_EQ(moved[0].second.day, 2);
    EXPECT_DOUBLE_EQ(moved[0].second.winRate, 75);
    EXPECT_DOUBLE_EQ(moved[0].first.winRate, 91);
    std::filesystem::remove(csv);
}

// Each text has one defect and is otherwise a valid summary. The row that is a column short has 9
// values under a header of 10.
TEST(BotReport, ABaselineThatIsNoSummaryIsRefused) {
    const char* header = "day,policy,played,won,stuck,win_rate,median_chances_left,median_score,median_moves,moves_per_second\n";
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"another header", "day,policy\n1,greedy\n"},
        {"a column short", std::string(header) + "1,greedy,4,3,0,65.0,0,0,0\n"},
        {"a win rate above 100", std::string(header) + "1,greedy,4,3,0,165.0,0,0,0,0\n"},
        {"a day that is no number", std::string(header) + "x,greedy,4,3,0,65.0,0,0,0,0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = TempFile(c.text);
        std::vector<DaySummary> out;
        std::string err;
        EXPECT_FALSE(BotReport::ReadSummaries(path, out, err));
        // The message has to name the file, so that someone running the check can tell which
        // baseline was refused.
        EXPECT_NE(err.find(path), std::string::npos) << err;
        std::filesystem::remove(path);
    }
    std::vector<DaySummary> out;
    std::string err;
    // A file that can't be opened is refused as well, and not taken for a baseline without days,
    // which would flag nothing.
    EXPECT_FALSE(BotReport::ReadSummaries("/nonexistent/baseline.csv", out, err));
}

}  // namespace

TEST(BotReport, RowsAndSummariesFollowThePoliciesAskedForNotTheOrderTheWorkersFinished) {
    BotReport r;
    // as four workers might hand them back: random's chain first, lookahead's seed 2 before seed 1
    const std::vector<std::tuple<const char*, unsigned, int>> finished{
        {"random", 1, 2}, {"random", 1, 1}, {"lookahead", 2, 1}, {"greedy", 1, 1}, {"lookahead", 1, 1}, {"greedy", 1, 2}};
    // Each tuple holds policy, seed and day, and rows are added in the order the workers finished.
    for (const auto& [policy, seed, day] : finished) {
        DayRow row = Row(policy, day, true);
        row.seed = seed;
        r.Add(row);
    }
    // Order comes after the last Add. It sorts rows by the policy's place in this list, then by
    // seed, then by day, so the result doesn't depend on how the work was shared out.
    r.Order({"greedy", "lookahead", "random"});
    std::vector<std::string> rows;
    for (const DayRow& row : r.Rows())
        rows.push_back(row.policy + " " + std::to_string(row.seed) + " " + std::to_string(row.day));
    EXPECT_EQ(rows, (std::vector<std::string>{"greedy 1 1", "greedy 1 2", "lookahead 1 1", "lookahead 2 1", "random 1 1",
                                              "random 1 2"}));
    std::vector<std::string> summaries;
    for (const DaySummary& s : r.Summaries()) summaries.push_back(std::to_string(s.day) + " " + s.policy);
    // Summaries go by day first and by policy within a day. The two lookahead seeds of day 1 fall
    // into one summary, so six rows give five, and day 2 has no lookahead entry because no such
    // row was added.
    EXPECT_EQ(summaries, (std::vector<std::string>{"1 greedy", "1 lookahead", "1 random", "2 greedy", "2 random"}));
}
