/*
 * Reads the prop table into PropData records and stops at the first row that breaks a rule, so
 * true means that every row passed. The numbers come first with their ranges, then the texts, and
 * last PropDataParser parses the two function columns as a trial, so that the parameters of
 * "addUnit" and "frozen" can be checked. The parsed form is dropped and the record keeps the
 * strings.
 */
#include "game/data/PropDataContainer.h"

#include "game/common/GameTypes.h"
#include "game/data/PropDataParser.h"
#include "game/data/TableLimits.h"
#include "game/data/TableReader.h"

bool PropDataContainer::Read(TableReader& r) {
    PropDatas.clear();
    PropDatas.reserve(r.RowCount());
    for (size_t i = 0; i < r.RowCount(); ++i) {
        PropData d;
        if (!r.RequireInt(i, "Id", d.Id) || !r.ReadInt(i, "BlockTimes", d.BlockTimes) ||
            !r.ReadInt(i, "BgSceneId", d.BgSceneId)) {
            return false;
        }
        // The bounds come from the enum but the message spells out 1 to 9, so change both
        // together.
        if (d.Id < int(UnitPropType::PropRice) || d.Id > int(UnitPropType::PropMeteorolite)) {
            return r.Fail(i, "Id", "prop kind must be 1 to 9, is " + std::to_string(d.Id));
        }
        // -1 has to stay legal because it marks a prop that never breaks; 0 passes too.
        if (d.BlockTimes < -1) return r.Fail(i, "BlockTimes", "must be -1 or more, is " + std::to_string(d.BlockTimes));
        if (d.BlockTimes > TableLimits::kMaxBlockTimes)
            return r.Fail(i, "BlockTimes", "must be -1 to " + std::to_string(TableLimits::kMaxBlockTimes) + ", is " + std::to_string(d.BlockTimes));
        r.ReadString(i, "AssetId", d.AssetId);
        r.ReadString(i, "FuncOnCreate", d.FuncOnCreate);
        r.ReadString(i, "Func", d.Func);
        r.ReadString(i, "CnName", d.CnName);
        r.ReadString(i, "EnName", d.EnName);
        r.ReadString(i, "CnDes", d.CnDes);
        r.ReadString(i, "EnDes", d.EnDes);

        // The board reads the function parameters without checks: make sure they are there.
        PropDataParser::PropFuncClass f;
        std::string attr, what;
        if (!PropDataParser::BuildPropFunc(d, f, attr, what)) return r.Fail(i, attr, what);
        // "addUnit:2,3" gives kind 2 and count 3. The size is tested before either parameter is
        // indexed.
        if (f.FuncName == "addUnit") {
            if (!f.FuncParams || f.FuncParams->size() < 2) {
                return r.Fail(i, "Func", "\"addUnit\" needs two parameters (animal kind, count)");
            }
            // The kind picks the skill to charge and the particle colour: a board animal only.
            int kind = (*f.FuncParams)[0];
            if (kind < 0 || kind >= BOARD_ANIMAL_KIND_COUNT) {
                return r.Fail(i, "Func", "\"addUnit\" animal kind must be 0 to 3, is " + std::to_string(kind));
            }
            // A count of 0 is accepted; a negative one is not.
            const int count = (*f.FuncParams)[1];
            if (count < 0 || count > TableLimits::kMaxAddUnitCount) {
                return r.Fail(i, "Func", "\"addUnit\" count must be 0 to " + std::to_string(TableLimits::kMaxAddUnitCount) + ", is " +
                                             std::to_string(count));
            }
        }
        // The null test must come first, since a name without parameters may leave no list to ask
        // for its size.
        if (f.FuncOnCreateName == "frozen" && (!f.FuncOnCreateParams || f.FuncOnCreateParams->empty())) {
            return r.Fail(i, "FuncOnCreate", "\"frozen\" needs a parameter");
        }
        PropDatas.push_back(std::move(d));
    }
    return true;
}
