/*
 * Loads the skill table from an opened reader and stops at the first bad row, leaving the rows
 * before it in the list.
 */
#include "game/data/SkillDataContainer.h"

#include "game/data/DataText.h"
#include "game/data/TableLimits.h"
#include "game/data/TableReader.h"

bool SkillDataContainer::Read(TableReader& r) {
    skillDatas.clear();
    skillDatas.reserve(r.RowCount());
    for (size_t i = 0; i < r.RowCount(); ++i) {
        SkillData d;
        if (!r.RequireInt(i, "id", d.Id) || !r.RequireString(i, "cost", d.Cost)) return false;
        // Prices are parsed on every look-up; a bad one must not wait until a skill is charged.
        for (std::string_view price : DataText::Split(d.Cost, ',')) {
            // With "20,x" the second price gives no number, and the row is refused.
            std::optional<int> n = DataText::ParseInt(price);
            if (!n) return r.Fail(i, "cost", "price \"" + std::string(price) + "\" is not an integer");
            // Both ends are allowed, so a price of 0 passes and -1 is refused.
            if (*n < 0 || *n > TableLimits::kMaxSkillPrice)
                return r.Fail(i, "cost", "price must be 0 to " + std::to_string(TableLimits::kMaxSkillPrice) + ", is " + std::to_string(*n));
        }
        skillDatas.push_back(std::move(d));
    }
    return true;
}
