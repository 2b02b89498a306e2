#pragma once
// A day code: ten characters of Crockford base32 that name one day exactly (the rules content
// it was played with, its seed, its day number and its scene), so that a player can hand a
// friend the very board of that day. Layout and check character: docs/day-codes.md.
//   std::string text = DayCode::Format({tag, 7, 0, seed});   // "7G1K0-3QZ4M"
//   DayCode::Parsed p = DayCode::Parse(" 7g1k-o3qz4m ");     // read as the player typed it
//   if (!p.code) show(p.reason);
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct DayCode {
    // The widths of the fields, most significant first: 8 + 9 + 4 + 24 = 45 bits, nine symbols.
    static constexpr int CONTENT_BITS = 8;
    static constexpr int DAY_BITS = 9;
    static constexpr int SCENE_BITS = 4;
    static constexpr int SEED_BITS = 24;
    static constexpr int MAX_DAY = (1 << DAY_BITS) - 1;
    static constexpr int MAX_SCENE_INDEX = (1 << SCENE_BITS) - 1;
    static constexpr uint32_t SEED_LIMIT = 1u << SEED_BITS;  // seeds run 0 .. SEED_LIMIT - 1
    static constexpr int PAYLOAD_SYMBOLS = 9;
    static constexpr int LENGTH = PAYLOAD_SYMBOLS + 1;  // and the check symbol

    int content = 0;     // the rules content's tag (DataManager::RulesTag)
    int day = 1;         // 1 .. MAX_DAY
    int sceneIndex = 0;  // place of the day's scene in its level record's scene list
    uint32_t seed = 0;   // the day's seed, below SEED_LIMIT

    // What a code can be refused for, in the order a reader finds them.
    enum class Fault { None, Length, Character, Check, Content, Day, Scene };

    struct Parsed;

    // The code as shown: two groups of five joined by a hyphen. None when a field is out of range.
    static std::optional<std::string> Format(const DayCode& c);
    // Reads a typed code: case does not matter, I and L read as 1, O as 0, hyphens and spaces are
    // skipped. Checks only what the code itself says (length, symbols, check symbol); the fields
    // are checked against the installed content by the run (GameController::ResolveDayCode).
    static Parsed Parse(std::string_view text);
    // The localisation id of the message a player sees for a fault ("" for None).
    static std::string_view MessageId(Fault f);

    bool operator==(const DayCode&) const = default;
};

struct DayCode::Parsed {
    std::optional<DayCode> code;
    Fault fault = Fault::None;
    std::string reason;  // one plain English line, "" when read
};
