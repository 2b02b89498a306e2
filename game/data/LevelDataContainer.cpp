#include "game/data/LevelDataContainer.h"

#include "game/data/LevelDataParser.h"
#include "game/data/TableReader.h"

bool LevelDataContainer::Read(TableReader& r) {
    levelDatas.clear();
    levelDatas.reserve(r.RowCount());
    for (size_t i = 0; i < r.RowCount(); ++i) {
        LevelData d;
        if (!r.RequireInt(i, "Id", d.Id) || !r.ReadInt(i, "Chance", d.Chance) || !r.ReadInt(i, "Target", d.Target) ||
            !r.ReadInt(i, "Score", d.Score) || !r.RequireString(i, "SceneIds", d.SceneIds) ||
            !r.RequireString(i, "PropProbabilities", d.PropProbabilities)) {
            return false;
        }
        // The board divides by both: a day needs at least one chance and one piece to clear.
        if (d.Chance < 1) return r.Fail(i, "Chance", "must be at least 1, is " + std::to_string(d.Chance));
        if (d.Target < 1) return r.Fail(i, "Target", "must be at least 1, is " + std::to_string(d.Target));
        // The lists are split on first use; a fault there would only show mid-game, so check now.
        std::vector<LevelDataParser::SceneInfo> scenes;
        std::string attr, what;
        if (!LevelDataParser::BuildSceneInfos(d, scenes, attr, what)) return r.Fail(i, attr, what);
        levelDatas.push_back(std::move(d));
    }
    return true;
}
