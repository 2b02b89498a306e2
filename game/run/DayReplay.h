#pragma once
// A day's move log: what the day started from, every player input that reached the game with the
// logic step it came on, and how the day ended. Stored as JSON lines (docs/replays.md):
//   {"Replay": "brambleway", "Format": 1, "Game": "0.1.0", "Content": "1.0.0", "ContentDigest": ..., "Seed": ..., "Day": 3, ...}
//   {"Step": 412, "Swipe": [3, 2, 3, 3], "State": "9f2c..."}
//   {"End": "Win", "Score": 325, "ChancesLeft": 12, "TargetNum": 70, "TargetTotal": 70, "Step": 2210}
// Usage: DayReplay r; std::string why; if (!ReadReplayFile(path, r, why)) fail(why); ... FormatReplay(r)
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/run/GameData.h"

struct ReplayInput {
    enum class Kind { Swipe, Tap, Skill, Press };
    Kind kind = Kind::Tap;
    int64_t step = 0;       // logic steps (the frame clock's fixed steps) since the day's lay-out began
    int from[2] = {0, 0};   // Swipe: the cell it starts on; Tap: the cell; row, column
    int to[2] = {0, 0};     // Swipe: the neighbour it points at
    int skill = 0;          // Skill: the button, 0 chick .. 3 bear
    std::string path;       // Press: the control's object path
    uint64_t state = 0;     // digest of the rules' state just before the input (0: not recorded)
    bool operator==(const ReplayInput&) const = default;
};

struct ReplayEnd {
    std::string result;  // "Win", "Fail" (the run ended on it) or "Quit" (the player left the day)
    int score = 0;       // the run's score
    int chancesLeft = 0;
    int targetNum = 0;
    int targetTotal = 0;
    int64_t step = 0;
    bool operator==(const ReplayEnd&) const = default;
};

struct ReplaySkill {
    int curCount = 0;
    int usedTimes = 0;
    bool operator==(const ReplaySkill&) const = default;
};

struct DayReplay {
    static constexpr int FORMAT = 1;
    static constexpr int MAX_TALENTS = 32;
    static constexpr int SKILLS = 4;  // chick, frog, rabbit, bear

    int format = FORMAT;
    std::string gameVersion;
    std::string contentVersion;
    std::string contentDigest;  // SHA-256 of the data tables, hex
    uint32_t seed = 0;          // the day's seed: the game's stream is seeded with it at the lay-out
    int day = 1;
    int scene = 0;
    float fixedStep = 0.02f;  // seconds of one logic step
    GameData run;             // the run's values the day started with (the run snapshot)
    std::vector<int> talents; // the player's talent levels by talent id
    std::array<ReplaySkill, SKILLS> skills{};  // skill charges carried into the day
    std::vector<ReplayInput> inputs;
    std::optional<ReplayEnd> end;  // none while the day is being played
    bool operator==(const DayReplay&) const = default;
};

// Limits a replay from outside is held to: anything larger is refused before it is parsed.
constexpr uint64_t REPLAY_MAX_BYTES = 4u << 20;
constexpr size_t REPLAY_MAX_LINE = 4096;
constexpr size_t REPLAY_MAX_INPUTS = 100000;
constexpr size_t REPLAY_MAX_PATH = 256;

// The header line, one input line and the closing line, each with its '\n'.
std::string FormatReplayHeader(const DayReplay& r);
// Into `out` without allocating once its capacity holds the line (a recorded move costs no heap).
void AppendReplayInput(std::string& out, const ReplayInput& in);
void AppendReplayEnd(std::string& out, const ReplayEnd& e);
std::string FormatReplay(const DayReplay& r);  // the whole file

// Strict: a header first, then inputs in step order, then at most one closing line, nothing after
// it. False with the reason ("line 4: Step is not a whole number") for anything else: not text, a
// line cut off, too long, too deep, a field of the wrong type or out of range, an unknown format.
bool ParseReplay(std::string_view text, DayReplay& out, std::string& why);
// Reads the file (a regular file of at most REPLAY_MAX_BYTES) and parses it; the reason names it.
bool ReadReplayFile(const std::string& path, DayReplay& out, std::string& why);
