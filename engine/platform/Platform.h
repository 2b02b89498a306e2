#pragma once
#include <string>

#include "engine/core/Math.h"

namespace eng {

class World;
class Renderer;

// Where a normal (not fullscreen, not maximised) window stands on the desktop, in the desktop's
// points. w or h 0: not known.
struct WindowPlacement {
    int x = 0, y = 0, w = 0, h = 0;
    bool Known() const { return w > 0 && h > 0; }
};

// What the frame loop needs from a backend: input delivered at the start of a frame and drawing.
// The SDL backends and the headless backend implement it; game code never sees either directly.
class Platform {
public:
    virtual ~Platform() = default;
    virtual void PollInput(World& world) = 0;
    virtual void Draw(World& world) = 0;
    virtual Renderer* GetRenderer() = 0;
    // Keyboard text (and the IME) on or off; area is the input's screen rectangle for the
    // candidate window.
    virtual void SetTextInput(bool on, Rect area) {
        (void)on;
        (void)area;
    }
    virtual bool TextInputActive() const { return false; }
    // Desktop fullscreen (the window covers its display at the display's own mode). A backend
    // without a window only keeps the state; a window that refuses keeps its old one (logged).
    virtual void SetFullscreen(bool on) { m_fullscreen = on; }
    virtual bool Fullscreen() const { return m_fullscreen; }
    // The window's last normal placement; unknown without a window.
    virtual WindowPlacement Placement() const { return {}; }
    // Moves and sizes the window, kept on a display that is there now (a fullscreen window takes
    // it on when it leaves fullscreen); false without a window.
    virtual bool SetPlacement(const WindowPlacement& p) {
        (void)p;
        return false;
    }
    // The system clipboard's text. A backend without a desktop keeps it for the process.
    virtual bool CopyToClipboard(const std::string& text) {
        m_clipboard = text;
        return true;
    }
    virtual std::string ClipboardText() const { return m_clipboard; }
    // Writes the last drawn frame as a PNG; false when this backend keeps no pixels.
    virtual bool SaveScreenshot(const std::string& path) {
        (void)path;
        return false;
    }
    // The world stops using this platform (it takes another, or ends): a backend that put off
    // work for the world's last frame does it now.
    virtual void Detach(World& world) { (void)world; }

protected:
    bool m_fullscreen = false;
    std::string m_clipboard;
};

}  // namespace eng
