/*
 * Turns a label's UTF-8 text into positioned glyphs in two stages. ParseRichText strips the markup
 * and fills parallel arrays holding one entry per visible character: the code point, its colour
 * and, once a size tag is met, its size. LayoutText takes those arrays, cuts them into lines,
 * stacks the baselines and aligns the result in the box. LayoutBestFit runs LayoutText repeatedly
 * to search for a font size. The working buffers of both stages are thread_local and keep their
 * capacity between calls, so each call must reset them before use.
 */
#include "engine/ui/TextLayout.h"

#include <algorithm>
#include <cctype>

#include "engine/render/FontMetrics.h"

namespace eng {
namespace {
// The line break counts as a space, so it ends a word as a blank does. 0x3000 is the ideographic
// space.
bool IsSpace(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == 0x3000; }

bool ClosingPunct(char32_t c) {
    static constexpr std::u32string_view k = U"，。、！？；：）」』》〉】〕…·,.!?;:)]}%";
    return k.find(c) != std::u32string_view::npos;
}
bool OpeningPunct(char32_t c) {
    static constexpr std::u32string_view k = U"（「『《〈【〔([{";
    return k.find(c) != std::u32string_view::npos;
}

// Decides whether a line may end after a and start with b. One wide character of the two is
// enough: "a中" may split, "ab" may not, and "中。" may not because the full stop would begin a line.
bool CanBreakBetween(char32_t a, char32_t b) {
    if (IsSpace(a)) return true;
    if (!ApproxFontMetrics::IsWide(a) && !ApproxFontMetrics::IsWide(b)) return false;
    return !ClosingPunct(b) && !OpeningPunct(a);
}

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#RRGGBB" or "#RRGGBBAA" exactly.
bool ParseHexColor(std::string_view s, Color& out) {
    // The two lengths also bound the loop below: it reads the pairs at 1-2, 3-4, 5-6 and, for nine
    // characters, 7-8. "#FF8000" gives 255, 128, 0 and keeps the preset alpha of 255.
    if (s.size() != 7 && s.size() != 9) return false;
    if (s[0] != '#') return false;
    int v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        const int hi = Hex(s[i + 1]), lo = Hex(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        v[i / 2] = hi * 16 + lo;
    }
    out = Color::Rgba8(uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3]));
    return true;
}

// None means that the '<' is ordinary text and stays visible.
enum class Tag { None, OpenColor, CloseColor, OpenSize, CloseSize };

// Strips one pair of quotes only when both ends have one. A lone quote stays, so the number or
// colour parser rejects the value and the tag is shown as text.
std::string_view Unquoted(std::string_view v) {
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
    return v;
}

// "N" or "N%": digits with at most one decimal point, 0 < N <= 1000.
bool ParseSize(std::string_view v, TextSize& out) {
    const bool percent = !v.empty() && v.back() == '%';
    if (percent) v.remove_suffix(1);
    // The length cap keeps the digit loop short; the range of the value is checked after it.
    if (v.empty() || v.size() > 12) return false;
    double n = 0, unit = 0;  // unit: the place of the next fraction digit (0 before the point)
    bool digit = false;
    for (char c : v) {
        if (c == '.') {
            // A nonzero unit means that a point was already seen, so "1.2.3" fails here.
            if (unit != 0) return false;
            unit = 0.1;
            continue;
        }
        if (c < '0' || c > '9') return false;
        digit = true;
        if (unit == 0) {
            n = n * 10 + (c - '0');
        } else {
            n += (c - '0') * unit;
            unit /= 10;
        }
    }
    // The digit flag rejects a lone "."; "5." and ".5" pass.
    if (!digit || !(n > 0) || n > 1000) return false;
    // A percentage goes into scale with absolute 0, so "12.5%" becomes {0, 0.125}, while "20"
    // becomes {20, 1}. ParseRichText tells the two apart by absolute.
    out = percent ? TextSize{0, float(n / 100)} : TextSize{float(n), 1};
    return true;
}

// A tag starting at s[0] == '<': its length and meaning.
Tag ReadTag(std::string_view s, size_t& len, Color& colour, TextSize& size) {
    // The tag ends at the first '>', wherever that is. len is set even when the body turns out not
    // to be a tag, so it only means something when the result is not None.
    const size_t end = s.find('>');
    if (end == std::string_view::npos) return Tag::None;
    std::string_view body = s.substr(1, end - 1);
    len = end + 1;
    if (body == "/color") return Tag::CloseColor;
    if (body == "/size") return Tag::CloseSize;
    if (body.substr(0, 5) == "size=") return ParseSize(Unquoted(body.substr(5)), size) ? Tag::OpenSize : Tag::None;
    // Both colour spellings end in the same parser: the prefix and quotes are removed here, and a
    // bare "#RRGGBB" body goes through as it is.
    if (body.substr(0, 6) == "color=") body = Unquoted(body.substr(6));
    return ParseHexColor(body, colour) ? Tag::OpenColor : Tag::None;
}
}  // namespace

std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    // Each code point uses up at least one byte, so the byte count is an upper bound and the
    // string does not grow while decoding.
    out.reserve(s.size());
    DecodeUtf8Append(s, out);
    return out;
}

void DecodeUtf8Append(std::string_view s, std::u32string& out) {
    // The smallest code point allowed for 0 to 3 continuation bytes. Anything lower is an overlong
    // encoding, such as C0 80 for zero.
    static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        // The number of continuation bytes. It stays 0 for a byte that cannot start a sequence,
        // which makes ok false below.
        int n = 0;
        char32_t c = 0;
        if ((b >> 5) == 6)
            n = 1, c = b & 0x1F;
        else if ((b >> 4) == 14)
            n = 2, c = b & 0x0F;
        else if ((b >> 3) == 30)
            n = 3, c = b & 0x07;
        // The whole sequence must lie inside s before its bytes are read. For E4 B8 AD, c goes 4,
        // 0x138, 0x4E2D.
        bool ok = n > 0 && i + size_t(n) < s.size();
        for (int k = 1; ok && k <= n; ++k) {
            const unsigned char x = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((x & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (x & 0x3F);
        }
        if (!ok || c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(0xFFFD);
            // Only the first byte is given up, so decoding resumes at the very next one. C0 80
            // therefore yields two U+FFFD, and valid text after a broken sequence is not
            // swallowed.
            ++i;
            continue;
        }
        out.push_back(c);
        i += size_t(n) + 1;
    }
}

// Expects valid code points, such as DecodeUtf8 yields: the bits are split into bytes without a
// check.
std::string EncodeUtf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Counts the bytes that are not continuation bytes, without decoding. This equals the DecodeUtf8
// length for well-formed text only: a stray continuation byte counts 0 here but decodes to one
// U+FFFD.
size_t Utf8Length(std::string_view s) {
    size_t n = 0;
    for (char ch : s)
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
    return n;
}

void ParseRichText(std::string_view utf8, bool rich, Color base, std::u32string& chars, std::vector<Color>& colors,
                   std::vector<TextSize>* sizes) {
    chars.clear();
    colors.clear();
    if (sizes) sizes->clear();
    // Reused: relaying out a changing label (a count-up) allocates nothing once warm.
    static thread_local std::vector<Color> stack;
    static thread_local std::vector<TextSize> sizeStack;
    stack.clear();
    sizeStack.clear();
    bool sized = false;  // a size tag was met: sizes are kept from then on
    size_t plainFrom = 0;
    // Emits the text waiting since plainFrom in the style now on top of the stacks. It must run
    // before a tag changes a stack, or the text in front of the tag would take the new style.
    auto flush = [&](size_t to) {
        if (to <= plainFrom) return;
        const size_t before = chars.size();
        DecodeUtf8Append(utf8.substr(plainFrom, to - plainFrom), chars);
        colors.insert(colors.end(), chars.size() - before, stack.empty() ? base : stack.back());
        if (sized)
            sizes->insert(sizes->end(), chars.size() - before, sizeStack.empty() ? TextSize{} : sizeStack.back());
    };
    if (rich) {
        for (size_t i = 0; i < utf8.size(); ++i) {
            if (utf8[i] != '<') continue;
            size_t len = 0;
            Color c;
            TextSize z;
            const Tag t = ReadTag(utf8.substr(i), len, c, z);
            // Moves on by one byte only, so in "a < b <#FF0000>c" the second '<' is still tried as
            // a tag of its own.
            if (t == Tag::None) continue;
            flush(i);
            switch (t) {
                case Tag::OpenColor:
                    // The label's own alpha still applies inside a coloured run: with a base alpha
                    // of 0.5 the tag's alpha is halved.
                    c.a *= base.a;
                    stack.push_back(c);
                    break;
                case Tag::CloseColor:
                    if (!stack.empty()) stack.pop_back();
                    break;
                case Tag::OpenSize: {
                    // A percentage is of the enclosing size.
                    const TextSize outer = sizeStack.empty() ? TextSize{} : sizeStack.back();
                    // Inside <size=40>, 50% becomes an absolute 20. Inside <size=50%>, another 50%
                    // becomes a scale of 0.25, which still follows the label's size.
                    if (z.absolute <= 0)
                        z = outer.absolute > 0 ? TextSize{outer.absolute * z.scale, 1}
                                               : TextSize{0, outer.scale * z.scale};
                    sizeStack.push_back(z);
                    // The text before this first size tag has been flushed without sizes, so it
                    // gets default entries now to keep the arrays parallel. In "ab<size=20>c" two
                    // are filled in before c adds its own.
                    if (sizes && !sized) {
                        sized = true;
                        sizes->assign(chars.size(), TextSize{});
                    }
                    break;
                }
                case Tag::CloseSize:
                    if (!sizeStack.empty()) sizeStack.pop_back();
                    break;
                case Tag::None:
                    break;
            }
            // Stops on the '>' because the loop adds one more. For "<#FF0000>A" at 0, len is 9, i
            // becomes 8 and plain text restarts at 9.
            i += len - 1;
            plainFrom = i + 1;
        }
    }
    // The text after the last tag or, without rich, the whole string in the base colour.
    flush(utf8.size());
}

void LayoutText(FontMetrics& m, const std::u32string& chars, const std::vector<Color>& colors, const TextSettings& s,
                TextLayoutResult& out, const std::vector<TextSize>* sizes) {
    out.glyphs.clear();
    out.words.clear();
    out.characterCount = int(chars.size());
    out.size = s.size;
    const int n = int(chars.size());
    // Words: runs of non-space characters.
    for (int i = 0; i < n; ++i) {
        if (IsSpace(chars[size_t(i)])) continue;
        if (i == 0 || IsSpace(chars[size_t(i - 1)]))
            out.words.push_back({i, i});
        else
            out.words.back().last = i;
    }
    // ParseRichText leaves sizes empty when there is no size tag; any length mismatch means that
    // every character takes the label's size.
    if (sizes && sizes->size() != chars.size()) sizes = nullptr;
    auto sizeOf = [&](int i) { return sizes ? (*sizes)[size_t(i)].At(s.size) : s.size; };
    static thread_local std::vector<float> adv;
    adv.assign(static_cast<size_t>(n), 0.f);
    for (int i = 0; i < n; ++i) adv[size_t(i)] = chars[size_t(i)] == '\n' ? 0 : m.Advance(chars[size_t(i)], sizeOf(i));

    struct Line {
        int begin, end;
        float width;
    };
    static thread_local std::vector<Line> lines;
    lines.clear();
    const float maxW = s.box.x;
    const bool wrap = s.wrap && maxW > 0;
    auto widthOf = [&](int b, int e) {
        while (e > b && IsSpace(chars[size_t(e - 1)])) --e;  // trailing spaces hang
        float w = 0;
        for (int i = b; i < e; ++i) w += adv[size_t(i)];
        return w;
    };
    // The current line starts at begin, x is its width so far with spaces, and lastBreak is the
    // latest index where it may be cut, or -1.
    int begin = 0, lastBreak = -1;
    float x = 0;
    for (int i = 0; i < n; ++i) {
        const char32_t c = chars[size_t(i)];
        if (c == '\n') {
            lines.push_back({begin, i, widthOf(begin, i)});
            begin = i + 1;
            x = 0;
            lastBreak = -1;
            continue;
        }
        const bool breakBefore = i > begin && CanBreakBetween(chars[size_t(i - 1)], c);
        // A space never starts a new line, however far it overhangs. i > begin leaves at least one
        // character on each wrapped line, so even a box narrower than a glyph makes progress.
        if (wrap && !IsSpace(c) && i > begin && x + adv[size_t(i)] > maxW + 1e-3f) {
            // Cut here if allowed, else at the last allowed place, else inside the word. With
            // advances of 10 and a box of 40, "aa bb" overflows at the last b and is cut at 3: the
            // first line is 20 wide and "b" is carried over.
            const int end = breakBefore ? i : lastBreak > begin ? lastBreak : i;
            lines.push_back({begin, end, widthOf(begin, end)});
            begin = end;
            x = 0;
            // The characters carried over already stand on the new line, so their advances count
            // again.
            for (int k = begin; k < i; ++k) x += adv[size_t(k)];
            lastBreak = -1;
        } else if (breakBefore) {
            lastBreak = i;
        }
        x += adv[size_t(i)];
    }
    // Runs even for empty text, so there is at least one line, and a trailing '\n' adds an empty
    // one.
    lines.push_back({begin, n, widthOf(begin, n)});

    // Each line's metrics follow its largest size. From one baseline to the next: the upper
    // line's descent, then the lower line's height less its descent (one line height when every
    // size is the same).
    static thread_local std::vector<float> baselines;  // from the top of the text, downward
    baselines.assign(lines.size(), 0.f);
    float height = 0, lastDescent = 0;
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& l = lines[li];
        float z = 0;
        if (sizes) {
            for (int i = l.begin; i < l.end; ++i) z = std::max(z, sizeOf(i));
            if (l.begin == l.end) z = l.end < n ? sizeOf(l.end) : s.size;  // empty: its line break's size
        } else {
            z = s.size;
        }
        const float ascent = m.Ascent(z), descent = m.Descent(z);
        if (li == 0)
            baselines[li] = ascent;
        else
            baselines[li] = baselines[li - 1] + (lastDescent + m.LineHeight(z) - descent) * s.lineSpacing;
        lastDescent = descent;
        // Overwritten for each line; the last one's value stands, so no spacing is added below the
        // text.
        height = baselines[li] + descent;
    }
    out.lineCount = int(lines.size());
    out.height = height;
    out.width = 0;
    for (const Line& l : lines) out.width = std::max(out.width, l.width);
    // Relies on the order of TextAlign, three per row: MiddleRight is 5, giving v = 1 and h = 2.
    const int v = int(s.align) / 3, h = int(s.align) % 3;
    const float top = v == 0 ? 0 : v == 1 ? (s.box.y - out.height) / 2 : s.box.y - out.height;
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& l = lines[li];
        // The width leaves out trailing spaces, so in right-aligned text they run past the box
        // edge and the visible end touches it.
        float px = h == 0 ? 0 : h == 1 ? (maxW - l.width) / 2 : maxW - l.width;
        const float baseline = -(top + baselines[li]);
        for (int i = l.begin; i < l.end; ++i) {
            const char32_t c = chars[size_t(i)];
            if (c == '\n') continue;
            out.glyphs.push_back({c, i, px, baseline, adv[size_t(i)], int(li),
                                  colors.empty() ? Color::White() : colors[size_t(i)], sizeOf(i)});
            px += adv[size_t(i)];
        }
    }
    out.fits = out.width <= s.box.x + 1e-3f && out.height <= s.box.y + 1e-3f;
}

// Bisects over whole sizes, which relies on smaller sizes fitting whenever a larger one does. s is
// a copy, so the caller's settings stay as they were.
float LayoutBestFit(FontMetrics& m, const std::u32string& chars, const std::vector<Color>& colors, TextSettings s,
                    int minSize, int maxSize, TextLayoutResult& out, const std::vector<TextSize>* sizes) {
    minSize = std::max(1, minSize);
    maxSize = std::max(minSize, maxSize);
    int lo = minSize, hi = maxSize;
    while (lo < hi) {
        // Rounds up, since lo = mid must make progress: with 10 and 11 left, rounding down would
        // try 10 forever.
        const int mid = (lo + hi + 1) / 2;
        s.size = float(mid);
        LayoutText(m, chars, colors, s, out, sizes);
        if (out.fits)
            lo = mid;
        else
            hi = mid - 1;
    }
    s.size = float(lo);
    // The last size tried may have been one that did not fit, so out is laid out again at the
    // chosen size.
    LayoutText(m, chars, colors, s, out, sizes);
    return s.size;
}

}  // namespace eng
