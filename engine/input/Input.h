#pragma once
#include <vector>

#include "engine/core/Math.h"

namespace eng {

// A pointer event in screen pixels, origin lower left, y upward. Mouse and touch both arrive so.
struct PointerEvent {
    enum class Kind { Down, Move, Up, Wheel };
    Kind kind = Kind::Down;
    Vec2 pos;
    int id = 0;        // finger or mouse button
    float wheel = 0;   // Wheel: lines, positive away from the user
};

// The pointer events of the current frame, delivered by the backend in the input phase.
class Input {
public:
    static void BeginFrame();
    static void Push(const PointerEvent& e);
    static const std::vector<PointerEvent>& Events();
    static bool Pressed() { return s_pressed; }
    static Vec2 Position() { return s_pos; }
    static void Reset();

private:
    static std::vector<PointerEvent> s_events;
    static bool s_pressed;
    static Vec2 s_pos;
};

}  // namespace eng
