#include "game/driver/DriverScript.h"

#include "game/driver/DriverSetNames.h"

#include <charconv>
#include <cmath>
#include <sstream>

namespace {

std::string StripComment(const std::string& line) {
    const size_t hash = line.find('#');
    return hash == std::string::npos ? line : line.substr(0, hash);
}

std::vector<std::string> Split(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

bool ToInt(const std::string& s, long long& out, long long lo, long long hi) { return ParseDriverInteger(s, out, lo, hi); }

bool ToSeconds(const std::string& s, float& out) {
    double v = 0;
    if (!ParseDriverDecimal(s, v) || v < 0 || v > 86400) return false;
    out = float(v);
    return true;
}

bool ToPixels(const std::string& s, float& out) {
    double v = 0;
    if (!ParseDriverDecimal(s, v) || std::fabs(v) > 1e6) return false;
    out = float(v);
    return true;
}

// Reads a script line by line, no further than its caps.
class LineReader {
public:
    explicit LineReader(std::istream& in) : m_buf(in.rdbuf()) {}

    // False at the end of the script, or on an error (`error` set, naming the line).
    bool Next(std::string& line, std::string& error) {
        line.clear();
        if (!m_buf || m_ended) return false;
        using Traits = std::char_traits<char>;
        const int lineNo = m_lineNo + 1;
        for (;;) {
            const Traits::int_type ch = m_buf->sbumpc();
            if (Traits::eq_int_type(ch, Traits::eof())) {
                m_ended = true;
                if (line.empty()) return false;
                break;
            }
            if (++m_bytes > kMaxDriverScriptBytes)
                return Fail(error, lineNo, "the script is longer than " + std::to_string(kMaxDriverScriptBytes) + " bytes");
            const char c = Traits::to_char_type(ch);
            if (c == '\n') break;
            if (c == '\0') return Fail(error, lineNo, "a NUL byte: a script is text");
            if (line.size() == kMaxDriverLineBytes)
                return Fail(error, lineNo, "the line is longer than " + std::to_string(kMaxDriverLineBytes) + " bytes");
            line.push_back(c);
        }
        m_lineNo = lineNo;
        return true;
    }
    int LineNo() const { return m_lineNo; }

private:
    bool Fail(std::string& error, int lineNo, const std::string& what) {
        error = "line " + std::to_string(lineNo) + ": " + what;
        m_ended = true;
        return false;
    }

    std::streambuf* m_buf;
    size_t m_bytes = 0;
    int m_lineNo = 0;
    bool m_ended = false;
};

int DirectionOf(const std::string& s) {
    if (s == "up") return 0;
    if (s == "down") return 1;
    if (s == "left") return 2;
    if (s == "right") return 3;
    return -1;
}

}  // namespace

bool ParseDriverInteger(std::string_view s, long long& out, long long lo, long long hi) {
    const size_t sign = !s.empty() && s[0] == '-' ? 1 : 0;
    if (s.size() == sign) return false;
    for (size_t k = sign; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return false;
    long long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return false;  // out of range
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

bool ParseDriverDecimal(std::string_view s, double& out) {
    size_t k = !s.empty() && s[0] == '-' ? 1 : 0;
    size_t whole = 0, fraction = 0;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k, ++whole;
    if (k < s.size() && s[k] == '.') {
        ++k;
        while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k, ++fraction;
    }
    if (k != s.size() || whole + fraction == 0) return false;
    // from_chars reads the fixed notation alone and does not depend on the locale's decimal point.
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool ParseDriverCell(const std::string& t, DriverCell& c) {
    c = DriverCell{};
    if (t.empty()) return false;
    const std::string kinds = "CFRB";
    if (t[0] == 'P') {
        const size_t colon = t.find(':');
        long long type = 0, blocks = -1;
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
    error.clear();
    std::vector<DriverCommand> out;
    std::string raw;
    int lineNo = 0;
    LineReader reader(in);
    auto next = [&] {
        if (!reader.Next(raw, error)) return false;
        lineNo = reader.LineNo();
        return true;
    };
    auto fail = [&](int line, const std::string& what) {
        error = "line " + std::to_string(line) + ": " + what;
        return std::nullopt;
    };
    while (next()) {
        const std::vector<std::string> w = Split(StripComment(raw));
        if (w.empty()) continue;
        DriverCommand c;
        c.line = lineNo;
        const std::string& name = w[0];
        const size_t args = w.size() - 1;
        long long v = 0;
        if (name == "seed") {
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
            if (args == 2) {
                long long s = 0;
                if (!ToInt(w[2], s, 0, 1000000)) return fail(lineNo, "day: bad scene id '" + w[2] + "'");
                c.scene = int(s);
            }
        } else if (name == "board") {
            if (args != 0) return fail(lineNo, "board takes no arguments");
            c.kind = DriverCommand::Kind::Board;
            for (int r = 0; r < 7; ++r) {
                if (!next()) return error.empty() ? fail(lineNo + 1, "board: expected 7 rows of 7 tokens, then end") : std::nullopt;
                const std::vector<std::string> row = Split(StripComment(raw));
                if (row.size() != 7) return fail(lineNo, "board: a row needs 7 tokens");
                for (int col = 0; col < 7; ++col)
                    if (!ParseDriverCell(row[size_t(col)], c.board[size_t(r)][size_t(col)]))
                        return fail(lineNo, "board: bad token '" + row[size_t(col)] + "'");
            }
            if (!next()) return error.empty() ? fail(lineNo + 1, "board: missing end") : std::nullopt;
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
            if (n->isText) {
                c.value = w[2];
            } else if (n->isBool) {
                if (w[2] != "true" && w[2] != "false") return fail(lineNo, "set " + w[1] + " needs true or false");
                v = w[2] == "true";
            } else if (!ToInt(w[2], v, -2147483647LL - 1, 2147483647LL)) {
                return fail(lineNo, "set " + w[1] + " needs a whole number");
            }
            c.kind = DriverCommand::Kind::Set;
            c.text = w[1];
            c.number = v;
        } else if (name == "gesture" || name == "touch") {
            const size_t want = name == "gesture" ? 4 : 2;
            bool ok = args == want;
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
            return fail(lineNo, "unknown command '" + name + "'");
        }
        out.push_back(std::move(c));
    }
    if (!error.empty()) return std::nullopt;
    return out;
}
