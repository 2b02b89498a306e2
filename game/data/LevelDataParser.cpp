/*
 * Turns the two list columns of a level row into one SceneInfo per scene. BuildSceneInfos walks
 * both columns in step and reports a fault without logging it, so the table loader can refuse a
 * row with it. ListSceneInfo runs the same split lazily, logs a fault and keeps the list.
 */
#include "game/data/LevelDataParser.h"

#include "engine/core/Log.h"
#include "game/data/DataText.h"

const std::vector<LevelDataParser::SceneInfo>& LevelDataParser::ListSceneInfo() {
    // The optional tells "not split yet" from an empty list, so a faulty row is split and logged
    // once, not on each call.
    if (!listSceneInfos) {
        std::vector<SceneInfo> list;
        std::string attr, what;
        if (!BuildSceneInfos(cfg, list, attr, what)) {
            eng::Log::Error("LevelDataParser ListSceneInfo error:Id(" + std::to_string(cfg.Id) + ") attribute " + attr +
                            ": " + what);
        }
        listSceneInfos = std::move(list);
    }
    return *listSceneInfos;
}

bool LevelDataParser::BuildSceneInfos(const LevelData& data, std::vector<SceneInfo>& out, std::string& attr,
                                      std::string& what) {
    out.clear();
    DataText::Pieces scenes(data.SceneIds, '|');
    DataText::Pieces odds(data.PropProbabilities, '|');
    std::string_view first;
    odds.Next(first);  // a text always has a first piece
    std::string_view sceneText;
    for (size_t i = 0; scenes.Next(sceneText); ++i) {
        // One odds entry serves every scene that has none of its own.
        std::string_view entry = first;
        // Scene 0 uses the entry already taken; later scenes advance. With scenes "1|4|7" and odds
        // "20,10,3|30,5,2", scene 4 gets 30,5,2 and scene 7 falls back to 20,10,3, the first entry
        // and not the latest.
        if (i > 0 && !odds.Next(entry)) entry = first;
        SceneInfo info;
        std::optional<int> id = DataText::ParseInt(sceneText);
        if (!id) {
            attr = "SceneIds";
            what = "scene " + std::to_string(i + 1) + " \"" + std::string(sceneText) + "\" is not an integer";
            return false;
        }
        info.SceneId = *id;
        int* fields[3] = {&info.PropProbability, &info.PropRefreshProbability, &info.PropMaxCount};
        DataText::Pieces q(entry, ',');
        // Numbers are matched to fields by position, and a fourth or later number in an entry is
        // ignored.
        for (int k = 0; k < 3; ++k) {
            std::string_view number;
            if (!q.Next(number)) {
                attr = "PropProbabilities";
                what = "entry \"" + std::string(entry) + "\" for scene " + std::to_string(*id) + " needs three numbers";
                return false;
            }
            std::optional<int> n = DataText::ParseInt(number);
            if (!n) {
                attr = "PropProbabilities";
                what = "\"" + std::string(number) + "\" in entry \"" + std::string(entry) + "\" is not an integer";
                return false;
            }
            *fields[k] = *n;
        }
        out.push_back(info);
    }
    return true;
}
