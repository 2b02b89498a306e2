#pragma once
// Calls from the board to the run's story page, which sits a floor above the board: kept as slots
// so that the board need not include the page. The page fills them when it opens:
//   StoryPageHooks::HandOverCaught = &UIResult::SetBeCapturedUnits;  // the board's caught figures
//   StoryPageHooks::Reveal = &UIResult::PlayPanelAni;                // its last page has turned
// Unset slots do nothing, which is what the page does while none is open.
namespace eng {
class Node;
}

class StoryPageHooks {
public:
    static inline void (*HandOverCaught)(eng::Node* group) = nullptr;
    static inline void (*Reveal)() = nullptr;

    static void SetBeCapturedUnits(eng::Node* group) {
        if (HandOverCaught) HandOverCaught(group);
    }
    static void PlayPanelAni() {
        if (Reveal) Reveal();
    }
};
