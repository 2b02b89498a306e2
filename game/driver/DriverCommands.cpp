/*
 * Declares the driver's script commands in one table and turns the words of a script line into the
 * fields of a DriverCommand. A line's first word picks a table row, the row's parser fills the
 * command, and the row's ScriptRunner method carries it out. The parsers fetch arguments by index
 * without a bounds check, so the argument count has to be tested against the row's limits before a
 * parser is called. Parsers share a few general fields, so what row, col, number, text or seconds
 * means depends on the command.
 */
#include "game/driver/DriverCommands.h"

#include <cmath>

#include "game/common/DayCode.h"
#include "game/driver/DriverSetNames.h"
#include "game/driver/ScriptRunner.h"

namespace {

using K = DriverCommand::Kind;

// Zero and 86400, the seconds of one day, are both accepted. On a refusal the output keeps its old
// value.
bool ToSeconds(const std::string& s, float& out) {
    double v = 0;
    if (!ParseDriverDecimal(s, v) || v < 0 || v > 86400) return false;
    out = float(v);
    return true;
}

// Negative values pass, so a point may lie outside the screen, up to a million pixels either way.
bool ToPixels(const std::string& s, float& out) {
    double v = 0;
    if (!ParseDriverDecimal(s, v) || std::fabs(v) > 1e6) return false;
    out = float(v);
    return true;
}

// Any other word, including "Up" with a capital, gives -1, which ParseSwipe turns into a refusal.
int DirectionOf(const std::string& s) {
    if (s == "up") return 0;
    if (s == "down") return 1;
    if (s == "left") return 2;
    if (s == "right") return 3;
    return -1;
}

// The first argument as a whole number into `number`.
template <long long Lo, long long Hi>
bool ParseNumber(DriverParse& p, DriverCommand& c) {
    // The bounds are template arguments so that each pair makes a plain function, which the
    // table's parse pointer can hold. The number is a long long because the seed's upper bound,
    // 4294967295, does not fit an int.
    return ParseDriverInteger(p.Arg(1), c.number, Lo, Hi);
}

// The first argument, one of the words listed, into `text`.
template <const std::string_view* Words, size_t N>
bool ParseWord(DriverParse& p, DriverCommand& c) {
    // N is written by hand beside the array in the command table. A word added to an array is not
    // matched until that count is raised, and a count larger than the array would read past its
    // end.
    for (size_t k = 0; k < N; ++k)
        if (p.Arg(1) == Words[k]) {
            c.text = p.Arg(1);
            return true;
        }
    return false;
}
// These arrays live at namespace scope because a template argument needs the address of an object
// with static storage.
constexpr std::string_view kLanguages[] = {"en", "zh"};
constexpr std::string_view kAdvertEndings[] = {"finish", "skip", "fail", "none"};
constexpr std::string_view kAnswers[] = {"yes", "no"};
constexpr std::string_view kFocus[] = {"lost", "gained"};

// A key or button name as SDL writes it, optionally after Shift+, Ctrl+ or Alt+ ("Shift+Tab"):
// printable and one word, so keys whose SDL name has a space ("Keypad Enter") are not written.
bool ParseKeyName(DriverParse& p, DriverCommand& c) {
    const std::string& k = p.Arg(1);
    if (k.empty() || k.size() > 32) return false;
    // The range runs from "!" to "~", so spaces, control characters and bytes outside ASCII are
    // refused. Whether a key of that name exists is not checked here.
    for (char ch : k)
        if ((unsigned char)ch < 0x21 || (unsigned char)ch > 0x7e) return false;
    c.text = k;
    return true;
}

// The screen's new size in pixels.
bool ParseWindow(DriverParse& p, DriverCommand& c) {
    long long w = 0, h = 0;
    if (!ParseDriverInteger(p.Arg(1), w, 1, 16384) || !ParseDriverInteger(p.Arg(2), h, 1, 16384)) return false;
    // The width travels in row and the height in col, so "window 800 600" gives row 800 and col
    // 600.
    c.row = int(w);
    c.col = int(h);
    return true;
}

bool ParseSlide(DriverParse& p, DriverCommand& c) {
    double v = 0;
    if (!ParseDriverDecimal(p.Arg(2), v) || std::fabs(v) > 1e6) return false;
    c.text = p.Arg(1);
    // The slider's value is carried in seconds, though it is no time and may be negative.
    c.seconds = float(v);
    return true;
}

bool ParseCellArgs(DriverParse& p, DriverCommand& c) {
    long long r = 0, col = 0;
    // The board has seven rows and seven columns, counted from 0. Both numbers are read before the
    // command is touched, so a refusal leaves its cell unchanged.
    if (!ParseDriverInteger(p.Arg(1), r, 0, 6) || !ParseDriverInteger(p.Arg(2), col, 0, 6)) return false;
    c.row = int(r);
    c.col = int(col);
    return true;
}

bool ParseDay(DriverParse& p, DriverCommand& c) {
    // A bad day number has no message of its own and falls back to the command's usage, while a
    // bad scene id names the word at fault. Without a second argument the scene field keeps its
    // default.
    if (!ParseDriverInteger(p.Arg(1), c.number, 1, 100000)) return false;
    if (p.Args() == 2) {
        long long s = 0;
        if (!ParseDriverInteger(p.Arg(2), s, 0, 1000000)) return p.Fail("day: bad scene id '" + p.Arg(2) + "'");
        c.scene = int(s);
    }
    return true;
}

// Seven rows of seven tokens on the lines below, then `end`.
bool ParseBoard(DriverParse& p, DriverCommand& c) {
    std::vector<std::string> row;
    for (size_t r = 0; r < 7; ++r) {
        // Each call moves the parser on by a line, so the rows must be read in order and the end
        // word after them. A blank line gives no words and therefore fails the seven-token test
        // below.
        if (!p.Next(row)) return p.FailAfter("board: expected 7 rows of 7 tokens, then end");
        if (row.size() != 7) return p.Fail("board: a row needs 7 tokens");
        for (size_t col = 0; col < 7; ++col)
            if (!ParseDriverCell(row[col], c.board[r][col])) return p.Fail("board: bad token '" + row[col] + "'");
    }
    if (!p.Next(row)) return p.FailAfter("board: missing end");
    if (row.size() != 1 || row[0] != "end") return p.Fail("board: expected end");
    return true;
}

bool ParseSwipe(DriverParse& p, DriverCommand& c) {
    // The direction is stored before it is judged, so a refused swipe can leave -1 in the command.
    c.dir = DirectionOf(p.Arg(3));
    return ParseCellArgs(p, c) && c.dir >= 0;
}

bool ParseCharge(DriverParse& p, DriverCommand& c) {
    long long k = 0;
    // The skill index goes into row and the charge into number, whose upper bound is the largest
    // 32-bit int.
    if (!ParseDriverInteger(p.Arg(1), k, 0, 3) || !ParseDriverInteger(p.Arg(2), c.number, 0, 2147483647LL)) return false;
    c.row = int(k);
    return true;
}

bool ParsePath(DriverParse& p, DriverCommand& c) {
    // Any single word passes; nothing here checks that it names an existing object or file.
    c.text = p.Arg(1);
    return true;
}

bool ParseSeconds(DriverParse& p, DriverCommand& c) { return ToSeconds(p.Arg(1), c.seconds); }

// A day code as a player would type it; what the code itself says wrong is refused here, what
// the installed content says when it runs.
bool ParseDayCode(DriverParse& p, DriverCommand& c) {
    const DayCode::Parsed read = DayCode::Parse(p.Arg(1));
    // Only the text as typed is kept. The parsed result serves for this check and its reason, and
    // is then dropped.
    if (!read.code) return p.Fail("code " + p.Arg(1) + ": " + read.reason);
    c.text = p.Arg(1);
    return true;
}

// The words of the line joined by single spaces.
bool ParseTypedText(DriverParse& p, DriverCommand& c) {
    c.text = p.Arg(1);
    // The loop starts at 2 because the first word is already in place, and the table's minimum of
    // one argument guarantees that word.
    for (size_t k = 2; k <= p.Args(); ++k) c.text += " " + p.Arg(k);
    return true;
}

// The value is read by the kind of the name: a text, true/false, or a whole number.
bool ParseSet(DriverParse& p, DriverCommand& c) {
    const std::string& name = p.Arg(1);
    const std::string& value = p.Arg(2);
    // The name is looked up first because its kind decides how the value is read. A text goes into
    // value and leaves number at 0; "true" and "false" become 1 and 0; a whole number must fit a
    // 32-bit int.
    const DriverSetName* n = FindDriverSetName(name);
    if (!n) return p.Fail("set: unknown name '" + name + "'");
    long long v = 0;
    if (n->isText) {
        c.value = value;
    } else if (n->isBool) {
        if (value != "true" && value != "false") return p.Fail("set " + name + " needs true or false");
        v = value == "true";
    } else if (!ParseDriverInteger(value, v, -2147483647LL - 1, 2147483647LL)) {
        return p.Fail("set " + name + " needs a whole number");
    }
    c.text = name;
    c.number = v;
    return true;
}

// Screen pixels, as many as the command takes.
bool ParsePoints(DriverParse& p, DriverCommand& c) {
    // The loop trusts the table's argument count: gesture fills four points and touch the first
    // two. A command taking more would need a points array at least that long.
    for (size_t k = 0; k < p.Args(); ++k)
        if (!ToPixels(p.Arg(k + 1), c.points[k])) return false;
    return true;
}

}  // namespace

std::span<const DriverCommandSpec> DriverCommands() {
    using R = ScriptRunner;
    // The table is static, so the span returned here and the row pointers from the look-ups below
    // stay valid until the program ends. A null parser fits only a command without arguments or
    // following lines; board takes no arguments either but has a parser, because its rows come on
    // the next lines.
    static const DriverCommandSpec kCommands[] = {
        {"seed", K::Seed, 1, 1, "needs one number 0..4294967295", ParseNumber<0, 4294967295LL>, &R::Seed},
        {"lang", K::Lang, 1, 1, "needs en or zh", ParseWord<kLanguages, 2>, &R::Lang},
        {"day", K::Day, 1, 2, "needs a day number >= 1 and an optional scene id", ParseDay, &R::StartDay},
        {"board", K::Board, 0, 0, "takes no arguments", ParseBoard, &R::PlaceBoard},
        {"swipe", K::Swipe, 3, 3, "needs ROW COL up|down|left|right (ROW, COL 0..6)", ParseSwipe, &R::Gesture},
        {"tap", K::Tap, 2, 2, "needs ROW COL (0..6)", ParseCellArgs, &R::Gesture},
        {"skill", K::Skill, 1, 1, "needs a skill index 0..3", ParseNumber<0, 3>, &R::PressSkill},
        {"charge", K::Charge, 2, 2, "needs a skill index 0..3 and a charge >= 0", ParseCharge, &R::Charge},
        {"press", K::Press, 1, 1, "needs one object path", ParsePath, &R::Press},
        {"wait", K::Wait, 1, 1, "needs seconds (0..86400)", ParseSeconds, &R::Wait},
        {"frames", K::Frames, 1, 1, "needs a count", ParseNumber<0, 10000000>, &R::Frames},
        {"set", K::Set, 2, 2, "needs NAME VALUE", ParseSet, &R::SetValue},
        {"gesture", K::Gesture, 4, 4, "needs X0 Y0 X1 Y1 (screen pixels)", ParsePoints, &R::RawGesture},
        {"touch", K::Touch, 2, 2, "needs X Y (screen pixels)", ParsePoints, &R::RawGesture},
        {"cell", K::Cell, 2, 2, "needs ROW COL (0..6)", ParseCellArgs, &R::PrintCell},
        {"where", K::Where, 1, 1, "needs one object path", ParsePath, &R::PrintWhere},
        {"dump", K::Dump, 0, 0, "takes no arguments", nullptr, &R::PrintDump},
        {"restart", K::Restart, 0, 0, "takes no arguments", nullptr, &R::Restart},
        {"next", K::Next, 0, 0, "takes no arguments", nullptr, &R::CollectDayResult},
        {"advert", K::Advert, 1, 1, "needs finish, skip, fail or none", ParseWord<kAdvertEndings, 4>, &R::SetAdverts},
        {"spin", K::Spin, 0, 0, "takes no arguments", nullptr, &R::Spin},
        {"rank", K::Rank, 0, 0, "takes no arguments", nullptr, &R::Rank},
        {"sync", K::Sync, 0, 0, "takes no arguments", nullptr, &R::Sync},
        {"update", K::Update, 0, 0, "takes no arguments", nullptr, &R::Update},
        {"share", K::Share, 0, 0, "takes no arguments", nullptr, &R::Share},
        {"answer", K::Answer, 1, 1, "needs yes or no", ParseWord<kAnswers, 2>, &R::Answer},
        {"key", K::Key, 1, 1, "needs one key name (Right, Space, Return, Escape, Tab, H, 1)", ParseKeyName, &R::Key},
        {"pad", K::Pad, 1, 1, "needs one gamepad button name (a, b, start, dpup, leftshoulder)", ParseKeyName, &R::Key},
        {"focus", K::Focus, 1, 1, "needs lost or gained", ParseWord<kFocus, 2>, &R::WindowFocus},
        {"window", K::Window, 2, 2, "needs W H (pixels, 1..16384)", ParseWindow, &R::WindowSize},
        {"slide", K::Slide, 2, 2, "needs a slider's object path and a value", ParseSlide, &R::Slide},
        {"replay", K::Replay, 1, 1, "needs one replay file", ParsePath, &R::PlayReplay},
        {"code", K::Code, 1, 1, "needs one day code (ten characters, e.g. 7G1K0-3QZ4M)", ParseDayCode, &R::PlayDayCode},
        {"type", K::Type, 1, 64, "needs the text to type", ParseTypedText, &R::TypeText},
    };
    return kCommands;
}

// Names are compared exactly, in table order, and the first match wins, so a second row with the
// same name would not be reached.
const DriverCommandSpec* FindDriverCommand(std::string_view name) {
    for (const DriverCommandSpec& s : DriverCommands())
        if (s.name == name) return &s;
    return nullptr;
}

// Each row has a kind of its own, which makes this way back from a kind to its row unambiguous.
const DriverCommandSpec* DriverCommandOf(DriverCommand::Kind kind) {
    for (const DriverCommandSpec& s : DriverCommands())
        if (s.kind == kind) return &s;
    return nullptr;
}
