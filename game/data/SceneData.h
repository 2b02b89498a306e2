#pragma once
#include <string>

// A place a day is played in (row "Scene").
struct SceneData {
    int Id = 0;
    std::string AssetId;  // background picture in "scene_bg" and "manual_scene_bg"
    std::string CnName;
    std::string EnName;
    int PropId = 0;  // prop kind placed on this scene's boards; no Prop row means none
};
