#include "game/run/GameScene.h"

// Pictures are named "tag:name" for the renderer's texture provider, which loads them from the
// package on first use.
std::string GameScene::GetSceneBg(const std::string& name) { return name.empty() ? std::string() : abTag + ":" + name; }

std::string GameScene::GetManualSceneBg(const std::string& name) {
    return name.empty() ? std::string() : abManualTag + ":" + name;
}
