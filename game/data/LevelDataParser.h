#pragma once
#include <optional>
#include <string>
#include <vector>

#include "game/data/LevelData.h"

// A level row with its scene list split on first use.
// Usage: for (const auto& s : level->ListSceneInfo()) ...
class LevelDataParser {
public:
    struct SceneInfo {
        int SceneId = 0;
        int PropProbability = 0;         // percent: a laid-out piece is the scene's prop
        int PropRefreshProbability = 0;  // out of 101: a refill piece is the prop
        int PropMaxCount = 0;            // most props on the board at once
        bool operator==(const SceneInfo&) const = default;
    };

    explicit LevelDataParser(LevelData data) : cfg(std::move(data)) {}

    const LevelData cfg;

    // Built on the first read, then the same list. A malformed column is logged and leaves the
    // entries before the fault (tables that loaded never have one: the loader checks it).
    const std::vector<SceneInfo>& ListSceneInfo();
    void ListSceneInfo(std::vector<SceneInfo> list) { listSceneInfos = std::move(list); }

    // The split itself; false with the faulty column in `attr` and the fault in `what` (and `out`
    // as far as it got).
    static bool BuildSceneInfos(const LevelData& data, std::vector<SceneInfo>& out, std::string& attr,
                                std::string& what);

private:
    std::optional<std::vector<SceneInfo>> listSceneInfos;
};
