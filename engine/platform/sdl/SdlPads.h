#pragma once
// Internal to the SDL backends: includes SDL.
#include <SDL.h>

#include <utility>
#include <vector>

#include "engine/input/PadTranslator.h"

namespace eng {

// The game controllers that are plugged in, opened as SDL announces them (those present when the
// controller subsystem starts are announced too) and closed when they go away; their buttons,
// triggers and left stick become key events through a PadTranslator.
// Usage: SdlPads pads; while (SDL_PollEvent(&e)) pads.Handle(e, now); pads.Tick(now);
class SdlPads {
public:
    explicit SdlPads(PadTranslator::Sink sink = &Input::PushKey) : m_pad(std::move(sink)) {}
    ~SdlPads();
    SdlPads(const SdlPads&) = delete;
    SdlPads& operator=(const SdlPads&) = delete;

    // Takes the controller events among SDL's (others are left alone); now: real seconds.
    void Handle(const SDL_Event& e, double now);
    void Tick(double now) { m_pad.Tick(now); }
    int OpenCount() const { return int(m_open.size()); }

private:
    PadTranslator m_pad;
    std::vector<std::pair<SDL_JoystickID, SDL_GameController*>> m_open;
};

}  // namespace eng
