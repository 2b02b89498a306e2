#include "game/common/DayCode.h"

namespace {

constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";  // Crockford: no I, L, O, U
constexpr int kShownGroup = 5;                                              // symbols before the hyphen
constexpr int kFormatMark = 1;  // where the check starts: a later layout starts elsewhere

// The symbol's value; -1 for a character no code holds. I and L are read as 1, O as 0.
int SymbolValue(char c) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c == 'I' || c == 'L') return 1;
    if (c == 'O') return 0;
    const size_t at = kAlphabet.find(c);
    return at == std::string_view::npos ? -1 : int(at);
}

// Multiplication by x in GF(32) with x^5 + x^2 + 1: every power of x up to x^30 differs.
int TimesX(int v) {
    v <<= 1;
    if (v & 0x20) v ^= 0x25;
    return v;
}

// Each symbol weighted by a distinct power of x: one symbol typed wrong, or two neighbours
// swapped, always changes the check.
int CheckOf(const int* symbols, int n) {
    int c = kFormatMark;
    for (int i = 0; i < n; ++i) c = TimesX(c) ^ symbols[i];
    return TimesX(c);
}

uint64_t Pack(const DayCode& c) {
    uint64_t v = uint64_t(c.content);
    v = (v << DayCode::DAY_BITS) | uint64_t(c.day);
    v = (v << DayCode::SCENE_BITS) | uint64_t(c.sceneIndex);
    v = (v << DayCode::SEED_BITS) | uint64_t(c.seed);
    return v;
}

DayCode Unpack(uint64_t v) {
    DayCode c;
    c.seed = uint32_t(v & (DayCode::SEED_LIMIT - 1));
    v >>= DayCode::SEED_BITS;
    c.sceneIndex = int(v & DayCode::MAX_SCENE_INDEX);
    v >>= DayCode::SCENE_BITS;
    c.day = int(v & DayCode::MAX_DAY);
    v >>= DayCode::DAY_BITS;
    c.content = int(v & ((1u << DayCode::CONTENT_BITS) - 1));
    return c;
}

DayCode::Parsed Fail(DayCode::Fault f, std::string reason) {
    DayCode::Parsed p;
    p.fault = f;
    p.reason = std::move(reason);
    return p;
}

}  // namespace

std::optional<std::string> DayCode::Format(const DayCode& c) {
    if (c.content < 0 || c.content >= (1 << CONTENT_BITS) || c.day < 1 || c.day > MAX_DAY || c.sceneIndex < 0 ||
        c.sceneIndex > MAX_SCENE_INDEX || c.seed >= SEED_LIMIT)
        return std::nullopt;
    int symbols[PAYLOAD_SYMBOLS];
    uint64_t v = Pack(c);
    for (int i = PAYLOAD_SYMBOLS - 1; i >= 0; --i) {
        symbols[i] = int(v & 31);
        v >>= 5;
    }
    std::string out;
    out.reserve(LENGTH + 1);
    for (int i = 0; i < PAYLOAD_SYMBOLS; ++i) {
        if (i == kShownGroup) out.push_back('-');
        out.push_back(kAlphabet[size_t(symbols[i])]);
    }
    out.push_back(kAlphabet[size_t(CheckOf(symbols, PAYLOAD_SYMBOLS))]);
    return out;
}

DayCode::Parsed DayCode::Parse(std::string_view text) {
    int symbols[LENGTH];
    int n = 0;
    size_t typed = 0;  // symbols typed, also past the length, for the message
    for (char ch : text) {
        if (ch == '-' || ch == ' ' || ch == '\t') continue;
        const int v = SymbolValue(ch);
        if (v < 0) {
            const unsigned char u = static_cast<unsigned char>(ch);
            const std::string shown = u >= 0x21 && u < 0x7F ? "'" + std::string(1, ch) + "'" : "a character";
            return Fail(Fault::Character,
                        "the code holds " + shown + ", which no code has (only digits and the letters A to Z, never U)");
        }
        if (n < LENGTH) symbols[n++] = v;
        ++typed;
    }
    if (typed != size_t(LENGTH))
        return Fail(Fault::Length, "a code has " + std::to_string(LENGTH) + " characters, this one " +
                                       std::to_string(typed));
    if (CheckOf(symbols, PAYLOAD_SYMBOLS) != symbols[PAYLOAD_SYMBOLS])
        return Fail(Fault::Check, "the code's last character does not match the others: a character is mistyped");
    uint64_t v = 0;
    for (int i = 0; i < PAYLOAD_SYMBOLS; ++i) v = (v << 5) | uint64_t(symbols[i]);
    Parsed p;
    p.code = Unpack(v);
    return p;
}

std::string_view DayCode::MessageId(Fault f) {
    switch (f) {
        case Fault::None: return "";
        case Fault::Length: return "DayCodeLength";
        case Fault::Character: return "DayCodeCharacter";
        case Fault::Check: return "DayCodeCheck";
        case Fault::Content: return "DayCodeContent";
        case Fault::Day: return "DayCodeDay";
        case Fault::Scene: return "DayCodeScene";
    }
    return "";
}
