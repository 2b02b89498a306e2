/*
 * Cuts table text into pieces and turns pieces into numbers. The pieces are views into the
 * caller's text, not copies, so that text must outlive them. Split is a plain loop over Pieces,
 * which is why both give the same result. The two number parsers trim blanks, drop one leading
 * plus sign and then demand that the conversion use up everything left, so bad input gives an
 * empty optional and not a partial value.
 */
#include "game/data/DataText.h"

#include <charconv>
#include <cmath>

#include "engine/core/CharConv.h"

bool DataText::Pieces::Next(std::string_view& piece) {
    if (m_done) return false;
    size_t at = m_rest.find(m_sep);
    // The last piece has no separator behind it. m_done ends the walk, not an empty rest, so "1,"
    // still gives "1" and then "".
    if (at == std::string_view::npos) {
        piece = m_rest;
        m_done = true;
        return true;
    }
    piece = m_rest.substr(0, at);
    m_rest.remove_prefix(at + 1);
    return true;
}

std::vector<std::string_view> DataText::Split(std::string_view text, char sep) {
    std::vector<std::string_view> pieces;
    Pieces p(text, sep);
    std::string_view piece;
    while (p.Next(piece)) pieces.push_back(piece);
    return pieces;
}

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

std::string_view DataText::Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

namespace {
// from_chars takes no leading "+"; a signed "+-1" must still fail.
std::string_view SkipPlus(std::string_view t) {
    // "+5" becomes "5", while a lone "+" is kept and left for the conversion to refuse.
    if (t.size() > 1 && t[0] == '+' && t[1] != '-' && t[1] != '+') return t.substr(1);
    return t;
}
}  // namespace

std::optional<int> DataText::ParseInt(std::string_view text) {
    std::string_view t = SkipPlus(Trim(text));
    if (t.empty()) return std::nullopt;
    int value = 0;
    auto [end, ec] = eng::FromChars(t.data(), t.data() + t.size(), value, 10);
    // Stopping early, as at the "x" of "12x", leaves end short of the text and counts as no
    // number.
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return value;
}

std::optional<float> DataText::ParseFloat(std::string_view text) {
    std::string_view t = SkipPlus(Trim(text));
    if (t.empty()) return std::nullopt;
    float value = 0;
    auto [end, ec] = eng::FromChars(t.data(), t.data() + t.size(), value, std::chars_format::fixed);
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}
