/*
 * Reads a line-based script into a list of commands. Each line loses its comment and is split into
 * words; the first word picks a branch, which checks the argument count and ranges and fills one
 * DriverCommand. The board command also consumes the eight lines after it, passing its 49 tokens
 * to ParseDriverCell. The first error ends the parse with a message that carries a line number,
 * and no partial list is returned.
 */
#include "game/app/DriverScript.h"

#include "game/app/DriverSetNames.h"

#include <cctype>
#include <cmath>
#include <sstream>

namespace {

// Cuts at the first '#' even inside a word, so no argument can contain one: "press a#b" is read as
// "press a".
std::string StripComment(const std::string& line) {
    const size_t hash = line.find('#');
    return hash == std::string::npos ? line : line.substr(0, hash);
}

// There is no quoting, so an argument cannot contain blanks. A carriage return left by a CRLF line
// ending is dropped as whitespace.
std::vector<std::string> Split(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// Accepts an optional minus and digits only, so "+5", "0x10" and "1.5" fail. out may already be
// overwritten when the range check fails, so callers must not use it after false.
bool ToInt(const std::string& s, long long& out, long long lo, long long hi) {
    if (s.empty() || s.size() > 19) return false;
    size_t i = (s[0] == '-') ? 1 : 0;
    if (i == s.size()) return false;
    for (size_t k = i; k < s.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(s[k]))) return false;
    // Nineteen digits can still exceed a long long, as 9999999999999999999 does; stoll then throws
    // and the token is rejected.
    try {
        out = std::stoll(s);
    } catch (...) {
        return false;
    }
    return out >= lo && out <= hi;
}

bool ToSeconds(const std::string& s, float& out) {
    try {
        size_t used = 0;
        const double v = std::stod(s, &used);
        // stod stops at the first character it cannot use, so "2s" is caught by comparing used
        // with the length. It also accepts "inf" and "nan", which isfinite turns away.
        if (used != s.size() || !std::isfinite(v) || v < 0 || v > 86400) return false;
        out = float(v);
        return true;
    } catch (...) {
        return false;
    }
}

// Works like ToSeconds but allows negative values, limited by magnitude.
bool ToPixels(const std::string& s, float& out) {
    try {
        size_t used = 0;
        const double v = std::stod(s, &used);
        if (used != s.size() || !std::isfinite(v) || std::fabs(v) > 1e6) return false;
        out = float(v);
        return true;
    } catch (...) {
        return false;
    }
}

// These codes are what a swipe command stores in dir; -1 marks an unknown word and is never
// stored.
int DirectionOf(const std::string& s) {
    if (s == "up") return 0;
    if (s == "down") return 1;
    if (s == "left") return 2;
    if (s == "right") return 3;
    return -1;
}

}  // namespace

// Reads one board token: P with a type and an optional ":blocks", or one of the letters C, F, R, B
// with an optional number and an optional final '*'. "P3:12" gives propType 3 and blocks 12; "C5*"
// gives kind 0, num 5 and frozen. c is reset first, so parts left out keep their defaults, but
// after false it may be partly filled.
bool ParseDriverCell(const std::string& t, DriverCell& c) {
    c = DriverCell{};
    if (t.empty()) return false;
    // A letter's position is its kind, so F is 1 and B is 3. Reordering the string would renumber
    // them.
    const std::string kinds = "CFRB";
    if (t[0] == 'P') {
        const size_t colon = t.find(':');
        // Without a colon blocks stays -1, which keeps "P3" distinct from "P3:0".
        long long type = 0, blocks = -1;
        // Takes the characters between the P and the colon. In "P:5" that is an empty string,
        // which ToInt rejects.
        if (!ToInt(t.substr(1, colon == std::string::npos ? std::string::npos : colon - 1), type, 1, 9)) return false;
        if (colon != std::string::npos && !ToInt(t.substr(colon + 1), blocks, 0, 1000)) return false;
        c.isProp = true;
        c.propType = int(type);
        c.blocks = int(blocks);
        return true;
    }
    const size_t k = kinds.find(t[0]);
    if (k == std::string::npos) return false;
    c.kind = int(k);
    std::string rest = t.substr(1);
    // The star has to go before the number is parsed, as ToInt accepts digits only. "C*" is valid
    // and leaves num at its default.
    if (!rest.empty() && rest.back() == '*') {
        c.frozen = true;
        rest.pop_back();
    }
    if (!rest.empty()) {
        long long n = 0;
        if (!ToInt(rest, n, 1, 1000000)) return false;
        c.num = int(n);
    }
    return true;
}

std::optional<std::vector<DriverCommand>> ParseDriverScript(std::istream& in, std::string& error) {
    std::vector<DriverCommand> out;
    std::string raw;
    int lineNo = 0;
    // Builds the message and returns nullopt, so a branch can report and leave in one statement.
    // error is written only here and keeps the caller's value on success.
    auto fail = [&](int line, const std::string& what) {
        error = "line " + std::to_string(line) + ": " + what;
        return std::nullopt;
    };
    while (std::getline(in, raw)) {
        // Counts every line read, blank ones and board rows included, so that messages match the
        // script.
        ++lineNo;
        const std::vector<std::string> w = Split(StripComment(raw));
        if (w.empty()) continue;
        DriverCommand c;
        // For a board this is the line of the word "board", while an error in a row names the
        // row's own line.
        c.line = lineNo;
        const std::string& name = w[0];
        const size_t args = w.size() - 1;
        long long v = 0;
        if (name == "seed") {
            // The argument count is tested first, so w[1] is read only when it exists. The other
            // branches that read arguments keep the same order.
            if (args != 1 || !ToInt(w[1], v, 0, 4294967295LL)) return fail(lineNo, "seed needs one number 0..4294967295");
            c.kind = DriverCommand::Kind::Seed;
            c.number = v;
        } else if (name == "lang") {
            if (args != 1 || (w[1] != "en" && w[1] != "zh")) return fail(lineNo, "lang needs en or zh");
            c.kind = DriverCommand::Kind::Lang;
            c.text = w[1];
        } else if (name == "day") {
            if (args < 1 || args > 2 || !ToInt(w[1], v, 1, 100000)) return fail(lineNo, "day needs a day number >= 1 and an optional scene id");
            c.kind = DriverCommand::Kind::Day;
            c.number = v;
            // Without a second argument, scene keeps the default from DriverCommand.
            if (args == 2) {
                long long s = 0;
                if (!ToInt(w[2], s, 0, 1000000)) return fail(lineNo, "day: bad scene id '" + w[2] + "'");
                c.scene = int(s);
            }
        } else if (name == "board") {
            if (args != 0) return fail(lineNo, "board takes no arguments");
            c.kind = DriverCommand::Kind::Board;
            // Rows come straight from the stream, so a blank or comment-only line is not skipped
            // here: it counts as a row without tokens and fails. raw is overwritten, but name
            // stays valid because w holds its own copies.
            for (int r = 0; r < 7; ++r) {
                if (!std::getline(in, raw)) return fail(lineNo + 1, "board: expected 7 rows of 7 tokens, then end");
                ++lineNo;
                const std::vector<std::string> row = Split(StripComment(raw));
                if (row.size() != 7) return fail(lineNo, "board: a row needs 7 tokens");
                for (int col = 0; col < 7; ++col)
                    if (!ParseDriverCell(row[size_t(col)], c.board[size_t(r)][size_t(col)]))
                        return fail(lineNo, "board: bad token '" + row[size_t(col)] + "'");
            }
            if (!std::getline(in, raw)) return fail(lineNo + 1, "board: missing end");
            ++lineNo;
            const std::vector<std::string> end = Split(StripComment(raw));
            if (end.size() != 1 || end[0] != "end") return fail(lineNo, "board: expected end");
        } else if (name == "swipe") {
            long long r = 0, col = 0;
            if (args != 3 || !ToInt(w[1], r, 0, 6) || !ToInt(w[2], col, 0, 6) || DirectionOf(w[3]) < 0)
                return fail(lineNo, "swipe needs ROW COL up|down|left|right (ROW, COL 0..6)");
            c.kind = DriverCommand::Kind::Swipe;
            c.row = int(r);
            c.col = int(col);
            c.dir = DirectionOf(w[3]);
        } else if (name == "tap") {
            long long r = 0, col = 0;
            if (args != 2 || !ToInt(w[1], r, 0, 6) || !ToInt(w[2], col, 0, 6)) return fail(lineNo, "tap needs ROW COL (0..6)");
            c.kind = DriverCommand::Kind::Tap;
            c.row = int(r);
            c.col = int(col);
        } else if (name == "skill") {
            if (args != 1 || !ToInt(w[1], v, 0, 3)) return fail(lineNo, "skill needs a skill index 0..3");
            c.kind = DriverCommand::Kind::Skill;
            c.number = v;
        } else if (name == "charge") {
            long long n = 0;
            if (args != 2 || !ToInt(w[1], v, 0, 3) || !ToInt(w[2], n, 0, 2147483647LL))
                return fail(lineNo, "charge needs a skill index 0..3 and a charge >= 0");
            c.kind = DriverCommand::Kind::Charge;
            // The skill index goes into row because number holds the charge: "charge 2 50" gives
            // row 2 and number 50.
            c.row = int(v);
            c.number = n;
        } else if (name == "press") {
            if (args != 1) return fail(lineNo, "press needs one object path");
            c.kind = DriverCommand::Kind::Press;
            c.text = w[1];
        } else if (name == "wait") {
            if (args != 1 || !ToSeconds(w[1], c.seconds)) return fail(lineNo, "wait needs seconds (0..86400)");
            c.kind = DriverCommand::Kind::Wait;
        } else if (name == "frames") {
            if (args != 1 || !ToInt(w[1], v, 0, 10000000)) return fail(lineNo, "frames needs a count");
            c.kind = DriverCommand::Kind::Frames;
            c.number = v;
        } else if (name == "set") {
            if (args != 2) return fail(lineNo, "set needs NAME VALUE");
            const DriverSetName* n = FindDriverSetName(w[1]);
            if (!n) return fail(lineNo, "set: unknown name '" + w[1] + "'");
            // The name's entry decides how the value is read. Text is tested first and accepts any
            // single word.
            if (n->isText) {
                c.value = w[2];
            } else if (n->isBool) {
                if (w[2] != "true" && w[2] != "false") return fail(lineNo, "set " + w[1] + " needs true or false");
                v = w[2] == "true";
            } else if (!ToInt(w[2], v, -2147483647LL - 1, 2147483647LL)) {
                return fail(lineNo, "set " + w[1] + " needs a whole number");
            }
            // A text name leaves number at 0 and puts its word in value. A boolean stores 1 or 0
            // in number, and other names store a signed 32-bit whole number there.
            c.kind = DriverCommand::Kind::Set;
            c.text = w[1];
            c.number = v;
        } else if (name == "gesture" || name == "touch") {
            // Both commands fill points in the order written: "gesture 10 20 300 20" sets all
            // four, while touch sets only the first two.
            const size_t want = name == "gesture" ? 4 : 2;
            bool ok = args == want;
            // ok starts false on a wrong count, so w is never read past its end, and the loop
            // stops at the first bad number.
            for (size_t k = 0; ok && k < want; ++k) ok = ToPixels(w[k + 1], c.points[k]);
            if (!ok) return fail(lineNo, name == "gesture" ? "gesture needs X0 Y0 X1 Y1 (screen pixels)" : "touch needs X Y (screen pixels)");
            c.kind = name == "gesture" ? DriverCommand::Kind::Gesture : DriverCommand::Kind::Touch;
        } else if (name == "cell") {
            long long r = 0, col = 0;
            if (args != 2 || !ToInt(w[1], r, 0, 6) || !ToInt(w[2], col, 0, 6)) return fail(lineNo, "cell needs ROW COL (0..6)");
            c.kind = DriverCommand::Kind::Cell;
            c.row = int(r);
            c.col = int(col);
        } else if (name == "dump") {
            if (args != 0) return fail(lineNo, "dump takes no arguments");
            c.kind = DriverCommand::Kind::Dump;
        } else if (name == "restart") {
            if (args != 0) return fail(lineNo, "restart takes no arguments");
            c.kind = DriverCommand::Kind::Restart;
        } else if (name == "next") {
            if (args != 0) return fail(lineNo, "next takes no arguments");
            c.kind = DriverCommand::Kind::Next;
        } else if (name == "advert") {
            // The word is checked here, so whatever runs the command meets only these four values.
            if (args != 1 || (w[1] != "finish" && w[1] != "skip" && w[1] != "fail" && w[1] != "none"))
                return fail(lineNo, "advert needs finish, skip, fail or none");
            c.kind = DriverCommand::Kind::Advert;
            c.text = w[1];
        } else if (name == "spin") {
            if (args != 0) return fail(lineNo, "spin takes no arguments");
            c.kind = DriverCommand::Kind::Spin;
        } else if (name == "rank") {
            if (args != 0) return fail(lineNo, "rank takes no arguments");
            c.kind = DriverCommand::Kind::Rank;
        } else if (name == "update") {
            if (args != 0) return fail(lineNo, "update takes no arguments");
            c.kind = DriverCommand::Kind::Update;
        } else if (name == "share") {
            if (args != 0) return fail(lineNo, "share takes no arguments");
            c.kind = DriverCommand::Kind::Share;
        } else if (name == "answer") {
            if (args != 1 || (w[1] != "yes" && w[1] != "no")) return fail(lineNo, "answer needs yes or no");
            c.kind = DriverCommand::Kind::Answer;
            c.text = w[1];
        } else {
            // An unknown word fails the whole script instead of being skipped.
            return fail(lineNo, "unknown command '" + name + "'");
        }
        // Reached only when a branch has accepted its line; a half-filled command is dropped by
        // the return in fail's callers.
        out.push_back(std::move(c));
    }
    // A script without commands gives an empty list, which is a success and differs from nullopt.
    return out;
}
