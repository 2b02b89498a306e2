/*
 * Loads the talent rows in document order from an opened reader and gives up at the first row with
 * a bad number.
 */
#include "game/data/TalentDataContainer.h"

#include "game/data/TableLimits.h"
#include "game/data/TableReader.h"

bool TalentDataContainer::Read(TableReader& r) {
    TalentDatas.clear();
    TalentDatas.reserve(r.RowCount());
    for (size_t i = 0; i < r.RowCount(); ++i) {
        TalentData d;
        const float scale = TableLimits::kMaxScale;
        // The level is asked for twice because ReadIntIn alone would take a missing attribute as
        // level 0, which is in range. The later numbers have no such check and stay 0 when absent.
        if (!r.RequireInt(i, "id", d.Id) || !r.RequireInt(i, "level", d.Level) ||
            !r.ReadIntIn(i, "level", d.Level, 0, TableLimits::kMaxTalentLevel) ||
            !r.ReadFloatIn(i, "iconScale", d.IconScale, 0.f, scale) || !r.ReadIntIn(i, "cost", d.Cost, 0, TableLimits::kMaxTalentCost) ||
            !r.ReadFloatIn(i, "fxScale", d.FxScale, 0.f, scale) || !r.ReadFloatIn(i, "fxScaleSpec", d.FxScaleSpec, 0.f, scale)) {
            return false;
        }
        r.ReadString(i, "title", d.Title);
        r.ReadString(i, "title_en", d.Title_En);
        r.ReadString(i, "des", d.Des);
        r.ReadString(i, "des_en", d.Des_En);
        r.ReadString(i, "icon", d.Icon);
        TalentDatas.push_back(std::move(d));
    }
    return true;
}
