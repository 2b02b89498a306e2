#pragma once
// Internal to the SDL backends: includes SDL.
#include <SDL.h>

namespace eng {

// Turns SDL events into the engine's pointer and text events (screen pixels, y up).
// kx, ky: renderer pixels per window coordinate (HiDPI); w, h: renderer output size.
struct SdlEventMapper {
    float kx = 1, ky = 1, w = 0, h = 0;
    bool textOn = false;
    void Translate(const SDL_Event& e) const;
};

}  // namespace eng
