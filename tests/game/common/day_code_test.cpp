// Day codes: what a code holds survives the round trip, and every mistyped or damaged code is
// refused with its own reason.
#include <gtest/gtest.h>

#include <string>

#include "game/common/DayCode.h"

namespace {

// Thirty-two symbols: the ten digits and the capitals without I, L, O and U, so one symbol can
// carry five bits. The tests use them to check what Format writes and to make typos that stay
// within the alphabet.
constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// Drops the hyphen, so that index i in the result is the i-th of the ten symbols; with it,
// everything after the fifth would sit one further along.
std::string Symbols(const std::string& shown) {
    std::string s;
    for (char c : shown)
        if (c != '-') s.push_back(c);
    return s;
}

TEST(DayCode, RoundTripsEveryFieldAtItsEdges) {
    // The first two rows hold the lowest and highest value of each field; day starts at 1, not 0.
    // The row with 128, 256, 8 and 1u << 23 sets a single high bit in each field, which a field
    // packed one bit too narrow would lose.
    const DayCode cases[] = {
        {0, 1, 0, 0},
        {255, DayCode::MAX_DAY, DayCode::MAX_SCENE_INDEX, DayCode::SEED_LIMIT - 1},
        {0x5A, 7, 3, 12085039},
        {1, 60, 5, 1},
        {128, 256, 8, 1u << 23},
        {17, 61, 0, 0x00A5A5A5},
    };
    for (const DayCode& c : cases) {
        SCOPED_TRACE(std::to_string(c.content) + " " + std::to_string(c.day) + " " + std::to_string(c.sceneIndex) +
                     " " + std::to_string(c.seed));
        const std::optional<std::string> shown = DayCode::Format(c);
        ASSERT_TRUE(shown);
        ASSERT_EQ(shown->size(), size_t(DayCode::LENGTH + 1));
        EXPECT_EQ((*shown)[5], '-');
        EXPECT_EQ(Symbols(*shown).find_first_not_of(kAlphabet), std::string::npos) << *shown;
        const DayCode::Parsed back = DayCode::Parse(*shown);
        ASSERT_TRUE(back.code) << back.reason;
        EXPECT_EQ(*back.code, c);
        EXPECT_EQ(back.fault, DayCode::Fault::None);
    }
}

TEST(DayCode, ReadsACodeAsAPersonTypesIt) {
    // 1 and 0 as I, L and O; small letters; no hyphen, spaces, or hyphens anywhere.
    std::string shown = *DayCode::Format({0x10, 11, 1, 0x10101});
    // Without a 0 or 1 in the code, the look-alike spelling below would equal the original and
    // prove nothing.
    ASSERT_NE(Symbols(shown).find_first_of("10"), std::string::npos) << shown;
    std::string lower, look;
    for (char c : shown) lower.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    for (char c : shown) look.push_back(c == '1' ? 'l' : c == '0' ? 'O' : c);
    // If shown were ABCDE-FGHJK, the last two spellings would be " ABC - DE-FGHJK " and
    // "AB-CDE-FGHJK": the original hyphen stays and a second one joins it.
    for (const std::string& typed : {lower, look, Symbols(shown), " " + shown.substr(0, 3) + " - " + shown.substr(3) + " ",
                                     shown.substr(0, 2) + "-" + shown.substr(2)}) {
        SCOPED_TRACE(typed);
        const DayCode::Parsed p = DayCode::Parse(typed);
        ASSERT_TRUE(p.code) << p.reason;
        EXPECT_EQ(DayCode::Format(*p.code), shown);
    }
}

TEST(DayCode, FieldsOutOfRangeHaveNoCode) {
    for (const DayCode& c : {DayCode{0, 0, 0, 0}, DayCode{0, DayCode::MAX_DAY + 1, 0, 0}, DayCode{256, 1, 0, 0},
                             DayCode{-1, 1, 0, 0}, DayCode{0, 1, DayCode::MAX_SCENE_INDEX + 1, 0},
                             DayCode{0, 1, -1, 0}, DayCode{0, 1, 0, DayCode::SEED_LIMIT}})
        EXPECT_FALSE(DayCode::Format(c)) << c.content << " " << c.day << " " << c.sceneIndex << " " << c.seed;
}

TEST(DayCode, DamagedCodesAreRefusedEachWithItsReason) {
    const std::string good = *DayCode::Format({0x5A, 7, 3, 12085039});
    const std::string s = Symbols(good);
    struct Case {
        std::string typed;
        DayCode::Fault fault;
        std::string_view says;
    };
    // The two-byte letter replaces two symbols, 4 + 2 + 4 = 10 bytes, so it is refused for its
    // character and not for its length. The last row picks Y when the code ends in Z, since
    // putting Z there again would leave a valid code.
    const Case cases[] = {
        {"", DayCode::Fault::Length, "this one 0"},
        {s.substr(0, 9), DayCode::Fault::Length, "this one 9"},
        {s + "0", DayCode::Fault::Length, "this one 11"},
        {s + s, DayCode::Fault::Length, "this one 20"},
        {s.substr(0, 4) + "U" + s.substr(5), DayCode::Fault::Character, "'U'"},
        {s.substr(0, 4) + "*" + s.substr(5), DayCode::Fault::Character, "'*'"},
        {s.substr(0, 4) + "\xC3\xA9" + s.substr(6), DayCode::Fault::Character, "a character"},
        {s.substr(0, 9) + "\n", DayCode::Fault::Character, "a character"},
        {s.substr(0, 9) + (s[9] == 'Z' ? "Y" : "Z"), DayCode::Fault::Check, "mistyped"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        const DayCode::Parsed p = DayCode::Parse(k.typed);
        EXPECT_FALSE(p.code);
        EXPECT_EQ(p.fault, k.fault);
        EXPECT_NE(p.reason.find(k.says), std::string::npos) << p.reason;
        EXPECT_FALSE(DayCode::MessageId(p.fault).empty());
    }
}

TEST(DayCode, EverySingleTypoAndEverySwapOfNeighboursIsCaught) {
    for (const DayCode& c : {DayCode{0x5A, 7, 3, 12085039}, DayCode{0, 1, 0, 0}, DayCode{255, 511, 15, 0xFFFFFF}}) {
        const std::string s = Symbols(*DayCode::Format(c));
        for (size_t i = 0; i < s.size(); ++i) {
            for (char other : kAlphabet) {
                if (other == s[i]) continue;
                std::string typo = s;
                typo[i] = other;
                // The typo keeps the length and the alphabet, so the check is what has to refuse
                // it. Ten positions with 31 other symbols make 310 typos per code.
                EXPECT_EQ(DayCode::Parse(typo).fault, DayCode::Fault::Check) << typo;
            }
            // Swapping two equal neighbours gives back the same valid code, so such pairs are
            // skipped, as is the last symbol, which has no right neighbour.
            if (i + 1 < s.size() && s[i] != s[i + 1]) {
                std::string swapped = s;
                std::swap(swapped[i], swapped[i + 1]);
                EXPECT_EQ(DayCode::Parse(swapped).fault, DayCode::Fault::Check) << swapped;
            }
        }
    }
}

}  // namespace
