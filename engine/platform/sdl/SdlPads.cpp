#include "engine/platform/sdl/SdlPads.h"

#include <algorithm>
#include <string>

#include "engine/core/Log.h"

namespace eng {
namespace {

// An axis as a fraction of its range; SDL's negative side reaches one step further.
float Unit(Sint16 v) { return std::clamp(float(v) / 32767.f, -1.f, 1.f); }

}  // namespace

SdlPads::~SdlPads() {
    for (auto& [id, gc] : m_open) SDL_GameControllerClose(gc);
}

void SdlPads::Handle(const SDL_Event& e, double now) {
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED: {
            // which: the device index here; the instance id everywhere else.
            SDL_GameController* gc = SDL_GameControllerOpen(e.cdevice.which);
            if (!gc) {
                Log::Error(std::string("SdlPads open error: ") + SDL_GetError());
                break;
            }
            const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
            // Opening one twice only counts it up; keep a single reference.
            if (std::any_of(m_open.begin(), m_open.end(), [&](const auto& p) { return p.first == id; }))
                SDL_GameControllerClose(gc);
            else
                m_open.emplace_back(id, gc);
            break;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            const SDL_JoystickID id = e.cdevice.which;
            // SDL usually lets go of the buttons itself first; this makes sure nothing stays held.
            m_pad.Remove(int(id));
            auto it = std::find_if(m_open.begin(), m_open.end(), [&](const auto& p) { return p.first == id; });
            if (it != m_open.end()) {
                SDL_GameControllerClose(it->second);
                m_open.erase(it);
            }
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const char* name = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(e.cbutton.button));
            if (name) m_pad.Button(int(e.cbutton.which), name, e.type == SDL_CONTROLLERBUTTONDOWN, now);
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            const int id = int(e.caxis.which);
            const float v = Unit(e.caxis.value);
            switch (e.caxis.axis) {
                case SDL_CONTROLLER_AXIS_LEFTX: m_pad.StickX(id, v, now); break;
                case SDL_CONTROLLER_AXIS_LEFTY: m_pad.StickY(id, v, now); break;
                case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
                case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
                    m_pad.Trigger(id, SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(e.caxis.axis)), v,
                                  now);
                    break;
                default: break;  // the right stick moves nothing on this board
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace eng
