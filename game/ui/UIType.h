#pragma once
// Kinds of screen and the layers screens are placed on. Messages write both by name.
//   Log::Error("UIManager OpenUI error:" + std::string(UITypeName(UIType::UIRank)));
#include <cstdint>
#include <string_view>

enum class UIType : int32_t {
    None = 0,
    UICommonTip = 1,
    UIGame = 2,
    UIBottomBar = 3,
    UILevelMap = 4,
    UIMapEdit = 5,
    UIStart = 6,
    UISettings = 7,
    UIShop = 8,
    UIGuide = 9,
    UITopBar = 10,
    UIWin = 11,
    UILose = 12,
    UICongratulations = 13,
    UICommonWaiting = 14,
    UIStartup = 15,
    UIResult = 16,
    UIBlackScreen = 17,
    UIRank = 18,
    UITalent = 19,
    UIContinue = 20,
    UILevelResult = 21,
    UILoading = 22,
    UIManual = 23,
};

inline constexpr int UI_TYPE_COUNT = 24;

// Enumerator names in value order (value = index), as templates and messages write them.
inline constexpr std::string_view UI_TYPE_NAMES[UI_TYPE_COUNT] = {
    "None",    "UICommonTip",       "UIGame",          "UIBottomBar",   "UILevelMap", "UIMapEdit",
    "UIStart", "UISettings",        "UIShop",          "UIGuide",       "UITopBar",   "UIWin",
    "UILose",  "UICongratulations", "UICommonWaiting", "UIStartup",     "UIResult",   "UIBlackScreen",
    "UIRank",  "UITalent",          "UIContinue",      "UILevelResult", "UILoading",  "UIManual",
};

// "" for a value outside the enumeration.
constexpr std::string_view UITypeName(UIType t) {
    const int v = int(t);
    return v >= 0 && v < UI_TYPE_COUNT ? UI_TYPE_NAMES[v] : std::string_view{};
}

// The layers; the value is the index of the layer root. Default is treated as Canvas.
enum class CanvasType : int32_t {
    Canvas = 0,
    CanvasBg = 1,
    CanvasTop = 2,
    Default = 999,
};

constexpr std::string_view CanvasTypeName(CanvasType c) {
    switch (c) {
        case CanvasType::Canvas:
            return "Canvas";
        case CanvasType::CanvasBg:
            return "CanvasBg";
        case CanvasType::CanvasTop:
            return "CanvasTop";
        case CanvasType::Default:
            return "Default";
    }
    return "";
}
