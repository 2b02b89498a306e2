/*
 * Collects the played days as rows and turns them into files, a chart and a comparison with an
 * earlier run. The CSV summary, the Markdown table, the chart and Moved all start from Summaries,
 * which recomputes the figures from the rows at each call. Order should run once the rows are in
 * and before anything is written, because the row order also decides the policy order in the
 * summaries. ReadSummaries reads back what WriteCsv wrote, and its result is the baseline that
 * Moved takes.
 */
#include "tools/balance/BotReport.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

extern char** environ;

namespace {

// Takes its own copy because it sorts. An even count averages the middle two: 1, 2, 4, 9 gives (2
// + 4) / 2 = 3. An empty list gives 0.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string Fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

// WriteCsv writes this line and ReadSummaries demands it unchanged, then picks cells by position.
// A changed column therefore means changing both, and baselines saved with the old header are
// refused.
constexpr const char* kSummaryHeader =
    "day,policy,played,won,stuck,win_rate,median_chances_left,median_score,median_moves,moves_per_second";

}  // namespace

void BotReport::Order(const std::vector<std::string>& policies) {
    // A policy that is not in the list ranks as policies.size(), so its rows go after those of the
    // listed ones.
    auto rank = [&](const std::string& p) {
        return size_t(std::find(policies.begin(), policies.end(), p) - policies.begin());
    };
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const DayRow& a, const DayRow& b) {
        const size_t ra = rank(a.policy), rb = rank(b.policy);
        if (ra != rb) return ra < rb;
        if (a.seed != b.seed) return a.seed < b.seed;
        return a.day < b.day;
    });
}

std::vector<DaySummary> BotReport::Summaries() const {
    std::vector<std::string> policies;
    for (const DayRow& r : m_rows)
        if (std::find(policies.begin(), policies.end(), r.policy) == policies.end()) policies.push_back(r.policy);
    // The set gives the days once each and ascending, whatever order the rows are in.
    std::set<int> days;
    for (const DayRow& r : m_rows) days.insert(r.day);
    std::vector<DaySummary> out;
    for (int d : days)
        for (const std::string& p : policies) {
            DaySummary s;
            s.day = d;
            s.policy = p;
            std::vector<double> left, score, moves;
            double seconds = 0, allMoves = 0;
            for (const DayRow& r : m_rows) {
                if (r.day != d || r.policy != p) continue;
                ++s.played;
                s.won += r.won;
                s.stuck += r.stuck;
                if (r.won) left.push_back(r.chancesLeft);
                score.push_back(r.score);
                moves.push_back(r.moves);
                seconds += r.seconds;
                allMoves += r.moves;
            }
            // A policy that did not play this day gets no summary, which also keeps the division
            // below from a zero count.
            if (s.played == 0) continue;
            s.winRate = 100.0 * s.won / s.played;
            s.medianChancesLeft = Median(left);
            s.medianScore = Median(score);
            s.medianMoves = Median(moves);
            // Total moves over total time, not the mean of each day's speed: 20 moves in 1 s and
            // 30 in 4 s give 50 / 5 = 10.
            s.movesPerSecond = seconds > 0 ? allMoves / seconds : 0;
            out.push_back(s);
        }
    return out;
}

bool BotReport::WriteDays(const std::string& path) const {
    std::ofstream f(path);
    f << "policy,seed,day,won,stuck,chances_left,chances_total,target,target_num,score,moves,scene,seconds,replay\n";
    for (const DayRow& r : m_rows)
        f << r.policy << ',' << r.seed << ',' << r.day << ',' << r.won << ',' << r.stuck << ',' << r.chancesLeft << ','
          << r.chancesTotal << ',' << r.target << ',' << r.targetNum << ',' << r.score << ',' << r.moves << ','
          << r.sceneId << ',' << Fixed(r.seconds, 4) << ',' << r.replay << '\n';
    // A stream that failed to open or to write stays failed, so this one check after the flush
    // covers the whole file.
    return bool(f.flush());
}

bool BotReport::WriteCsv(const std::string& path) const {
    std::ofstream f(path);
    f << kSummaryHeader << '\n';
    // Cells are written without quoting and ReadSummaries splits on every comma, so a policy name
    // must not hold one.
    for (const DaySummary& s : Summaries())
        f << s.day << ',' << s.policy << ',' << s.played << ',' << s.won << ',' << s.stuck << ',' << Fixed(s.winRate, 1)
          << ',' << Fixed(s.medianChancesLeft, 1) << ',' << Fixed(s.medianScore, 1) << ',' << Fixed(s.medianMoves, 1)
          << ',' << Fixed(s.movesPerSecond, 0) << '\n';
    return bool(f.flush());
}

bool BotReport::WriteMarkdown(const std::string& path) const {
    std::ofstream f(path);
    f << "| Day | Policy | Win rate | Median chances left (won days) | Median score | Median moves | Moves per second |\n"
      << "|---:|---|---:|---:|---:|---:|---:|\n";
    // With no won day the median is a mere 0, so the table shows a dash that cannot be taken for
    // days won on the last chance.
    for (const DaySummary& s : Summaries())
        f << "| " << s.day << " | " << s.policy << " | " << Fixed(s.winRate, 0) << " % | "
          << (s.won ? Fixed(s.medianChancesLeft, 1) : std::string("–")) << " | " << Fixed(s.medianScore, 0) << " | "
          << Fixed(s.medianMoves, 1) << " | " << Fixed(s.movesPerSecond, 0) << " |\n";
    return bool(f.flush());
}

// Writes the data, then the script, then runs gnuplot and waits for it. Each stream sits in its
// own block so that its file is closed before gnuplot opens it. On failure `err` says which step
// stopped, and files already written stay in `dir`.
bool BotReport::DrawChart(const std::string& dir, std::string& err) const {
    const std::vector<DaySummary> sums = Summaries();
    std::vector<std::string> policies;
    for (const DaySummary& s : sums)
        if (std::find(policies.begin(), policies.end(), s.policy) == policies.end()) policies.push_back(s.policy);
    // One data block per policy (gnuplot's "index"); the script names files relative to `dir`
    // and gnuplot runs there, so no path is ever written into the script.
    {
        std::ofstream dat(std::filesystem::path(dir) / "balance.dat");
        for (const std::string& p : policies) {
            dat << "# " << p << '\n';
            for (const DaySummary& s : sums)
                if (s.policy == p) dat << s.day << ' ' << Fixed(s.winRate, 2) << '\n';
            // Two blank lines end a data block for gnuplot. With fewer, the policies would run
            // together and the index numbers in the script would not find them.
            dat << "\n\n";
        }
        if (!dat.flush()) {
            err = "cannot write balance.dat in " + dir;
            return false;
        }
    }
    {
        std::ofstream gp(std::filesystem::path(dir) / "balance.gp");
        gp << "set terminal png size 960,540 font ',12'\n"
              "set output 'balance.png'\n"
              "set title 'Win rate by day'\n"
              "set xlabel 'day'\nset ylabel 'days won (%)'\n"
              "set yrange [0:105]\nset xrange [0.5:*]\nset grid\nset key outside right top\n"
              "plot ";
        // The index i fits because the data blocks were written from the same `policies` vector in
        // the same order.
        for (size_t i = 0; i < policies.size(); ++i)
            gp << (i ? ", " : "") << "'balance.dat' index " << i << " using 1:2 with linespoints pt 7 ps 0.6 lw 2 title '"
               << policies[i] << "'";
        gp << '\n';
        if (!gp.flush()) {
            err = "cannot write balance.gp in " + dir;
            return false;
        }
    }
    // No shell: gnuplot found on PATH, started in `dir` with the script's name.
    pid_t pid = 0;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Changes the folder for the child only, so this process keeps its own working directory and
    // relative paths.
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    char arg0[] = "gnuplot", arg1[] = "balance.gp";
    char* argv[] = {arg0, arg1, nullptr};
    const int rc = posix_spawnp(&pid, "gnuplot", &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        // posix_spawnp returns the error number itself, so the text comes from rc and not from
        // errno.
        err = std::string("cannot run gnuplot (Debian package gnuplot-nox): ") + std::strerror(rc);
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so it is tried again; otherwise
    // status would be read unset.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        err = "gnuplot failed on balance.gp";
        return false;
    }
    return true;
}

// Appends to `out` without clearing it, and the rows before a bad line remain there on failure.
// Just day, policy, played, won and win rate are filled; the other fields keep their defaults.
bool BotReport::ReadSummaries(const std::string& path, std::vector<DaySummary>& out, std::string& err) {
    std::ifstream f(path);
    if (!f) {
        err = "cannot read " + path;
        return false;
    }
    std::string line;
    if (!std::getline(f, line) || line != kSummaryHeader) {
        err = path + ": not a summary written by bw_balance";
        return false;
    }
    int n = 1;
    while (std::getline(f, line)) {
        // Counted before blank lines are skipped and with the header as 1, so the messages give
        // the true line in the file.
        ++n;
        if (line.empty()) continue;
        std::stringstream ss(line);
        std::string cell;
        std::vector<std::string> cells;
        while (std::getline(ss, cell, ',')) cells.push_back(cell);
        DaySummary s;
        char* end = nullptr;
        if (cells.size() != 10) {
            err = path + ":" + std::to_string(n) + ": expected 10 columns";
            return false;
        }
        s.day = int(std::strtol(cells[0].c_str(), &end, 10));
        if (*end || s.day < 1) {
            err = path + ":" + std::to_string(n) + ": bad day";
            return false;
        }
        s.policy = cells[1];
        s.played = std::atoi(cells[2].c_str());
        s.won = std::atoi(cells[3].c_str());
        s.winRate = std::strtod(cells[5].c_str(), &end);
        // Written as a negated range so that a NaN, which fails every comparison, is refused too.
        if (*end || !(s.winRate >= 0 && s.winRate <= 100)) {
            err = path + ":" + std::to_string(n) + ": bad win rate";
            return false;
        }
        out.push_back(s);
    }
    return true;
}

// The change must exceed `points`: with 5, a move from 40 to 45 is left out and one to 46 is
// listed. Pairs hold the baseline first and come in day order. Baseline rates were rounded to one
// decimal in the CSV while the present ones are not, so 1 win in 3 compares 33.3 with 33.33 and
// `points` should stay above that rounding.
std::vector<std::pair<DaySummary, DaySummary>> BotReport::Moved(const std::vector<DaySummary>& baseline,
                                                                const std::string& policy, double points) const {
    std::vector<std::pair<DaySummary, DaySummary>> out;
    for (const DaySummary& now : Summaries()) {
        if (now.policy != policy) continue;
        for (const DaySummary& was : baseline)
            if (was.policy == policy && was.day == now.day && std::fabs(was.winRate - now.winRate) > points)
                out.push_back({was, now});
    }
    return out;
}
