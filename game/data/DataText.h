#pragma once
#include <optional>
#include <string_view>
#include <vector>

// Splitting and number parsing for the table columns. Numbers are decimal, "." for fractions,
// blanks around them allowed, anything else (empty, trailing text, out of range) is no number.
class DataText {
public:
    // Walks the pieces of a text without allocating, with the same pieces as Split.
    // Usage: DataText::Pieces p(text, ','); std::string_view piece; while (p.Next(piece)) ...
    class Pieces {
    public:
        Pieces(std::string_view text, char sep) : m_rest(text), m_sep(sep) {}
        bool Next(std::string_view& piece);

    private:
        std::string_view m_rest;
        char m_sep;
        bool m_done = false;
    };

    // Every piece between separators, empty pieces included ("1||2" -> "1", "", "2"; "" -> "").
    static std::vector<std::string_view> Split(std::string_view text, char sep);
    static std::optional<int> ParseInt(std::string_view text);
    static std::optional<float> ParseFloat(std::string_view text);
    static std::string_view Trim(std::string_view text);
};
