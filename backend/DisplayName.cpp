#include "backend/DisplayName.h"

#include <cstdlib>
#include <vector>

#include <utf8proc.h>

namespace bws {

namespace {

// Characters that show nothing on their own: white space, format controls (zero-width spaces and
// joiners, direction marks, the byte order mark, ...), the other default-ignorable code points,
// and the fillers and blanks that draw as empty space.
bool IsInvisible(uint32_t cp) {
    struct Range {
        uint32_t lo, hi;
    };
    static constexpr Range ranges[] = {
        {0x09, 0x0D},       {0x20, 0x20},       {0x85, 0x85},       {0xA0, 0xA0},       {0xAD, 0xAD},
        {0x034F, 0x034F},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
        {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x115F, 0x1160},   {0x1680, 0x1680},   {0x17B4, 0x17B5},
        {0x180B, 0x180F},   {0x2000, 0x200F},   {0x2028, 0x202F},   {0x205F, 0x206F},   {0x2800, 0x2800},
        {0x3000, 0x3000},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},
        {0xFFF0, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
        {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    for (const Range& r : ranges)
        if (cp >= r.lo && cp <= r.hi) return true;
    return false;
}

// Taken out of a name: they would break its line, reorder the text shown after it on the rank
// screen, or are controls that draw as boxes.
bool IsStripped(uint32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return true;       // control characters
    if (cp == 0x2028 || cp == 0x2029) return true;                  // line and paragraph separators
    if (cp >= 0x202A && cp <= 0x202E) return true;                  // direction embeddings and overrides
    if (cp >= 0x2066 && cp <= 0x2069) return true;                  // direction isolates
    return false;
}

bool IsSpace(uint32_t cp) { return utf8proc_category(utf8proc_int32_t(cp)) == UTF8PROC_CATEGORY_ZS; }

// Decodes UTF-8 into code points; false on a malformed or overlong sequence or a surrogate.
bool Decode(const std::string& s, std::vector<uint32_t>& out) {
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
    utf8proc_ssize_t left = utf8proc_ssize_t(s.size());
    while (left > 0) {
        utf8proc_int32_t cp = 0;
        utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        if (n <= 0) return false;
        out.push_back(uint32_t(cp));
        p += n;
        left -= n;
    }
    return true;
}

std::string Encode(const std::vector<uint32_t>& cps) {
    std::string out;
    for (uint32_t cp : cps) {
        utf8proc_uint8_t buf[4];
        utf8proc_ssize_t n = utf8proc_encode_char(utf8proc_int32_t(cp), buf);
        out.append(reinterpret_cast<const char*>(buf), size_t(n));
    }
    return out;
}

DisplayNameCheck Refused(DisplayNameCheck::Error e) {
    DisplayNameCheck c;
    c.error = e;
    return c;
}

}  // namespace

DisplayNameCheck CheckDisplayName(const std::string& typed) {
    using E = DisplayNameCheck::Error;
    // Far beyond any name: nothing is decoded from a text this long.
    if (typed.size() > size_t(DISPLAY_NAME_MAX_POINTS) * 4 * 4) return Refused(E::TooLong);
    std::vector<uint32_t> cps;
    if (!Decode(typed, cps)) return Refused(E::NotText);
    std::vector<uint32_t> kept;
    for (uint32_t cp : cps)
        if (!IsStripped(cp)) kept.push_back(cp);
    // NFC: a letter typed with a combining accent is one character, as its composed form is.
    utf8proc_uint8_t* nfc = nullptr;
    std::string raw = Encode(kept);
    utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(raw.c_str()), utf8proc_ssize_t(raw.size()), &nfc,
                                      utf8proc_option_t(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    if (n < 0) return Refused(E::NotText);
    std::string normal(reinterpret_cast<const char*>(nfc), size_t(n));
    std::free(nfc);
    cps.clear();
    if (!Decode(normal, cps)) return Refused(E::NotText);
    size_t from = 0, to = cps.size();
    while (from < to && IsSpace(cps[from])) ++from;
    while (to > from && IsSpace(cps[to - 1])) --to;
    cps.assign(cps.begin() + long(from), cps.begin() + long(to));
    bool anyVisible = false;
    for (uint32_t cp : cps) {
        if (cp == '<' || cp == '>') return Refused(E::Markup);  // the rank screen's labels read tags
        if (!IsInvisible(cp)) anyVisible = true;
    }
    // Joiners and marks inside a name are kept (emoji sequences, Persian, Indic scripts need
    // them); a name made of nothing else reads as empty.
    if (!anyVisible) return Refused(E::Empty);
    if (int(cps.size()) > DISPLAY_NAME_MAX_POINTS) return Refused(E::TooLong);
    int characters = 0;
    utf8proc_int32_t state = 0;
    for (size_t i = 0; i < cps.size(); ++i)
        if (i == 0 || utf8proc_grapheme_break_stateful(utf8proc_int32_t(cps[i - 1]), utf8proc_int32_t(cps[i]), &state))
            ++characters;
    if (characters < DISPLAY_NAME_MIN) return Refused(E::TooShort);
    if (characters > DISPLAY_NAME_MAX) return Refused(E::TooLong);
    DisplayNameCheck ok;
    ok.name = Encode(cps);
    return ok;
}

const char* DisplayNameErrorCode(DisplayNameCheck::Error e) {
    switch (e) {
        case DisplayNameCheck::Error::None: return "";
        case DisplayNameCheck::Error::NotText: return "DisplayNameNotText";
        case DisplayNameCheck::Error::Empty: return "DisplayNameEmpty";
        case DisplayNameCheck::Error::TooShort: return "DisplayNameTooShort";
        case DisplayNameCheck::Error::TooLong: return "DisplayNameTooLong";
        case DisplayNameCheck::Error::Markup: return "DisplayNameMarkup";
    }
    return "InvalidDisplayName";
}

}  // namespace bws
