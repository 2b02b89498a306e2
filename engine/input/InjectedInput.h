#pragma once
#include <deque>

#include "engine/input/Input.h"

namespace eng {

// Pointer, text, key and window events handed in by a caller (tests, the scripted driver) instead of a device;
// they reach the frame in the next input phase. Used by the backends without a window.
class InjectedInput {
public:
    void Inject(const PointerEvent& e) { m_pointer.push_back(e); }
    void InjectText(const TextEvent& e) { m_text.push_back(e); }
    void InjectKey(const KeyEvent& e) { m_keys.push_back(e); }
    void InjectWindow(const WindowEvent& e) { m_window.push_back(e); }
    // Starts the frame's input and delivers everything queued, in order.
    void Deliver() {
        Input::BeginFrame();
        for (; !m_pointer.empty(); m_pointer.pop_front()) Input::Push(m_pointer.front());
        for (; !m_text.empty(); m_text.pop_front()) Input::PushText(m_text.front());
        for (; !m_keys.empty(); m_keys.pop_front()) Input::PushKey(m_keys.front());
        for (; !m_window.empty(); m_window.pop_front()) Input::PushWindow(m_window.front());
    }

private:
    std::deque<PointerEvent> m_pointer;
    std::deque<TextEvent> m_text;
    std::deque<KeyEvent> m_keys;
    std::deque<WindowEvent> m_window;
};

}  // namespace eng
