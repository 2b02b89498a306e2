/*
 * Turns the rows of the level table into LevelData records and gives up at the first bad row. Each
 * row passes two stages: its plain columns are read with their ranges, then LevelDataParser splits
 * the two list columns as a trial and the resulting odds are checked. The split lists are dropped
 * afterwards; the record keeps the raw strings.
 */
#include "game/data/LevelDataContainer.h"

#include "game/data/LevelDataParser.h"
#include "game/data/TableLimits.h"
#include "game/data/TableReader.h"

bool LevelDataContainer::Read(TableReader& r) {
    levelDatas.clear();
    levelDatas.reserve(r.RowCount());
    for (size_t i = 0; i < r.RowCount(); ++i) {
        LevelData d;
        // The board divides by chances and target: a day needs at least one of each.
        if (!r.RequireInt(i, "Id", d.Id) || !r.ReadIntIn(i, "Chance", d.Chance, 1, TableLimits::kMaxChance) ||
            !r.ReadIntIn(i, "Target", d.Target, 1, TableLimits::kMaxTarget) ||
            !r.ReadIntIn(i, "Score", d.Score, 0, TableLimits::kMaxScore) || !r.RequireString(i, "SceneIds", d.SceneIds) ||
            !r.RequireString(i, "PropProbabilities", d.PropProbabilities)) {
            return false;
        }
        // The lists are split on first use; a fault there would only show mid-game, so check now.
        std::vector<LevelDataParser::SceneInfo> scenes;
        std::string attr, what;
        // The split names the column at fault in attr, so the error points at the right one of the
        // two lists.
        if (!LevelDataParser::BuildSceneInfos(d, scenes, attr, what)) return r.Fail(i, attr, what);
        for (const LevelDataParser::SceneInfo& s : scenes) {
            const struct {
                const char* name;
                int value, hi;
            } odds[] = {{"chance", s.PropProbability, TableLimits::kMaxOdds},
                        {"refill chance", s.PropRefreshProbability, TableLimits::kMaxRefreshOdds},
                        {"most props", s.PropMaxCount, TableLimits::kMaxPropsOnBoard}};
            // Both ends are allowed: 0 and hi pass, -1 and hi + 1 fail the row.
            for (const auto& o : odds) {
                if (o.value < 0 || o.value > o.hi) {
                    return r.Fail(i, "PropProbabilities", std::string("the ") + o.name + " for scene " + std::to_string(s.SceneId) +
                                                              " must be 0 to " + std::to_string(o.hi) + ", is " + std::to_string(o.value));
                }
            }
        }
        // The move empties d's strings, so every check on d has to come before it. After a failure
        // the vector still holds the earlier rows; go by the return value.
        levelDatas.push_back(std::move(d));
    }
    return true;
}
