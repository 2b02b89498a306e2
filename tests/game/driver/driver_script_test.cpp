/*
 * Feeds text scripts to ParseDriverScript and checks the commands that come out, or the one
 * message that says which line was refused and why. Success is judged by the returned value; the
 * error string matters only when that is empty. Further tests check the command table against the
 * list of kinds, single board tokens through ParseDriverCell, and the size limits, using a stream
 * buffer that counts the bytes it hands out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <streambuf>

#include "game/driver/DriverCommands.h"
#include "game/driver/DriverScript.h"

namespace {

TEST(DriverScriptTest, ParsesEveryCommandWithCommentsAndBlankLines) {
    std::istringstream in(R"(# a comment
seed 42
lang zh

day 3 7   # scene 7
board
C F R B C F R
F3 R* B2* C F R B
P7 P7:2 C F R B C
C F R B C F R
F R B C F R B
R B C F R B C
B C F R B C P8:0
end
swipe 2 3 left
tap 0 6
skill 3
press UI/BtnPause
wait 1.5
frames 12
dump
)");
    std::string err;
    auto cmds = ParseDriverScript(in, err);
    ASSERT_TRUE(cmds) << err;
    ASSERT_EQ(cmds->size(), 11u);
    using K = DriverCommand::Kind;
    EXPECT_EQ((*cmds)[0].kind, K::Seed);
    EXPECT_EQ((*cmds)[0].number, 42);
    EXPECT_EQ((*cmds)[1].text, "zh");
    EXPECT_EQ((*cmds)[2].number, 3);
    EXPECT_EQ((*cmds)[2].scene, 7);
    EXPECT_EQ((*cmds)[2].line, 5);
    // Indexed by row, then column. Row 1 reads F3 R* B2* and so on: digits set num, a star sets
    // frozen, and B2* has both.
    const auto& b = (*cmds)[3].board;
    EXPECT_EQ(b[1][0].kind, 1);
    EXPECT_EQ(b[1][0].num, 3);
    EXPECT_TRUE(b[1][1].frozen);
    EXPECT_EQ(b[1][2].num, 2);
    EXPECT_TRUE(b[1][2].frozen);
    EXPECT_TRUE(b[2][0].isProp);
    EXPECT_EQ(b[2][0].propType, 7);
    // P7 without a suffix gives -1, which keeps \"not stated\" apart from the explicit 0 of P8:0
    // below.
    EXPECT_EQ(b[2][0].blocks, -1);
    EXPECT_EQ(b[2][1].blocks, 2);
    EXPECT_EQ(b[6][6].blocks, 0);
    EXPECT_EQ((*cmds)[4].dir, 2);
    EXPECT_EQ((*cmds)[4].line, 15);
    EXPECT_EQ((*cmds)[7].text, "UI/BtnPause");
    EXPECT_FLOAT_EQ((*cmds)[8].seconds, 1.5f);
    EXPECT_EQ((*cmds)[9].number, 12);
    EXPECT_EQ((*cmds)[10].kind, K::Dump);
}

TEST(DriverScriptTest, ErrorsNameTheLine) {
    struct Case {
        const char* script;
        const char* error;
    } cases[] = {
        {"seed 1\njump 3\n", "line 2: unknown command 'jump'"},
        {"swipe 7 0 up\n", "line 1:"},
        {"swipe 1 1 sideways\n", "line 1:"},
        {"tap 1\n", "line 1:"},
        {"day 0\n", "line 1:"},
        {"wait -1\n", "line 1:"},
        {"wait 1s\n", "line 1:"},
        {"lang fr\n", "line 1:"},
        {"skill 4\n", "line 1:"},
        {"dump now\n", "line 1:"},
        {"board\nC C C C C C C\n", "line 3:"},
        {"board\nC C C C C C C\nC C C C C C\n", "line 3: board: a row needs 7 tokens"},
        {"board\nC C C C C C X\n", "line 2: board: bad token 'X'"},
        {"\n\nboard\nC C C C C C C\nC C C C C C C\nC C C C C C C\nC C C C C C C\nC C C C C C C\nC C C C C C C\nC C C C C C C\nfin\n",
         "line 11: board: expected end"},
        {"dump\nset CurChances 3\n", "line 2: set: unknown name 'CurChances'"},
        {"set CurChance three\n", "line 1:"},
        {"set CurChance\n", "line 1:"},
        {"gesture 1 2 3\n", "line 1:"},
        {"gesture 1 2 3 nan\n", "line 1:"},
        {"touch 5\n", "line 1:"},
        {"cell 7 0\n", "line 1:"},
        // Numbers are decimal as written: no hex, exponent, sign '+', inf, nan or trailing junk.
        {"wait 0x10\n", "line 1: wait needs seconds"},
        {"wait 1e2\n", "line 1: wait needs seconds"},
        {"wait inf\n", "line 1: wait needs seconds"},
        {"wait nan\n", "line 1: wait needs seconds"},
        {"wait +1\n", "line 1: wait needs seconds"},
        {"wait 1.5.2\n", "line 1: wait needs seconds"},
        {"wait .\n", "line 1: wait needs seconds"},
        {"touch 5 -infinity\n", "line 1: touch needs X Y"},
        {"gesture 0x1p3 0 0 0\n", "line 1: gesture needs"},
        {"frames 0x10\n", "line 1: frames needs a count"},
        {"seed +5\n", "line 1: seed needs"},
        {"day 99999999999999999999\n", "line 1: day needs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::istringstream in(c.script);
        std::string err;
        EXPECT_FALSE(ParseDriverScript(in, err));
        EXPECT_EQ(err.rfind(c.error, 0), 0u) << err;
    }
}

// The whole message of each command's malformed form, so that the command table says exactly
// what a script author has always been told.
TEST(DriverScriptTest, EveryCommandSaysWhatItNeeds) {
    const std::string rows = "C C C C C C C\nC C C C C C C\nC C C C C C C\nC C C C C C C\nC C C C C C C\nC C C C C C C\nC C C C C C C\n";
    const struct Case {
        std::string script;
        const char* error;
    } cases[] = {
        {"seed x\n", "line 1: seed needs one number 0..4294967295"},
        {"lang fr\n", "line 1: lang needs en or zh"},
        {"day 0\n", "line 1: day needs a day number >= 1 and an optional scene id"},
        {"day 1 2 3\n", "line 1: day needs a day number >= 1 and an optional scene id"},
        {"day 1 x\n", "line 1: day: bad scene id 'x'"},
        {"board 1\n", "line 1: board takes no arguments"},
        {"dump\nboard\n", "line 3: board: expected 7 rows of 7 tokens, then end"},
        {"board\n" + rows, "line 9: board: missing end"},
        {"swipe 7 0 up\n", "line 1: swipe needs ROW COL up|down|left|right (ROW, COL 0..6)"},
        {"tap 1\n", "line 1: tap needs ROW COL (0..6)"},
        {"skill 4\n", "line 1: skill needs a skill index 0..3"},
        {"charge 0 -1\n", "line 1: charge needs a skill index 0..3 and a charge >= 0"},
        {"press\n", "line 1: press needs one object path"},
        {"wait -1\n", "line 1: wait needs seconds (0..86400)"},
        {"frames -1\n", "line 1: frames needs a count"},
        {"set CurChance\n", "line 1: set needs NAME VALUE"},
        {"set HasRestoredLife 1\n", "line 1: set HasRestoredLife needs true or false"},
        {"set CurChance three\n", "line 1: set CurChance needs a whole number"},
        {"gesture 1 2 3\n", "line 1: gesture needs X0 Y0 X1 Y1 (screen pixels)"},
        {"touch 5\n", "line 1: touch needs X Y (screen pixels)"},
        {"cell 7 0\n", "line 1: cell needs ROW COL (0..6)"},
        {"dump now\n", "line 1: dump takes no arguments"},
        {"restart now\n", "line 1: restart takes no arguments"},
        {"next day\n", "line 1: next takes no arguments"},
        {"spin 2\n", "line 1: spin takes no arguments"},
        {"rank 1\n", "line 1: rank takes no arguments"},
        {"update now\n", "line 1: update takes no arguments"},
        {"share it\n", "line 1: share takes no arguments"},
        {"advert maybe\n", "line 1: advert needs finish, skip, fail or none"},
        {"answer maybe\n", "line 1: answer needs yes or no"},
        {"key\n", "line 1: key needs one key name (Right, Space, Return, Escape, Tab, H, 1)"},
        {"key Keypad Enter\n", "line 1: key needs one key name (Right, Space, Return, Escape, Tab, H, 1)"},
        {"pad a b\n", "line 1: pad needs one gamepad button name (a, b, start, dpup, leftshoulder)"},
        {"focus away\n", "line 1: focus needs lost or gained"},
        {"window 0 600\n", "line 1: window needs W H (pixels, 1..16384)"},
        {"window 1200\n", "line 1: window needs W H (pixels, 1..16384)"},
        {"slide UISetting/Panel/SoundVolume/Slider\n", "line 1: slide needs a slider's object path and a value"},
        {"slide Slider loud\n", "line 1: slide needs a slider's object path and a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::istringstream in(c.script);
        std::string err;
        EXPECT_FALSE(ParseDriverScript(in, err));
        // Equality, not a prefix: a change of wording in the command table has to be made here
        // too.
        EXPECT_EQ(err, c.error);
    }
}

// Each kind of command is declared once, under a name that reads back as that kind, with a run.
TEST(DriverScriptTest, EveryKindIsDeclaredOnceWithItsRun) {
    using K = DriverCommand::Kind;
    // Holds views into the names of the specs, and insert reports a name that two kinds share.
    std::set<std::string_view> names;
    // Relies on the kinds being numbered from 0 without gaps and on Replay being the last. A kind
    // added after Replay needs this bound moved.
    for (int k = 0; k <= int(K::Replay); ++k) {
        SCOPED_TRACE(k);
        const DriverCommandSpec* spec = DriverCommandOf(K(k));
        ASSERT_NE(spec, nullptr);
        EXPECT_NE(spec->run, nullptr);
        // Going from kind to spec to name and back must end at the same object, not just at an
        // equal one.
        EXPECT_EQ(FindDriverCommand(spec->name), spec);
        EXPECT_TRUE(names.insert(spec->name).second) << spec->name;
    }
    // Each kind gave a distinct name, so equal sizes mean the table has no entry beyond the kinds
    // visited.
    EXPECT_EQ(names.size(), DriverCommands().size());
    EXPECT_EQ(FindDriverCommand("jump"), nullptr);
}

TEST(DriverScriptTest, DecimalNumbersAsWritten) {
    // The point may lead or trail, and leading zeros do not mean octal: 007 is 7. A minus sign is
    // fine for touch, while wait refuses negative values.
    std::istringstream in("wait 0.25\nwait 5.\nwait .5\nwait 007\ntouch -3.5 -0\n");
    std::string err;
    auto cmds = ParseDriverScript(in, err);
    ASSERT_TRUE(cmds) << err;
    ASSERT_EQ(cmds->size(), 5u);
    EXPECT_FLOAT_EQ((*cmds)[0].seconds, 0.25f);
    EXPECT_FLOAT_EQ((*cmds)[1].seconds, 5);
    EXPECT_FLOAT_EQ((*cmds)[2].seconds, 0.5f);
    EXPECT_FLOAT_EQ((*cmds)[3].seconds, 7);
    EXPECT_FLOAT_EQ((*cmds)[4].points[0], -3.5f);
}

// Hands out `size` bytes of a repeated text and counts how many were taken.
class RepeatBuf : public std::streambuf {
public:
    // The unit must not be empty, since underflow could then never bring the remaining count down
    // to 0.
    RepeatBuf(std::string unit, size_t size) : m_unit(std::move(unit)), m_left(size) {}
    size_t Taken() const { return m_taken; }

protected:
    // Called by the stream when its current piece is used up. It offers m_unit itself as the next
    // piece, without copying, and returns the first character without consuming it. The last piece
    // is cut to the bytes left: with a unit of 5 and 3 left, 3 are offered.
    int_type underflow() override {
        if (m_left == 0) return traits_type::eof();
        const size_t n = std::min(m_left, m_unit.size());
        setg(m_unit.data(), m_unit.data(), m_unit.data() + n);
        m_left -= n;
        // Counts a piece when it is offered, even if the reader stops in the middle of it, so
        // Taken can run ahead by up to one unit.
        m_taken += n;
        return traits_type::to_int_type(m_unit[0]);
    }

private:
    std::string m_unit;
    size_t m_left;
    size_t m_taken = 0;
};

TEST(DriverScriptTest, LongLinesLongScriptsAndBinaryAreRefusedWithoutReadingOn) {
    struct Case {
        const char* name;
        std::string unit;   // repeated
        size_t size;        // bytes on offer
        // The line cap leaves out the line break: \"dump #\" is 6 bytes, so 4090 more make exactly
        // 4096 and parse, with one extra byte on offer for the break. The text with a NUL is built
        // with its length, 13, because a plain literal would end at the NUL.
        const char* error;  // "" = parses
    } cases[] = {
        {"a line at its cap", "dump #" + std::string(kMaxDriverLineBytes - 6, 'x') + "\n", kMaxDriverLineBytes + 1, ""},
        {"a line past its cap", "dump #" + std::string(kMaxDriverLineBytes, 'x') + "\n", 64 * kMaxDriverLineBytes,
         "line 1: the line is longer than 4096 bytes"},
        {"a script at its cap", "dump\n", kMaxDriverScriptBytes - kMaxDriverScriptBytes % 5, ""},
        {"an endless script", "dump\n", 8 * kMaxDriverScriptBytes, "line 209716: the script is longer than 1048576 bytes"},
        {"zeros", std::string(4096, '\0'), 8 * kMaxDriverScriptBytes, "line 1: a NUL byte"},
        {"a NUL in a later line", std::string("dump\nseed 1\0\n", 13), 13, "line 2: a NUL byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RepeatBuf buf(c.unit, c.size);
        std::istream in(&buf);
        std::string err;
        const auto cmds = ParseDriverScript(in, err);
        // An empty expected error marks a script that must parse, so both outcomes share this
        // check.
        EXPECT_EQ(bool(cmds), *c.error == 0) << err;
        EXPECT_EQ(err.rfind(c.error, 0), 0u) << err;
        // Nothing past the caps is read: an endless stream ends there.
        EXPECT_LE(buf.Taken(), kMaxDriverScriptBytes + c.unit.size());
    }
}

TEST(DriverScriptTest, SetGestureTouchAndCell) {
    // One command per line, covering a negative whole number for set and fractions and negative
    // pixels for the pointer commands.
    std::istringstream in("set CurChance -1\nset CurScore 250\ngesture 10.5 20 -30 40\ntouch 540 940.25\ncell 6 0\n");
    std::string err;
    auto cmds = ParseDriverScript(in, err);
    ASSERT_TRUE(cmds) << err;
    ASSERT_EQ(cmds->size(), 5u);
    using K = DriverCommand::Kind;
    EXPECT_EQ((*cmds)[0].kind, K::Set);
    EXPECT_EQ((*cmds)[0].text, "CurChance");
    EXPECT_EQ((*cmds)[0].number, -1);
    EXPECT_EQ((*cmds)[1].number, 250);
    EXPECT_EQ((*cmds)[2].kind, K::Gesture);
    // A gesture fills all four values in the order X0 Y0 X1 Y1; touch uses the first two of the
    // same array.
    EXPECT_EQ((*cmds)[2].points, (std::array<float, 4>{10.5f, 20, -30, 40}));
    EXPECT_EQ((*cmds)[3].kind, K::Touch);
    EXPECT_FLOAT_EQ((*cmds)[3].points[1], 940.25f);
    EXPECT_EQ((*cmds)[4].kind, K::Cell);
    EXPECT_EQ((*cmds)[4].row, 6);
}

TEST(DriverScriptTest, BoardTokens) {
    struct Case {
        const char* token;
        // Tokens are case-sensitive and must be used up completely, so c and Cx fail. B12 shows
        // that a number may have two digits, while F0, P0 and P10 are out of range. A colon has to
        // be followed by a number, which rules out P9: and P9:x.
        bool ok;
    } cases[] = {{"C", true},   {"B12", true}, {"R*", true},  {"F0", false}, {"P0", false}, {"P10", false},
                 {"P9:", false}, {"P9:x", false}, {"Cx", false}, {"*", false},  {"c", false},  {"P3:1", true}};
    for (const Case& c : cases) {
        DriverCell cell;
        EXPECT_EQ(ParseDriverCell(c.token, cell), c.ok) << c.token;
    }
}

}  // namespace
