/*
 * Reads talent levels in document order, without sorting them or looking for repeated id and level
 * pairs. A missing id or level or any malformed number ends the read.
 */
#include "game/data/TalentDataContainer.h"

#include "game/data/TableReader.h"

bool TalentDataContainer::Read(TableReader& r) {
    TalentDatas.clear();
    TalentDatas.reserve(r.RowCount());
    for (size_t i = 0; i < r.RowCount(); ++i) {
        TalentData d;
        // The chain stops at the first failure, so the reader's error names that attribute.
        if (!r.RequireInt(i, "id", d.Id) || !r.RequireInt(i, "level", d.Level) ||
            !r.ReadFloat(i, "iconScale", d.IconScale) || !r.ReadInt(i, "cost", d.Cost) ||
            !r.ReadFloat(i, "fxScale", d.FxScale) || !r.ReadFloat(i, "fxScaleSpec", d.FxScaleSpec)) {
            return false;
        }
        // A missing cost was read as 0 and passes.
        if (d.Cost < 0) return r.Fail(i, "cost", "must not be negative, is " + std::to_string(d.Cost));
        r.ReadString(i, "title", d.Title);
        r.ReadString(i, "title_en", d.Title_En);
        r.ReadString(i, "des", d.Des);
        r.ReadString(i, "des_en", d.Des_En);
        r.ReadString(i, "icon", d.Icon);
        TalentDatas.push_back(std::move(d));
    }
    return true;
}
