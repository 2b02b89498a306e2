#pragma once
#include <memory>
#include <string>
#include <vector>

#include "game/data/PropDataParser.h"
#include "game/pieces/Unit.h"

// A prop piece: takes CurBlockTimes hits before it fades like an animal (-1: never).
// Its looks are ObjStatus; the tombstone shows element 0 intact and element 1 once cracked.
// Cfg is set by UnitsPropPool from the prop table.
class UnitProp : public Unit {
public:
    UnitPropType TypeProp = UnitPropType::PropRice;
    std::shared_ptr<PropDataParser> Cfg;  // the prop's row; none when the table lacks it
    std::vector<eng::Handle<eng::Node>> ObjStatus;
    int CurBlockTimes = 0;

    UnitProp() { Type = UnitType::Prop; }
    std::string_view TypeName() const override { return "UnitProp"; }
    static void Fields(eng::FieldTable<UnitProp>& f) {
        f.Base<Unit>();
        f.EnumValues("TypeProp", &UnitProp::TypeProp, EnumNames::Fields(UNIT_PROP_TYPE_NAMES, PROP_TYPE_FIRST));
        f("ObjStatus", &UnitProp::ObjStatus);
    }

    float BeClear() override;
    void ActiveOutOfPool() override;
    void ReturnToPool() override;

private:
    void ShowStatus(size_t index, bool shown);
};
