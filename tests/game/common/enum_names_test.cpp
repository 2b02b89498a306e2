/*
 * Holds the enumeration names together from three sides: value to name, name back to value, and
 * the field tables that reflection offers for component fields. The same names are expected on all
 * three, so a renamed, added or reordered enumerator has to be carried through each of them.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/scene/Reflection.h"
#include "game/board/BoardComponents.h"
#include "game/board/Game.h"
#include "game/common/GameTypes.h"
#include "game/pieces/PieceComponents.h"

namespace {

TEST(EnumNames, NamesByValueIncludingTheEdgesOfEachEnumeration) {
    // Besides valid values, the rows cast numbers just outside the named range, such as -1 and 7
    // for UnitType. Those must give an empty name instead of reading past a table.
    struct Case {
        std::string_view got, want;
    } cases[] = {
        {UnitTypeName(UnitType::Chick), "Chick"},
        {UnitTypeName(UnitType::Prop), "Prop"},
        {UnitTypeName(UnitType(7)), ""},
        {UnitTypeName(UnitType(-1)), ""},
        {UnitPropTypeName(UnitPropType::PropRice), "PropRice"},
        {UnitPropTypeName(UnitPropType::PropMeteorolite), "PropMeteorolite"},
        {UnitPropTypeName(UnitPropType(0)), ""},
        {UnitPropTypeName(UnitPropType(10)), ""},
        {TalentTypeName(TalentType::SkillRabbit), "SkillRabbit"},
        {TalentTypeName(TalentType::Other), "Other"},
        {DirectionName(Direction::Type::None), "None"},
        {DirectionName(Direction::Type::Right), "Right"},
        {DirectionName(Direction::Type(-2)), ""},
        {Game::GameStatusName(Game::GameStatus::Over), "Over"},
        {Game::GameResultName(Game::GameResult::None), "None"},
        {Game::ControlStatusName(Game::ControlStatus::IsMoving), "IsMoving"},
        {Game::GameTipName(Game::GameTip::GameContinue), "GameContinue"},
        {Game::GameTipName(Game::GameTip(6)), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(EnumNames, ParsersReadTheSameNamesBack) {
    for (int v = 0; v <= int(UnitType::Prop); ++v) {
        UnitType t = UnitType::Chick;
        ASSERT_TRUE(ParseUnitType(UnitTypeName(UnitType(v)), t)) << v;
        EXPECT_EQ(int(t), v);
    }
    // Prop kinds are counted from 1, because value 0 has no name and could not be parsed back.
    for (int v = 1; v <= PROP_KIND_COUNT; ++v) {
        UnitPropType t = UnitPropType::PropRice;
        ASSERT_TRUE(ParseUnitPropType(UnitPropTypeName(UnitPropType(v)), t)) << v;
        EXPECT_EQ(int(t), v);
    }
    // A failed parse must leave the output alone, so both variables start with a value that would
    // show an overwrite.
    UnitType kept = UnitType::Bear;
    EXPECT_FALSE(ParseUnitType("frog", kept));  // names are case-sensitive
    EXPECT_FALSE(ParseUnitType("", kept));
    EXPECT_EQ(kept, UnitType::Bear);
    UnitPropType prop = UnitPropType::PropIce;
    EXPECT_FALSE(ParseUnitPropType("", prop));  // value 0 has no name
    EXPECT_EQ(prop, UnitPropType::PropIce);
}

// Templates write enumerators by the names logs and the dump show: each field table maps every
// value to its name and back.
TEST(EnumNames, FieldTablesUseTheSameNamesAndValues) {
    // The registry look-ups below find a type only once it is registered, so both calls come
    // before the loop.
    RegisterPieceComponents();
    RegisterBoardComponents();
    struct Case {
        const char* type;
        const char* field;
        int first, last;
        // Lambdas without captures convert to this plain function pointer, which lets one loop
        // serve enumerations of different types through int.
        std::string_view (*name)(int);
    } cases[] = {
        {"Unit", "Type", 0, int(UnitType::Prop), [](int v) { return UnitTypeName(UnitType(v)); }},
        {"UnitProp", "TypeProp", 1, PROP_KIND_COUNT, [](int v) { return UnitPropTypeName(UnitPropType(v)); }},
        {"UnitsPool", "UnitSourceTypes", 0, int(UnitType::Prop), [](int v) { return UnitTypeName(UnitType(v)); }},
        {"Game", "CurGameStatus", 0, 2, [](int v) { return Game::GameStatusName(Game::GameStatus(v)); }},
        {"Game", "CurGameResult", 0, 2, [](int v) { return Game::GameResultName(Game::GameResult(v)); }},
        {"Game", "CurCtrlStatus", 0, 2, [](int v) { return Game::ControlStatusName(Game::ControlStatus(v)); }},
        {"Game", "CurSkillType", 0, int(UnitType::Prop), [](int v) { return UnitTypeName(UnitType(v)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "." + c.field);
        const eng::TypeInfo* info = eng::Registry::Find(c.type);
        ASSERT_NE(info, nullptr);
        const eng::FieldInfo* f = info->FindField(c.field);
        ASSERT_NE(f, nullptr);
        // The range is inclusive, so 0 to 2 needs three names. For UnitProp it starts at 1, so the
        // nameless value 0 must not take up an entry.
        EXPECT_EQ(f->enumNames.size(), size_t(c.last - c.first + 1));
        for (int v = c.first; v <= c.last; ++v) {
            EXPECT_EQ(f->EnumName(v), c.name(v));
            // -99 lies outside each tested range, so a call that reports success without writing a
            // value is caught.
            int back = -99;
            ASSERT_TRUE(f->EnumValue(c.name(v), back));
            EXPECT_EQ(back, v);
        }
    }
}

}  // namespace
