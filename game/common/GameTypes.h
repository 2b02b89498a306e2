#pragma once
// Small value types shared by the board, the pieces, the data tables and the story figures.
//   Int2 p{3, 2};  float cells = Int2::Distance(p, {5, 2});  // 2
//   UnitType t = UnitType::Frog;  const char* n = UnitTypeName(t);  // "Frog"
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "game/common/EnumNames.h"

// A board cell: x is the row (0 at the top), y the column (0 at the left).
struct Int2 {
    int32_t x = 0;
    int32_t y = 0;

    constexpr Int2() = default;
    constexpr Int2(int32_t row, int32_t column) : x(row), y(column) {}

    constexpr bool operator==(const Int2&) const = default;
    constexpr Int2 operator+(Int2 o) const { return {x + o.x, y + o.y}; }
    constexpr Int2 operator-(Int2 o) const { return {x - o.x, y - o.y}; }

    // Euclidean distance in cells; slide times are this times the per-cell time.
    static float Distance(Int2 a, Int2 b) {
        const float dx = float(a.x - b.x);
        const float dy = float(a.y - b.y);
        return std::sqrt(dx * dx + dy * dy);
    }
    // Cell index on a board of `columns` columns (row * columns + column).
    constexpr int Index(int columns = 7) const { return x * columns + y; }
};

// Kind of piece. Only Chick..Bear are board animals; Hunter names the hunter figure; Prop is every prop piece.
enum class UnitType : int32_t {
    Chick = 0,
    Frog = 1,
    Rabbit = 2,
    Bear = 3,
    Groundhog = 4,
    Hunter = 5,
    Prop = 6,
};

// Kind of prop; also the Id of its row in the prop table. There is no value 0.
enum class UnitPropType : int32_t {
    PropRice = 1,
    PropSnail = 2,
    PropCarrot = 3,
    PropMeat = 4,
    PropBranch = 5,
    PropStarfish = 6,
    PropTombstone = 7,
    PropIce = 8,
    PropMeteorolite = 9,
};

// Talents 0..3 strengthen the skill of the animal with the same UnitType value; Other gives turntable spins.
enum class TalentType : int32_t {
    SkillChick = 0,
    SkillFrog = 1,
    SkillRabbit = 2,
    SkillBear = 3,
    Other = 4,
};

struct Direction {
    enum class Type : int32_t {
        None = -1,
        Up = 0,
        Down = 1,
        Left = 2,
        Right = 3,
    };
};

// Board geometry and timing. GameController re-exports these under the same names
// (GameController::ROW_COUNT, ...); pieces read them here so that they need not see the controller.
struct BoardConst {
    static constexpr int ROW_COUNT = 7;
    static constexpr int COLUMN_COUNT = 7;
    static constexpr Int2 UNSELECT_POS{-1, -1};
    static constexpr float PUBLIC_DELAY = 0.1f;          // slack after an animation before a re-check, s
    static constexpr float GRID_DISTANCE = 180.f;        // layout units between neighbouring cell centres
    static constexpr float GRID_PER_MOVE_TIME = 0.14f;   // seconds per cell of distance
    static constexpr float GRID_FILL_BOUNCE_DIS = 35.f;  // depth of the bounce after a fall, layout units
    static constexpr float GRID_CLEAR_FADE_TIME = 0.2f;  // fade of a cleared or laid-out piece, s
};

inline constexpr int BOARD_ANIMAL_KIND_COUNT = 4;  // Chick, Frog, Rabbit, Bear
inline constexpr int PROP_KIND_COUNT = 9;          // PropRice..PropMeteorolite

// Names as they appear in templates, logs and the driver's dump, in value order.
inline constexpr std::array<std::string_view, 7> UNIT_TYPE_NAMES{"Chick",     "Frog",   "Rabbit", "Bear",
                                                                 "Groundhog", "Hunter", "Prop"};
inline constexpr int PROP_TYPE_FIRST = 1;  // UnitPropType has no value 0
inline constexpr std::array<std::string_view, PROP_KIND_COUNT> UNIT_PROP_TYPE_NAMES{
    "PropRice",     "PropSnail",     "PropCarrot", "PropMeat",       "PropBranch",
    "PropStarfish", "PropTombstone", "PropIce",    "PropMeteorolite"};
inline constexpr std::array<std::string_view, 5> TALENT_TYPE_NAMES{"SkillChick", "SkillFrog", "SkillRabbit",
                                                                   "SkillBear", "Other"};
inline constexpr int DIRECTION_FIRST = -1;  // None
inline constexpr std::array<std::string_view, 5> DIRECTION_NAMES{"None", "Up", "Down", "Left", "Right"};
static_assert(UNIT_TYPE_NAMES.size() == size_t(UnitType::Prop) + 1);
static_assert(TALENT_TYPE_NAMES.size() == size_t(TalentType::Other) + 1);
static_assert(DIRECTION_NAMES.size() == size_t(Direction::Type::Right) + 1 - DIRECTION_FIRST);

// "" for a value outside the enumeration.
constexpr std::string_view UnitTypeName(UnitType t) { return EnumNames::Name(UNIT_TYPE_NAMES, int(t)); }
constexpr std::string_view UnitPropTypeName(UnitPropType t) {
    return EnumNames::Name(UNIT_PROP_TYPE_NAMES, int(t), PROP_TYPE_FIRST);
}
constexpr std::string_view TalentTypeName(TalentType t) { return EnumNames::Name(TALENT_TYPE_NAMES, int(t)); }
constexpr std::string_view DirectionName(Direction::Type d) {
    return EnumNames::Name(DIRECTION_NAMES, int(d), DIRECTION_FIRST);
}

// Reverse look-ups; false when the name is unknown (the out value is left alone).
constexpr bool ParseUnitType(std::string_view name, UnitType& out) {
    int v = 0;
    if (!EnumNames::Parse(UNIT_TYPE_NAMES, name, v)) return false;
    out = UnitType(v);
    return true;
}

constexpr bool ParseUnitPropType(std::string_view name, UnitPropType& out) {
    int v = 0;
    if (!EnumNames::Parse(UNIT_PROP_TYPE_NAMES, name, v, PROP_TYPE_FIRST)) return false;
    out = UnitPropType(v);
    return true;
}
