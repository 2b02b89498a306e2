/*
 * Turns a day's move log into JSON lines and reads such text back under strict checks.
 * FormatReplay writes the header, the inputs and the closing line in that order. Reading starts at
 * ReadReplayFile, which checks the file and hands its bytes to ParseReplay; that cuts them into
 * lines and sends the first to ParseHeader and the rest to ParseBody. Both collect errors in a
 * LineReader, whose failed state makes the later checks stand aside and supplies the reason. The
 * replay is built in a local object, so the caller's stays as it was when a line is refused.
 */
#include "game/run/DayReplay.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>

#include <sys/stat.h>

#include "game/common/JsonWriter.h"
#include "game/online/JsonRead.h"

namespace {

// The key an input is written under. ParseBody looks up the same four names, so a new kind has to
// be added in both places. The return after the switch covers a value outside the enum.
const char* KindKey(ReplayInput::Kind k) {
    switch (k) {
        case ReplayInput::Kind::Swipe: return "Swipe";
        case ReplayInput::Kind::Tap: return "Tap";
        case ReplayInput::Kind::Skill: return "Skill";
        case ReplayInput::Kind::Press: return "Press";
    }
    return "Tap";
}

// A path is written as a JSON string: only printable ASCII without quotes or backslashes is kept,
// so the line needs no escaping (object names are plain).
bool PlainPath(std::string_view p) {
    // The length limit also keeps a quoted path within the buffer of AppendReplayInput, which is
    // REPLAY_MAX_PATH + 128 bytes.
    if (p.empty() || p.size() > REPLAY_MAX_PATH) return false;
    // Bytes from 0x80 up are refused whether char is signed or not: they come out either negative,
    // so below 0x20, or above 0x7e.
    for (const char c : p)
        if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return false;
    return true;
}

// snprintf gives a negative count on failure, and then nothing is appended. Otherwise n must be
// less than the size of the buffer behind `text`, because snprintf reports the full length even
// when it had to cut.
void Append(std::string& out, const char* text, int n) {
    if (n > 0) out.append(text, size_t(n));
}

}  // namespace

std::string FormatReplayHeader(const DayReplay& r) {
    JsonWriter j;
    j.BeginObject();
    j.FieldText("Replay", "brambleway");
    j.Field("Format", r.format);
    j.FieldText("Game", r.gameVersion);
    j.FieldText("Content", r.contentVersion);
    j.FieldText("ContentDigest", r.contentDigest);
    // A seed may be as large as 4294967295, beyond a signed int, so it is written unsigned;
    // ParseHeader reads it back through 64 bits.
    j.Key("Seed");
    j.UInt(r.seed);
    j.Field("Day", r.day);
    j.Field("Scene", r.scene);
    j.Key("FixedStep");
    // Widening the float to double is exact, and ParseHeader narrows the number to float again.
    j.Number(double(r.fixedStep));
    j.Key("Run");
    j.BeginObject();
    j.Field("Level", r.run.Level);
    j.Field("Coin", r.run.Coin);
    j.Field("Score", r.run.Score);
    j.Field("TurntableTimes", r.run.TurntableTimes);
    j.Field("LeftChance", r.run.LeftChance);
    j.Key("PassedLevelSceneIds");
    j.BeginArray();
    for (int id : r.run.PassedLevelSceneIds) j.Int(id);
    j.EndArray();
    j.FieldBool("HasRestoredLife", r.run.HasRestoredLife);
    j.Key("Day");
    // A run without a day state writes null here, so the key is present either way.
    if (r.run.Day) {
        j.BeginObject();
        j.Field("Chance", r.run.Day->Chance);
        j.Field("TargetNum", r.run.Day->TargetNum);
        j.EndObject();
    } else {
        j.Null();
    }
    j.EndObject();
    j.Key("Talents");
    j.BeginArray();
    for (int t : r.talents) j.Int(t);
    j.EndArray();
    j.Key("Skills");
    j.BeginArray();
    // An entry's position is its skill number. ParseHeader insists on exactly SKILLS entries, so
    // none may be left out, even one with zero counts.
    for (const ReplaySkill& s : r.skills) {
        j.BeginObject();
        j.Field("CurCount", s.curCount);
        j.Field("UsedTimes", s.usedTimes);
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();
    // The newline is part of the line: ParseReplay treats a line without one as cut off.
    return j.Str() + "\n";
}

// Builds the line in a stack buffer in three pieces: step and key, value, state. A swipe at step
// 412 from row 3, column 2 to column 3 becomes {"Step":412,"Swipe":[3,2,3,3],"State":"..."}.
void AppendReplayInput(std::string& out, const ReplayInput& in) {
    char buf[REPLAY_MAX_PATH + 128];
    int n = std::snprintf(buf, sizeof buf, "{\"Step\":%" PRId64 ",\"%s\":", in.step, KindKey(in.kind));
    Append(out, buf, n);
    switch (in.kind) {
        case ReplayInput::Kind::Swipe:
            n = std::snprintf(buf, sizeof buf, "[%d,%d,%d,%d]", in.from[0], in.from[1], in.to[0], in.to[1]);
            break;
        case ReplayInput::Kind::Tap: n = std::snprintf(buf, sizeof buf, "[%d,%d]", in.from[0], in.from[1]); break;
        case ReplayInput::Kind::Skill: n = std::snprintf(buf, sizeof buf, "%d", in.skill); break;
        case ReplayInput::Kind::Press:
            // A path that PlainPath refuses would break the JSON or overrun the buffer, so "?"
            // stands in for it and the line stays readable.
            n = std::snprintf(buf, sizeof buf, "\"%s\"", PlainPath(in.path) ? in.path.c_str() : "?");
            break;
    }
    Append(out, buf, n);
    // Zero padding and lower case are what ParseState demands: a state of 0x2a is written as
    // 000000000000002a.
    n = std::snprintf(buf, sizeof buf, ",\"State\":\"%016" PRIx64 "\"}\n", in.state);
    Append(out, buf, n);
}

void AppendReplayEnd(std::string& out, const ReplayEnd& e) {
    // A result other than the two known ones, the empty one included, is written as Quit, since
    // ParseBody accepts no fourth word. The view points into `e` or at a literal, and both outlast
    // its use.
    const std::string_view result = e.result == "Win" || e.result == "Fail" ? e.result : std::string_view("Quit");
    char buf[256];
    const int n = std::snprintf(buf, sizeof buf,
                                "{\"End\":\"%.*s\",\"Score\":%d,\"ChancesLeft\":%d,\"TargetNum\":%d,\"TargetTotal\":%d,"
                                "\"Step\":%" PRId64 "}\n",
                                int(result.size()), result.data(), e.score, e.chancesLeft, e.targetNum,
                                e.targetTotal, e.step);
    Append(out, buf, n);
}

// Does not sort: the inputs must already be in step order or ParseReplay will refuse the text. A
// day still being played has no closing line, which the reader accepts.
std::string FormatReplay(const DayReplay& r) {
    std::string out = FormatReplayHeader(r);
    for (const ReplayInput& in : r.inputs) AppendReplayInput(out, in);
    if (r.end) AppendReplayEnd(out, *r.end);
    return out;
}

namespace {

// The deepest nesting the writer produces is three levels: the header, Run and its scene list, or
// the header, Skills and one of its elements.
constexpr int kMaxDepth = 4;
// Held in 64 bits so that range checks compare before a value is narrowed to int.
constexpr int64_t kMaxInt = std::numeric_limits<int32_t>::max();

// Reads the fields of one line and keeps the first reason to refuse it in `in`. Values returned
// after a failure mean nothing, so callers test in.Ok() before relying on them.
struct LineReader {
    JsonRead in;
    size_t line;
    explicit LineReader(size_t n) : in("line " + std::to_string(n)), line(n) {}

    // The range is checked before the cast: 3000000000 against an upper bound of 2147483647 fails
    // instead of wrapping to a negative int.
    int Int(const nlohmann::json& o, const char* key, int64_t lo, int64_t hi) {
        const int64_t v = in.Int(o, key);
        if (in.Ok() && (v < lo || v > hi)) in.Fail(std::string(key) + " is out of range");
        return int(v);
    }
    // The same check for a list element. A missing element, 2.5 or "3" fails as not a whole
    // number; once the reader has failed, the element is not looked at.
    int Element(const nlohmann::json& a, size_t i, const char* key, int64_t lo, int64_t hi) {
        if (!in.Ok()) return 0;
        if (i >= a.size() || !a[i].is_number_integer()) {
            in.Fail(std::string(key) + " is not a list of whole numbers");
            return 0;
        }
        const int64_t v = a[i].get<int64_t>();
        if (v < lo || v > hi) in.Fail(std::string(key) + " is out of range");
        return int(v);
    }
    // A list of exactly `n` whole numbers (n 0: any length up to `max`).
    const nlohmann::json* List(const nlohmann::json& o, const char* key, size_t n, size_t max = 0) {
        const nlohmann::json* a = in.OptArray(o, key);
        if (!in.Ok()) return nullptr;
        if (!a) {
            in.Fail(std::string(key) + " is missing");
            return nullptr;
        }
        // With n 4, a Swipe of three numbers fails. With n 0 and max 32, Talents may hold from 0
        // to 32 numbers.
        if ((n && a->size() != n) || (!n && a->size() > max)) {
            in.Fail(std::string(key) + " has " + std::to_string(a->size()) + " elements");
            return nullptr;
        }
        return a;
    }
};

// Fills `r` field by field, so after a false return it may be half filled; ParseReplay passes a
// local object for that reason.
bool ParseHeader(const nlohmann::json& h, DayReplay& r, std::string& why) {
    LineReader l(1);
    if (!l.in.IsObject(h, "the header")) {
        why = l.in.Error();
        return false;
    }
    // Checked first, so that some other JSON text is reported as not a replay rather than as a
    // replay with a missing field.
    if (l.in.OptText(h, "Replay").value_or("") != "brambleway") {
        why = "line 1: not a Brambleway replay";
        return false;
    }
    r.format = l.Int(h, "Format", 0, kMaxInt);
    // Compared before the remaining fields are read, so a replay in another format is told so even
    // if its fields differ.
    if (l.in.Ok() && r.format != DayReplay::FORMAT) {
        why = "line 1: replay format " + std::to_string(r.format) + " is not the format " +
              std::to_string(DayReplay::FORMAT) + " this game reads";
        return false;
    }
    // These texts have a tighter limit than paths, 128 bytes instead of 256. PlainPath refuses an
    // empty string, so "x" is tested in its place and an empty version is let through.
    auto text = [&](const char* key, std::string& out) {
        out = l.in.Text(h, key);
        if (l.in.Ok() && (out.size() > 128 || !PlainPath(out.empty() ? "x" : out)))
            l.in.Fail(std::string(key) + " is not a plain short text");
    };
    text("Game", r.gameVersion);
    text("Content", r.contentVersion);
    text("ContentDigest", r.contentDigest);
    // Does not go through LineReader::Int, whose int result could not hold the upper half of the
    // seed range.
    const int64_t seed = l.in.Int(h, "Seed");
    if (l.in.Ok() && (seed < 0 || seed > int64_t(UINT32_MAX))) l.in.Fail("Seed is out of range");
    r.seed = uint32_t(seed);
    r.day = l.Int(h, "Day", 1, 1000000);
    r.scene = l.Int(h, "Scene", 0, kMaxInt);
    // is_number accepts whole numbers too, so a step of 1 passes. The negated comparison would
    // also refuse a NaN.
    if (const auto it = h.find("FixedStep"); it != h.end() && it->is_number() && l.in.Ok()) {
        const double s = it->get<double>();
        if (!(s >= 0.001 && s <= 1)) l.in.Fail("FixedStep is out of range");
        r.fixedStep = float(s);
    } else if (l.in.Ok()) {
        l.in.Fail("FixedStep is not a number");
    }
    // An earlier failure leaves `run` null, so the whole block below is skipped and the first
    // reason stands.
    const nlohmann::json* run = l.in.Ok() ? l.in.OptObject(h, "Run") : nullptr;
    if (l.in.Ok() && !run) l.in.Fail("Run is missing");
    if (run && l.in.Ok()) {
        r.run.Level = l.Int(*run, "Level", 1, 1000000);
        r.run.Coin = l.Int(*run, "Coin", 0, kMaxInt);
        r.run.Score = l.Int(*run, "Score", 0, kMaxInt);
        r.run.TurntableTimes = l.Int(*run, "TurntableTimes", 0, kMaxInt);
        r.run.LeftChance = l.Int(*run, "LeftChance", 0, kMaxInt);
        r.run.HasRestoredLife = l.in.OptBool(*run, "HasRestoredLife", false);
        // The line limit of 4096 bytes, checked before parsing, holds the list far below this
        // bound.
        if (const nlohmann::json* ids = l.List(*run, "PassedLevelSceneIds", 0, 1000000)) {
            r.run.PassedLevelSceneIds.clear();
            for (size_t i = 0; i < ids->size() && l.in.Ok(); ++i)
                r.run.PassedLevelSceneIds.push_back(l.Element(*ids, i, "PassedLevelSceneIds", 0, kMaxInt));
        }
        if (const nlohmann::json* d = l.in.Ok() ? l.in.OptObject(*run, "Day") : nullptr) {
            GameData::DayState s;
            s.Chance = l.Int(*d, "Chance", -kMaxInt, kMaxInt);
            s.TargetNum = l.Int(*d, "TargetNum", -kMaxInt, kMaxInt);
            r.run.Day = s;
        }
        // The day is stored twice and both copies are used: StartReplayRun goes by `day`, while a
        // continued run goes by Level. They must agree.
        if (l.in.Ok() && r.run.Level != r.day) l.in.Fail("Run Level is not the Day");
    }
    // The position in the list is the talent id, which is how ReplayUsable compares it with the
    // profile.
    if (const nlohmann::json* t = l.in.Ok() ? l.List(h, "Talents", 0, DayReplay::MAX_TALENTS) : nullptr) {
        r.talents.clear();
        for (size_t i = 0; i < t->size() && l.in.Ok(); ++i) r.talents.push_back(l.Element(*t, i, "Talents", 0, 1000));
    }
    if (const nlohmann::json* s = l.in.Ok() ? l.List(h, "Skills", DayReplay::SKILLS) : nullptr) {
        for (size_t i = 0; i < s->size() && l.in.Ok(); ++i) {
            const nlohmann::json& e = (*s)[i];
            if (!l.in.IsObject(e, "Skills element")) break;
            r.skills[i].curCount = l.Int(e, "CurCount", 0, kMaxInt);
            r.skills[i].usedTimes = l.Int(e, "UsedTimes", 0, kMaxInt);
        }
    }
    if (!l.in.Ok()) {
        why = l.in.Error();
        return false;
    }
    return true;
}

// Sets `state` only when the text is good.
bool ParseState(LineReader& l, const nlohmann::json& o, uint64_t& state) {
    const std::string s = l.in.Text(o, "State");
    if (!l.in.Ok()) return false;
    // This test has to come before stoull, which would accept a sign, leading blanks or "0x" and
    // throws on text without digits. Sixteen hex digits fill 64 bits exactly, so the conversion
    // cannot overflow.
    if (s.size() != 16 || s.find_first_not_of("0123456789abcdef") != std::string::npos) {
        l.in.Fail("State is not 16 hex digits");
        return false;
    }
    state = std::stoull(s, nullptr, 16);
    return true;
}

// A cell of the 7 x 7; a swipe may point one cell off the board (it only selects).
bool ParseCell(LineReader& l, const nlohmann::json& a, size_t at, int cell[2], const char* key, int lo = 0, int hi = 6) {
    // Takes two neighbouring elements as row and column; a swipe's start sits at index 0 and its
    // target at index 2.
    cell[0] = l.Element(a, at, key, lo, hi);
    cell[1] = l.Element(a, at + 1, key, lo, hi);
    return l.in.Ok();
}

// One line after the header: an input, or the closing line.
bool ParseBody(const nlohmann::json& o, size_t line, DayReplay& r, std::string& why) {
    LineReader l(line);
    if (!l.in.IsObject(o, "the line")) {
        why = l.in.Error();
        return false;
    }
    // The presence of End alone makes this the closing line; input keys beside it are not looked
    // at.
    if (o.contains("End")) {
        ReplayEnd e;
        e.result = l.in.Text(o, "End");
        if (l.in.Ok() && e.result != "Win" && e.result != "Fail" && e.result != "Quit")
            l.in.Fail("End is not Win, Fail or Quit");
        e.score = l.Int(o, "Score", 0, kMaxInt);
        e.chancesLeft = l.Int(o, "ChancesLeft", -kMaxInt, kMaxInt);
        e.targetNum = l.Int(o, "TargetNum", -kMaxInt, kMaxInt);
        e.targetTotal = l.Int(o, "TargetTotal", 0, kMaxInt);
        const int64_t step = l.in.Int(o, "Step");
        // An equal step is fine: the day may end on the very step of its last input. With no
        // inputs, 0 is the lowest step allowed.
        if (l.in.Ok() && (step < 0 || (!r.inputs.empty() && step < r.inputs.back().step)))
            l.in.Fail("Step is before the last input's");
        e.step = step;
        if (!l.in.Ok()) {
            why = l.in.Error();
            return false;
        }
        // Once this is set, ParseReplay refuses whatever line follows.
        r.end = e;
        return true;
    }
    ReplayInput in;
    in.step = l.in.Int(o, "Step");
    if (l.in.Ok() && in.step < 0) l.in.Fail("Step is out of range");
    if (l.in.Ok() && !r.inputs.empty() && in.step < r.inputs.back().step) l.in.Fail("Step is before the last input's");
    // Counts the input keys found on the line. Exactly one is required, so both {"Step":5} and a
    // line with Tap and Press are refused below.
    int kinds = 0;
    if (const auto it = o.find("Swipe"); it != o.end() && l.in.Ok()) {
        ++kinds;
        in.kind = ReplayInput::Kind::Swipe;
        if (const nlohmann::json* a = l.List(o, "Swipe", 4)) {
            ParseCell(l, *a, 0, in.from, "Swipe");
            // The start must be on the board, 0 to 6, while the target may lie from -1 to 7.
            ParseCell(l, *a, 2, in.to, "Swipe", -1, 7);
            // The row and column distances must add up to 1: [3,2,3,3] gives 0 + 1 and passes,
            // [3,2,4,3] gives 1 + 1 and is refused as a diagonal.
            if (l.in.Ok() && std::abs(in.from[0] - in.to[0]) + std::abs(in.from[1] - in.to[1]) != 1)
                l.in.Fail("Swipe does not join two neighbours");
        }
    }
    if (const auto it = o.find("Tap"); it != o.end() && l.in.Ok()) {
        ++kinds;
        in.kind = ReplayInput::Kind::Tap;
        if (const nlohmann::json* a = l.List(o, "Tap", 2)) ParseCell(l, *a, 0, in.from, "Tap");
    }
    if (const auto it = o.find("Skill"); it != o.end() && l.in.Ok()) {
        ++kinds;
        in.kind = ReplayInput::Kind::Skill;
        in.skill = l.Int(o, "Skill", 0, DayReplay::SKILLS - 1);
    }
    if (const auto it = o.find("Press"); it != o.end() && l.in.Ok()) {
        ++kinds;
        in.kind = ReplayInput::Kind::Press;
        in.path = l.in.Text(o, "Press");
        // The same test the writer applies, so a path that was written as it stood is accepted
        // here.
        if (l.in.Ok() && !PlainPath(in.path)) l.in.Fail("Press is not an object path");
    }
    if (l.in.Ok() && kinds != 1) l.in.Fail(kinds ? "more than one input" : "neither an input nor the closing line");
    // State is required on an input line; sixteen zeros are a valid value.
    if (l.in.Ok()) ParseState(l, o, in.state);
    if (!l.in.Ok()) {
        why = l.in.Error();
        return false;
    }
    // Reached only after the line has passed all checks, so the list holds complete inputs in step
    // order.
    r.inputs.push_back(std::move(in));
    return true;
}

}  // namespace

// A header by itself is a valid replay with no inputs. `out` is assigned at the very end, and on
// failure only `why` changes.
bool ParseReplay(std::string_view text, DayReplay& out, std::string& why) {
    DayReplay r;
    r.talents.clear();
    if (text.size() > REPLAY_MAX_BYTES) {
        why = "the replay is larger than " + std::to_string(REPLAY_MAX_BYTES) + " bytes";
        return false;
    }
    if (text.empty()) {
        why = "the replay is empty";
        return false;
    }
    size_t at = 0, line = 0;
    while (at < text.size()) {
        ++line;
        // The last line needs its newline too, so text that stops in the middle of a line is
        // refused as a whole.
        const size_t nl = text.find('\n', at);
        if (nl == std::string_view::npos) {
            why = "line " + std::to_string(line) + ": cut off (no end of line): the file is truncated";
            return false;
        }
        const std::string_view l = text.substr(at, nl - at);
        at = nl + 1;
        // The newline is not counted: 4096 bytes pass, 4097 do not.
        if (l.size() > REPLAY_MAX_LINE) {
            why = "line " + std::to_string(line) + ": longer than " + std::to_string(REPLAY_MAX_LINE) + " bytes";
            return false;
        }
        if (l.find('\0') != std::string_view::npos) {
            why = "line " + std::to_string(line) + ": a NUL byte: a replay is text";
            return false;
        }
        if (r.end) {
            why = "line " + std::to_string(line) + ": after the closing line";
            return false;
        }
        if (r.inputs.size() >= REPLAY_MAX_INPUTS) {
            why = "line " + std::to_string(line) + ": more than " + std::to_string(REPLAY_MAX_INPUTS) + " inputs";
            return false;
        }
        const nlohmann::json j = ParseOutsideJson(l, kMaxDepth);
        if (j.is_discarded()) {
            why = "line " + std::to_string(line) + ": not JSON (or nested too deep)";
            return false;
        }
        // The line number picks the parser, so a header further down is read as a body line and
        // refused.
        if (line == 1 ? !ParseHeader(j, r, why) : !ParseBody(j, line, r, why)) return false;
    }
    out = std::move(r);
    return true;
}

bool ReadReplayFile(const std::string& path, DayReplay& out, std::string& why) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        why = path + ": cannot be read";
        return false;
    }
    // Tested before opening, since opening something like a pipe could block.
    if (!S_ISREG(st.st_mode)) {
        why = path + ": not a regular file";
        return false;
    }
    if (uint64_t(st.st_size) > REPLAY_MAX_BYTES) {
        why = path + ": larger than " + std::to_string(REPLAY_MAX_BYTES) + " bytes";
        return false;
    }
    // Binary mode keeps the byte count comparable with st_size.
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        why = path + ": cannot be read";
        return false;
    }
    std::string text;
    text.resize(size_t(st.st_size) + 1);  // one byte more shows a file that grew past its size
    f.read(text.data(), std::streamsize(text.size()));
    // The read asks for one byte too many, so it normally ends short and leaves the stream failed;
    // gcount tells how much arrived. A file that shrank is cut to what was read and left to
    // ParseReplay to judge.
    text.resize(size_t(f.gcount()));
    if (text.size() > size_t(st.st_size)) {
        why = path + ": changed while it was read";
        return false;
    }
    if (!ParseReplay(text, out, why)) {
        why = path + ": " + why;
        return false;
    }
    return true;
}
