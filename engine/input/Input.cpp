#include "engine/input/Input.h"

namespace eng {

std::vector<PointerEvent> Input::s_events;
bool Input::s_pressed = false;
Vec2 Input::s_pos;

void Input::BeginFrame() { s_events.clear(); }

void Input::Push(const PointerEvent& e) {
    s_events.push_back(e);
    s_pos = e.pos;
    if (e.kind == PointerEvent::Kind::Down) s_pressed = true;
    if (e.kind == PointerEvent::Kind::Up) s_pressed = false;
}

const std::vector<PointerEvent>& Input::Events() { return s_events; }

void Input::Reset() {
    s_events.clear();
    s_pressed = false;
    s_pos = {};
}

}  // namespace eng
