#pragma once
// Scene background pictures from the content packages, as sprite names for pictures.
//   picture.Sprite = GameScene::GetSceneBg("bg_forest");
#include <string>

class GameScene {
public:
    static inline const std::string abTag = "scene_bg";
    static inline const std::string abManualTag = "manual_scene_bg";

    // The picture name + ".png" of the package; "" when there is no such picture.
    static std::string GetSceneBg(const std::string& name);
    static std::string GetManualSceneBg(const std::string& name);
};
