/*
 * Holds the current frame's pointer and text events in static lists that BeginFrame empties. The
 * pressed flag and position carry over between frames until Push changes them or Reset clears
 * them.
 */
#include "engine/input/Input.h"

namespace eng {

std::vector<PointerEvent> Input::s_events;
std::vector<TextEvent> Input::s_text;
bool Input::s_pressed = false;
Vec2 Input::s_pos;

void Input::BeginFrame() {
    s_events.clear();
    s_text.clear();
}

void Input::Push(const PointerEvent& e) {
    s_events.push_back(e);
    s_pos = e.pos;
    // A Down and Up in one frame leave the flag false, though both events stay in the list.
    if (e.kind == PointerEvent::Kind::Down) s_pressed = true;
    if (e.kind == PointerEvent::Kind::Up) s_pressed = false;
}

void Input::PushText(const TextEvent& e) { s_text.push_back(e); }

const std::vector<PointerEvent>& Input::Events() { return s_events; }
const std::vector<TextEvent>& Input::TextEvents() { return s_text; }

void Input::Reset() {
    s_events.clear();
    s_text.clear();
    s_pressed = false;
    s_pos = {};
}

}  // namespace eng
