#include "game/data/DataText.h"

#include <charconv>
#include <cmath>

std::vector<std::string_view> DataText::Split(std::string_view text, char sep) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (true) {
        size_t at = text.find(sep, start);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::string_view DataText::Trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

namespace {
// from_chars takes no leading "+"; a signed "+-1" must still fail.
std::string_view SkipPlus(std::string_view t) {
    if (t.size() > 1 && t[0] == '+' && t[1] != '-' && t[1] != '+') return t.substr(1);
    return t;
}
}  // namespace

std::optional<int> DataText::ParseInt(std::string_view text) {
    std::string_view t = SkipPlus(Trim(text));
    if (t.empty()) return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value, 10);
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return value;
}

std::optional<float> DataText::ParseFloat(std::string_view text) {
    std::string_view t = SkipPlus(Trim(text));
    if (t.empty()) return std::nullopt;
    float value = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::fixed);
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}
