#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace eng {

// A pointer event in screen pixels, origin lower left, y upward. Mouse and touch both arrive so.
struct PointerEvent {
    enum class Kind { Down, Move, Up, Wheel };
    Kind kind = Kind::Down;
    Vec2 pos;
    int id = 0;       // finger or mouse button
    float wheel = 0;  // Wheel: lines, positive away from the user
};

// Keyboard text for the focused text input. Commit adds finished text (typed characters or a
// chosen IME candidate); Composition replaces the IME's unfinished text (empty: none), cursor in
// code points; Backspace and Delete remove a character; Submit is the enter key.
struct TextEvent {
    enum class Kind { Commit, Composition, Backspace, Delete, Submit, Cancel };
    Kind kind = Kind::Commit;
    std::string text;  // UTF-8
    int cursor = 0;
};

// A key pressed or released, named as SDL names its keycodes ("Right", "Space", "Return",
// "Escape", "F11", "A"). Keys that a focused text input takes arrive as TextEvents instead.
struct KeyEvent {
    enum class Kind { Down, Up };
    enum Mod : unsigned { None = 0, Shift = 1, Ctrl = 2, Alt = 4 };
    Kind kind = Kind::Down;
    std::string key;
    unsigned mods = None;
    bool repeat = false;  // held down: the system's auto-repeat
};

// What happened to the window: the game pauses while it is not the player's.
struct WindowEvent {
    enum class Kind { FocusLost, FocusGained, Minimized, Restored };
    Kind kind = Kind::FocusLost;
};

// The pointer, text, key and window events of the current frame, delivered by the backend in the
// input phase.
class Input {
public:
    static void BeginFrame();
    static void Push(const PointerEvent& e);
    static void PushText(const TextEvent& e);
    static void PushKey(const KeyEvent& e);
    static void PushWindow(const WindowEvent& e);
    static const std::vector<PointerEvent>& Events();
    static const std::vector<TextEvent>& TextEvents();
    static const std::vector<KeyEvent>& KeyEvents();
    static const std::vector<WindowEvent>& WindowEvents();
    // Whether a key went down this frame (auto-repeats included), with exactly these modifiers
    // when mods is given.
    static bool KeyPressed(std::string_view key, int mods = -1);
    // Takes the frame's key presses away from whoever reads them later in the frame (a press
    // that only closed an overlay).
    static void ConsumeKeys();
    // The same for the frame's pointer and text events (a replay being watched takes them all).
    static void ConsumePointer();
    static bool Pressed() { return s_pressed; }
    static Vec2 Position() { return s_pos; }
    static void Reset();

private:
    static std::vector<PointerEvent> s_events;
    static std::vector<TextEvent> s_text;
    static std::vector<KeyEvent> s_keys;
    static std::vector<WindowEvent> s_window;
    static bool s_pressed;
    static Vec2 s_pos;
};

}  // namespace eng
