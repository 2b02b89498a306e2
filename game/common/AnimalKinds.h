#pragma once
// The board's animal kinds, one row each, in UnitType order: the facts about a kind that the
// set-up, the pieces, the skills, the effects and the driver read. A new kind is a new row here
// (and its UnitType value); talent ids are the row's own, so they never collide with the
// turntable talent (TalentType::Other).
//   const AnimalKind* k = AnimalKindOf(UnitType::Frog);  // k->letter == 'F', k->talent == TalentType::SkillFrog
//   const AnimalKind* b = AnimalKindByLetter('B');
#include <array>
#include <string_view>

#include "engine/core/Math.h"
#include "game/common/GameTypes.h"

struct AnimalKind {
    UnitType kind;
    char letter;                // the token of board pictures (driver scripts, test fixtures)
    std::string_view name;      // UnitTypeName of the kind
    eng::Color colour;          // its pieces' clear particles and score labels
    std::string_view skillFx;   // the skill's effect (FxPool kind name); one ending "_1" has "_2".."_4" for levels 1..3
    bool skillFxInBoard;        // the effect is placed in the board's skill parent, else above it
    std::string_view skillSound;  // SoundManager kind name
    TalentType talent;          // the talent that raises the kind's skill level
};

inline constexpr std::array<AnimalKind, BOARD_ANIMAL_KIND_COUNT> ANIMAL_KINDS{{
    {UnitType::Chick, 'C', "Chick", {1.f, 0.92156863f, 0.015686275f, 1.f}, "FxSkillBombEgg", false, "GameSkillChick",
     TalentType::SkillChick},
    {UnitType::Frog, 'F', "Frog", {0.f, 1.f, 0.f, 1.f}, "FxSkillFrog", true, "GameSkillFrog", TalentType::SkillFrog},
    {UnitType::Rabbit, 'R', "Rabbit", {1.f, 1.f, 1.f, 1.f}, "FxSkillRabbit", false, "GameSkillRabbit",
     TalentType::SkillRabbit},
    {UnitType::Bear, 'B', "Bear", {1.f, 0.5019608f, 0.f, 1.f}, "FxSkillBearClaw_1", true, "GameSkillBear",
     TalentType::SkillBear},
}};

namespace animal_kinds_detail {
constexpr bool RowsInOrder() {
    for (size_t i = 0; i < ANIMAL_KINDS.size(); ++i)
        if (int(ANIMAL_KINDS[i].kind) != int(i) || ANIMAL_KINDS[i].name != UnitTypeName(ANIMAL_KINDS[i].kind) ||
            ANIMAL_KINDS[i].talent == TalentType::Other)
            return false;
    return true;
}
}  // namespace animal_kinds_detail
static_assert(ANIMAL_KINDS.size() == size_t(BOARD_ANIMAL_KIND_COUNT), "one row per board animal");
static_assert(animal_kinds_detail::RowsInOrder(), "rows in UnitType order, named as the kind, not the turntable talent");

// nullptr for a kind that is no board animal (Hunter, Prop, ...).
constexpr const AnimalKind* AnimalKindOf(UnitType t) {
    const int i = int(t);
    return i >= 0 && size_t(i) < ANIMAL_KINDS.size() ? &ANIMAL_KINDS[size_t(i)] : nullptr;
}
constexpr const AnimalKind* AnimalKindByLetter(char letter) {
    for (const AnimalKind& k : ANIMAL_KINDS)
        if (k.letter == letter) return &k;
    return nullptr;
}
