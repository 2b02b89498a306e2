#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace eng {

class FontMetrics;

// Where text sits in its box: vertical (upper, middle, lower) x horizontal (left, centre, right).
enum class TextAlign {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

// UTF-8 to code points; invalid bytes become U+FFFD.
std::u32string DecodeUtf8(std::string_view s);
void DecodeUtf8Append(std::string_view s, std::u32string& out);
std::string EncodeUtf8(std::u32string_view s);
size_t Utf8Length(std::string_view s);  // code points

// The size of a run of characters: a size of its own in layout units, or a multiple of the
// label's size (which best fit may change).
struct TextSize {
    float absolute = 0;  // > 0: this size
    float scale = 1;     // otherwise: the label's size times this
    float At(float labelSize) const { return absolute > 0 ? absolute : labelSize * scale; }
    bool operator==(const TextSize& o) const { return absolute == o.absolute && scale == o.scale; }
};

// Rich text: <#RRGGBB> or <#RRGGBBAA> (also <color=#RRGGBB>) opens a colour, </color> closes the
// innermost one; <size=N> (N layout units) or <size=N%> (of the enclosing size) opens a size,
// </size> closes the innermost one (0 < N <= 1000). Colour and size tags nest, each kind on its
// own; unclosed tags run to the end; a stray closing tag is dropped; anything else in angle
// brackets (a malformed tag included) is ordinary text. Without rich, the text is taken literally.
// Fills the visible characters (markup removed) and each one's colour; with sizes, each one's
// size, or nothing at all when the text has no size tag (every character at the label's size).
void ParseRichText(std::string_view utf8, bool rich, Color base, std::u32string& chars, std::vector<Color>& colors,
                   std::vector<TextSize>* sizes);
inline void ParseRichText(std::string_view utf8, bool rich, Color base, std::u32string& chars,
                          std::vector<Color>& colors) {
    ParseRichText(utf8, rich, base, chars, colors, nullptr);
}

struct TextSettings {
    float size = 36;        // font size in layout units (one em)
    float lineSpacing = 1;  // multiple of the font's line height
    bool wrap = true;       // break lines at the box width
    Vec2 box{200, 50};      // width and height in layout units
    TextAlign align = TextAlign::UpperLeft;
};

struct LaidGlyph {
    char32_t c;
    int index;   // character index (markup excluded)
    float x, y;  // pen position on the baseline, from the box's top-left corner, y up (y <= 0)
    float advance;
    int line;
    Color color;
    float size;  // its font size (a sized run's, else the layout's)
};

struct TextLayoutResult {
    std::vector<LaidGlyph> glyphs;  // every character but line breaks, in order
    struct Word {
        int first, last;
    };  // character indices, inclusive
    std::vector<Word> words;
    int characterCount = 0;  // every character, spaces and line breaks included
    int lineCount = 0;
    float width = 0;   // widest line
    float height = 0;  // first line's ascent to the last line's descent
    float size = 0;    // font size used (best fit may shrink it)
    bool fits = true;  // the text fits the box
    int WordCount() const { return int(words.size()); }
};

// Lays out characters in a box. Lines break at the box width (when wrapping): after spaces,
// and between wide (CJK) characters except before closing or after opening punctuation; a
// word longer than a line breaks between characters. '\n' always breaks. With sizes (one per
// character, or empty) each character takes its own size; a line's ascent, descent and height
// follow the largest size on it (an empty line: its line break's size).
void LayoutText(FontMetrics& m, const std::u32string& chars, const std::vector<Color>& colors, const TextSettings& s,
                TextLayoutResult& out, const std::vector<TextSize>* sizes = nullptr);

// The largest integer size in [minSize, maxSize] at which the text fits the box (minSize when
// none does); the layout at that size is left in out. Runs of a size of their own keep it.
float LayoutBestFit(FontMetrics& m, const std::u32string& chars, const std::vector<Color>& colors, TextSettings s,
                    int minSize, int maxSize, TextLayoutResult& out, const std::vector<TextSize>* sizes = nullptr);

}  // namespace eng
