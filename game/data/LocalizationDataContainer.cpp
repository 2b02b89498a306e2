/*
 * Collects the text rows in document order; a missing id ends the read and leaves the earlier rows
 * in place.
 */
#include "game/data/LocalizationDataContainer.h"

#include "game/data/TableReader.h"

bool LocalizationDataContainer::Read(TableReader& r) {
    LocalizationTexts.clear();
    LocalizationTexts.reserve(r.RowCount());
    for (size_t i = 0; i < r.RowCount(); ++i) {
        LocalizationData d;
        if (!r.RequireString(i, "id", d.id)) return false;
        // A missing translation is no fault and becomes empty text.
        r.ReadString(i, "us", d.us);
        r.ReadString(i, "cn", d.cn);
        LocalizationTexts.push_back(std::move(d));
    }
    return true;
}
