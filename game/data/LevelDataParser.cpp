#include "game/data/LevelDataParser.h"

#include "engine/core/Log.h"
#include "game/data/DataText.h"

const std::vector<LevelDataParser::SceneInfo>& LevelDataParser::ListSceneInfo() {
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
    std::vector<std::string_view> scenes = DataText::Split(data.SceneIds, '|');
    std::vector<std::string_view> odds = DataText::Split(data.PropProbabilities, '|');
    for (size_t i = 0; i < scenes.size(); ++i) {
        // One odds entry serves every scene that has none of its own.
        std::string_view entry = i < odds.size() ? odds[i] : odds[0];
        SceneInfo info;
        std::optional<int> id = DataText::ParseInt(scenes[i]);
        if (!id) {
            attr = "SceneIds";
            what = "scene " + std::to_string(i + 1) + " \"" + std::string(scenes[i]) + "\" is not an integer";
            return false;
        }
        info.SceneId = *id;
        std::vector<std::string_view> q = DataText::Split(entry, ',');
        if (q.size() < 3) {
            attr = "PropProbabilities";
            what = "entry \"" + std::string(entry) + "\" for scene " + std::to_string(*id) + " needs three numbers";
            return false;
        }
        int* fields[3] = {&info.PropProbability, &info.PropRefreshProbability, &info.PropMaxCount};
        for (int k = 0; k < 3; ++k) {
            std::optional<int> n = DataText::ParseInt(q[size_t(k)]);
            if (!n) {
                attr = "PropProbabilities";
                what =
                    "\"" + std::string(q[size_t(k)]) + "\" in entry \"" + std::string(entry) + "\" is not an integer";
                return false;
            }
            *fields[k] = *n;
        }
        out.push_back(info);
    }
    return true;
}
