#pragma once
#include <string_view>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/World.h"

namespace eng {
struct KeyEvent;
}
class Game;
class FocusRing;
class UIBase;

// Plays the game from the keyboard and the gamepad. Each frame, in the input phase (after the
// desktop window has had the keys it owns), the frame's presses go to the screen on top:
//   a popup, the loading screen, the cover, the story page: Tab / Shift+Tab and the arrows walk
//     the focus ring over its controls (left and right move a focused slider), Enter or Space
//     presses, Esc takes its own way out (a popup's Cancel or Close; the story page's Back);
//   a board: the arrows or WASD walk its cursor or move the picked piece, Space or Enter picks
//     and drops, 1-4 press the skill buttons, H shows the hint, Esc opens the settings.
// Gamepad buttons arrive as keys "Pad <button>": the d-pad (and the stick) are the arrows, A is
// Enter, B (and Back) is Esc, Start opens (and closes) the settings, Y is the hint, and the left trigger,
// left shoulder, right shoulder and right trigger are skills 1 to 4, left to right as on screen.
// A press acts in the frame it is read, before the board's own update.
// Usage: KeyControl::Create(world);
class KeyControl : public eng::Component, private eng::FramePass {
public:
    enum class Action { None, Up, Down, Left, Right, Next, Previous, Confirm, Back, Settings, Hint, Skill };

    ~KeyControl() override;
    std::string_view TypeName() const override { return "KeyControl"; }

    static KeyControl& Create(eng::World& world);

    // What a key press asks for; `skill` is the skill index (0..3) of Action::Skill.
    static Action ActionOf(const eng::KeyEvent& k, int& skill);

protected:
    void Awake() override;

private:
    void Tick(eng::World& w) override;
    void OnScreen(Action a, UIBase* screen);  // the focus ring's screen (null: the advert's card)
    void OnBoard(Game& g, Action a, int skill);

    eng::Handle<FocusRing> m_ring;
};
