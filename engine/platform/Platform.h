#pragma once
#include <string>

#include "engine/core/Math.h"

namespace eng {

class World;
class Renderer;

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
    // Writes the last drawn frame as a PNG; false when this backend keeps no pixels.
    virtual bool SaveScreenshot(const std::string& path) {
        (void)path;
        return false;
    }
};

}  // namespace eng
