/*
 * Turns script text into a list of DriverCommand values and reads the number and board-cell tokens
 * they use. LineReader pulls bytes from the stream under the caps, ParseDriverScript splits each
 * line into words, finds the command's spec and lets the spec's parser fill the command. That
 * parser also gets a callback for further lines, drawn from the same reader, so line numbers and
 * byte counts run on through a block. The reader and the loop share one `error` string, and text
 * in it after a failed read means refusal, not the end.
 */
#include "game/driver/DriverScript.h"

#include "engine/core/CharConv.h"
#include "game/driver/DriverCommands.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "game/common/AnimalKinds.h"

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

// Reads a script line by line, no further than its caps.
class LineReader {
public:
    explicit LineReader(std::istream& in) : m_buf(in.rdbuf()) {}

    // False at the end of the script, or on an error (`error` set, naming the line).
    bool Next(std::string& line, std::string& error) {
        line.clear();
        if (!m_buf || m_ended) return false;
        using Traits = std::char_traits<char>;
        // The line being read; m_lineNo moves on only once it is complete, so an error names the
        // unfinished line.
        const int lineNo = m_lineNo + 1;
        for (;;) {
            const Traits::int_type ch = m_buf->sbumpc();
            if (Traits::eq_int_type(ch, Traits::eof())) {
                m_ended = true;
                // Text before the end without a newline still counts as a line, while an empty
                // tail adds none.
                if (line.empty()) return false;
                break;
            }
            // Newlines count towards the script cap as well, and a script of exactly 1048576 bytes
            // still passes.
            if (++m_bytes > kMaxDriverScriptBytes)
                return Fail(error, lineNo, "the script is longer than " + std::to_string(kMaxDriverScriptBytes) + " bytes");
            const char c = Traits::to_char_type(ch);
            if (c == '\n') break;
            if (c == '\0') return Fail(error, lineNo, "a NUL byte: a script is text");
            // Tested after the newline, so 4096 bytes and then a newline pass, and a 4097th byte
            // fails.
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
        // Stops later calls from reading on; they return false and leave this message in place.
        m_ended = true;
        return false;
    }

    std::streambuf* m_buf;
    size_t m_bytes = 0;
    int m_lineNo = 0;
    bool m_ended = false;
};

}  // namespace

bool ParseDriverInteger(std::string_view s, long long& out, long long lo, long long hi) {
    const size_t sign = !s.empty() && s[0] == '-' ? 1 : 0;
    // Refuses both an empty string and a lone minus. `out` is written only on success.
    if (s.size() == sign) return false;
    for (size_t k = sign; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return false;
    long long v = 0;
    const auto [end, ec] = eng::FromChars(s.data(), s.data() + s.size(), v);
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
    // Lets "5." and ".5" through to the conversion but stops "." and "-", which have no digit.
    if (k != s.size() || whole + fraction == 0) return false;
    // from_chars reads the fixed notation alone and does not depend on the locale's decimal point.
    double v = 0;
    const auto [end, ec] = eng::FromChars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool ParseDriverCell(const std::string& t, DriverCell& c) {
    c = DriverCell{};
    if (t.empty()) return false;
    if (t[0] == 'P') {
        // "P7:2" has its colon at 2, so the type is "7" and the blocks "2". "P7" keeps blocks at
        // -1, and "P7:" fails on the empty number.
        const size_t colon = t.find(':');
        long long type = 0, blocks = -1;
        if (!ParseDriverInteger(t.substr(1, colon == std::string::npos ? std::string::npos : colon - 1), type, 1, 9)) return false;
        if (colon != std::string::npos && !ParseDriverInteger(t.substr(colon + 1), blocks, 0, 1000)) return false;
        c.isProp = true;
        c.propType = int(type);
        c.blocks = int(blocks);
        return true;
    }
    const AnimalKind* k = AnimalKindByLetter(t[0]);
    if (!k) return false;
    c.kind = int(k->kind);
    std::string rest = t.substr(1);
    // The star comes off the end before the number is read: "B2*" is frozen with num 2, "R*" keeps
    // num 1, and "B*2" fails.
    if (!rest.empty() && rest.back() == '*') {
        c.frozen = true;
        rest.pop_back();
    }
    if (!rest.empty()) {
        long long n = 0;
        if (!ParseDriverInteger(rest, n, 1, 1000000)) return false;
        c.num = int(n);
    }
    return true;
}

std::optional<std::vector<DriverCommand>> ParseDriverScript(std::istream& in, std::string& error) {
    error.clear();
    std::vector<DriverCommand> out;
    LineReader reader(in);
    std::string raw;
    const DriverParse::NextLine next = [&](std::vector<std::string>& words, int& line) {
        if (!reader.Next(raw, error)) return false;
        words = Split(StripComment(raw));
        line = reader.LineNo();
        return true;
    };
    auto fail = [&](int line, const std::string& what) {
        error = "line " + std::to_string(line) + ": " + what;
        return std::nullopt;
    };
    std::vector<std::string> w;
    int lineNo = 0;
    while (next(w, lineNo)) {
        if (w.empty()) continue;
        const DriverCommandSpec* spec = FindDriverCommand(w[0]);
        if (!spec) return fail(lineNo, "unknown command '" + w[0] + "'");
        DriverCommand c;
        c.kind = spec->kind;
        c.line = lineNo;
        DriverParse p(w, lineNo, next);
        // The count is checked first, so a command's parser runs only with a number of arguments
        // its spec allows.
        const bool argsOk = p.Args() >= spec->minArgs && p.Args() <= spec->maxArgs;
        if (!argsOk || (spec->parse && !spec->parse(p, c))) {
            if (!error.empty()) return std::nullopt;  // a line the reader refused
            if (!p.Message().empty()) return fail(p.MessageLine(), p.Message());
            return fail(lineNo, std::string(spec->name) + " " + std::string(spec->usage));
        }
        out.push_back(std::move(c));
    }
    // The loop ends the same way at the end of the script and on a refused line; only `error`
    // tells them apart.
    if (!error.empty()) return std::nullopt;
    return out;
}
