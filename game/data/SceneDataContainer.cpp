/*
 * Turns the rows into SceneData in document order and stops at a missing or malformed Id or a
 * malformed PropId.
 */
#include "game/data/SceneDataContainer.h"

#include "game/data/TableReader.h"

bool SceneDataContainer::Read(TableReader& r) {
    sceneDatas.clear();
    sceneDatas.reserve(r.RowCount());
    for (size_t i = 0; i < r.RowCount(); ++i) {
        SceneData d;
        // A missing PropId passes as 0, and the texts below may be missing too.
        if (!r.RequireInt(i, "Id", d.Id) || !r.ReadInt(i, "PropId", d.PropId)) return false;
        r.ReadString(i, "AssetId", d.AssetId);
        r.ReadString(i, "CnName", d.CnName);
        r.ReadString(i, "EnName", d.EnName);
        sceneDatas.push_back(std::move(d));
    }
    return true;
}
