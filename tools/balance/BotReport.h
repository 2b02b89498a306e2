#pragma once
// What the bot's days add up to: one row per day and policy (win rate, medians, speed), written
// as CSV and a Markdown table, drawn as a chart of win rate by day with gnuplot, and held against
// a baseline.
//   BotReport r;  r.Add(row);  ...  r.WriteCsv("balance.csv");  r.DrawChart(dir, err);
#include <map>
#include <string>
#include <utility>
#include <vector>

struct DayRow {
    std::string policy;
    unsigned seed = 0;
    int day = 0;
    bool won = false;
    bool stuck = false;
    int chancesLeft = 0, chancesTotal = 0, target = 0, targetNum = 0, score = 0, moves = 0, sceneId = 0;
    double seconds = 0;
    std::string replay;  // file name of the day's replay, "" when none was kept
};

struct DaySummary {
    int day = 0;
    std::string policy;
    int played = 0, won = 0, stuck = 0;
    double winRate = 0;           // percent
    double medianChancesLeft = 0; // of the won days (0 when none was won)
    double medianScore = 0, medianMoves = 0;
    double movesPerSecond = 0;
};

class BotReport {
public:
    void Add(const DayRow& r) { m_rows.push_back(r); }
    const std::vector<DayRow>& Rows() const { return m_rows; }
    // Puts the rows in the order of `policies` (as asked for), then seed, then day, whatever order
    // the workers finished them in, so the files written are the same on any number of workers.
    void Order(const std::vector<std::string>& policies);
    std::vector<DaySummary> Summaries() const;  // by day, then policy in the order first seen

    bool WriteDays(const std::string& path) const;     // every day played
    bool WriteCsv(const std::string& path) const;      // the summaries
    bool WriteMarkdown(const std::string& path) const;
    // balance.png in `dir`, drawn by gnuplot from a data file and a script written beside it.
    bool DrawChart(const std::string& dir, std::string& err) const;

    // Days whose `policy` win rate moved by more than `points` against the baseline summary CSV
    // (days missing from either side are not compared); `err` when the baseline cannot be read.
    static bool ReadSummaries(const std::string& path, std::vector<DaySummary>& out, std::string& err);
    std::vector<std::pair<DaySummary, DaySummary>> Moved(const std::vector<DaySummary>& baseline,
                                                         const std::string& policy, double points) const;

private:
    std::vector<DayRow> m_rows;
};
