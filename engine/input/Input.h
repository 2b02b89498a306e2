#pragma once
#include <string>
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

// The pointer and text events of the current frame, delivered by the backend in the input phase.
class Input {
public:
    static void BeginFrame();
    static void Push(const PointerEvent& e);
    static void PushText(const TextEvent& e);
    static const std::vector<PointerEvent>& Events();
    static const std::vector<TextEvent>& TextEvents();
    static bool Pressed() { return s_pressed; }
    static Vec2 Position() { return s_pos; }
    static void Reset();

private:
    static std::vector<PointerEvent> s_events;
    static std::vector<TextEvent> s_text;
    static bool s_pressed;
    static Vec2 s_pos;
};

}  // namespace eng
