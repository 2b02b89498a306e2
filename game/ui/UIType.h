#pragma once
// The kinds of screen. A new kind is added here and as a row of the screen table (UIType.cpp),
// whose static_assert holds the two together.
#include "game/ui/UITypeFwd.h"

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
    UIDayCode = 24,
    UIPropIntro = 25,  // the first card of a prop kind
};

// The last kind + 1.
inline constexpr int UI_TYPE_COUNT = int(UIType::UIPropIntro) + 1;
