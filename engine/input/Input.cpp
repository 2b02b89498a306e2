/*
 * Holds the current frame's input in static lists that any code can read without taking events
 * out. BeginFrame has to run before the frame's pushes, because it empties all four lists. The
 * pressed flag and the position outlive the frame, so a held pointer still reads as pressed in
 * frames without events.
 */
#include "engine/input/Input.h"

namespace eng {

std::vector<PointerEvent> Input::s_events;
std::vector<TextEvent> Input::s_text;
std::vector<KeyEvent> Input::s_keys;
std::vector<WindowEvent> Input::s_window;
bool Input::s_pressed = false;
Vec2 Input::s_pos;

void Input::BeginFrame() {
    s_events.clear();
    s_text.clear();
    s_keys.clear();
    s_window.clear();
}

void Input::Push(const PointerEvent& e) {
    s_events.push_back(e);
    s_pos = e.pos;
    if (e.kind == PointerEvent::Kind::Down) s_pressed = true;
    if (e.kind == PointerEvent::Kind::Up) s_pressed = false;
}

void Input::PushText(const TextEvent& e) { s_text.push_back(e); }
void Input::PushKey(const KeyEvent& e) { s_keys.push_back(e); }
void Input::PushWindow(const WindowEvent& e) { s_window.push_back(e); }
const std::vector<KeyEvent>& Input::KeyEvents() { return s_keys; }
const std::vector<WindowEvent>& Input::WindowEvents() { return s_window; }

// Negative mods accept any modifiers, while 0 demands none: Shift+A matches "A" by default but not
// with mods 0.
bool Input::KeyPressed(std::string_view key, int mods) {
    for (const KeyEvent& k : s_keys)
        if (k.kind == KeyEvent::Kind::Down && k.key == key && (mods < 0 || k.mods == unsigned(mods))) return true;
    return false;
}

void Input::ConsumeKeys() { s_keys.clear(); }

// Leaves s_pressed and s_pos as the removed events set them.
void Input::ConsumePointer() {
    s_events.clear();
    s_text.clear();
}

const std::vector<PointerEvent>& Input::Events() { return s_events; }
const std::vector<TextEvent>& Input::TextEvents() { return s_text; }

void Input::Reset() {
    s_events.clear();
    s_text.clear();
    s_keys.clear();
    s_window.clear();
    s_pressed = false;
    s_pos = {};
}

}  // namespace eng
