#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace eng {
class Node;
class World;
}  // namespace eng

// Keyboard focus over the controls (buttons, switches, sliders, text fields) a screen shows: Tab and the
// arrows walk them in reading order (rows from the top, each from the left), Enter presses the focused one through its own click, and a bright ring is
// drawn around it. Only what a pointer could reach counts: a control covered by a later
// full-size backdrop (a confirmation over a panel) is skipped, and so is the backdrop itself.
// Usage: FocusRing& f = FocusRing::Ensure(world); f.SetRoot(popupNode); f.Move(+1); f.Press();
class FocusRing : public eng::Component {
public:
    static constexpr float RING_MARGIN = 14;  // layout units outside the control
    static constexpr float RING_WIDTH = 10;
    static constexpr float SLIDER_STEPS = 10;  // an arrow moves a slider a tenth of its range
    static constexpr float ROW_TOLERANCE = 40;  // world units: controls this close in height share a row

    std::string_view TypeName() const override { return "FocusRing"; }

    static FocusRing& Ensure(eng::World& world);
    static FocusRing* Find(eng::World& world);

    // The screen whose controls take the keys; null: none (the focus is dropped). A focus that
    // is no longer reachable (hidden, covered, gone) is dropped too.
    void SetRoot(eng::Node* root);
    // Focus the next (+1) or previous (-1) reachable control; from none, the first or the last.
    void Move(int step);
    // Enter: presses the focused control (nothing focused: the first one takes the focus).
    void Press();
    // Left or right on a focused slider moves its value; false when the focus is no slider.
    bool Adjust(int step);
    // Esc: the screen's own way out, if it shows one: a Cancel, Close or Back button, else its
    // topmost backdrop's click. False when there is none.
    bool Dismiss();

    eng::Node* Focused() const;
    std::string FocusedPath() const;  // "" when none

    // A rectangular outline of `size` (local units) under `parent`, drawn above its siblings
    // and never hit by the pointer.
    static eng::Node* MakeOutline(eng::Node& parent, std::string name, eng::Vec2 size, float width, eng::Color color);

private:
    void Collect(std::vector<eng::Node*>& out, eng::Node** backdrop = nullptr) const;
    void Focus(eng::Node* n);

    eng::Handle<eng::Node> m_root;
    eng::Handle<eng::Node> m_focus;
    eng::Handle<eng::Node> m_ring;
    std::vector<eng::Node*> m_reach;
};
