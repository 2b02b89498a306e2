#pragma once
#include <array>
#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One piece of a `board` block: an animal (kind 0..3 as in UnitType, number, iced) or a prop
// (its UnitPropType value and blocks left; -1 = the prop's own default).
struct DriverCell {
    bool isProp = false;
    int kind = 0;
    int num = 1;
    bool frozen = false;
    int propType = 0;
    int blocks = -1;
};

struct DriverCommand {
    enum class Kind { Seed, Lang, Day, Board, Swipe, Tap, Skill, Press, Wait, Frames, Dump, Next, Set, Gesture, Touch, Cell, Advert, Spin, Answer, Rank, Sync, Restart,
                      Charge, Share, Update, Key, Pad, Focus, Window, Slide, Replay, Where, Code, Type };
    Kind kind = Kind::Dump;
    int line = 0;          // 1-based line of the script
    long long number = 0;  // seed, day, skill index, frame count, set value, charge
    int scene = -1;        // day: scene id, -1 = chosen by the game
    int row = 0, col = 0;
    int dir = -1;          // Direction::Type: Up 0, Down 1, Left 2, Right 3
    float seconds = 0;
    std::string text;      // lang code, button path, set name, advert ending, answer, key name
    std::string value;     // set: a text value
    std::array<float, 4> points{};  // gesture X0 Y0 X1 Y1, touch X Y (screen pixels, y up)
    std::array<std::array<DriverCell, 7>, 7> board{};
};

// A script is read whole before anything runs, so its size is capped: an endless stream or a
// binary file is refused instead of filling the memory.
inline constexpr size_t kMaxDriverLineBytes = 4096;        // one line, without its newline
inline constexpr size_t kMaxDriverScriptBytes = 1 << 20;  // the whole script

// Parses a driver script: one command a line, '#' starts a comment, blank lines are skipped.
// On the first unknown or malformed command, a line or a script over its cap, or a NUL byte, it
// returns nothing and sets `error` to a message naming the line ("line 3: unknown command 'jump'").
// It reads no further than the caps.
std::optional<std::vector<DriverCommand>> ParseDriverScript(std::istream& in, std::string& error);

// Numbers as a person writes them in decimal: an optional minus sign and digits, for a decimal
// also a point and digits. No sign '+', no spaces, exponent, hex, inf or nan, nothing after it.
bool ParseDriverInteger(std::string_view s, long long& out, long long lo, long long hi);
bool ParseDriverDecimal(std::string_view s, double& out);

// Parses one board token (C, F3, R*, B2*, P7, P7:2); false when malformed.
bool ParseDriverCell(const std::string& token, DriverCell& out);
