#pragma once
// What the board hands the day result popup when a day is decided: a won day's left chances and
// day number, and the callback the popup reports its outcome to (-1 collect, 0 no more help,
// 2, 3 or 5 extra chances).
//   UIManager::OpenUI(UIType::UILevelResult, CanvasType::CanvasTop, UILevelResultData{...}, -1);
#include <functional>

struct UILevelResultData {
    bool IsSucess = false;
    int LeftChance = 0;
    int Level = 0;
    std::function<void(int)> Callback;
};
