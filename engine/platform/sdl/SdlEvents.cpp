/*
 * Sorts each SDL event by type and pushes its engine counterpart to Input: pointer, text, window
 * or key. Positions are first turned into screen pixels with y up, using the scale and size held
 * in the mapper. The textOn flag decides whether a key press becomes a key event or a text editing
 * command, so it has to match the text input state before events are translated.
 */
#include "engine/platform/sdl/SdlEvents.h"

#include <string>

#include "engine/input/Input.h"
#include "engine/ui/TextLayout.h"

namespace eng {
namespace {

// Shared by presses and releases. The key is named by its keysym, so the name follows the keyboard
// layout and not the physical position; each KMOD mask covers both the left and the right key.
KeyEvent KeyOf(const SDL_Event& e, KeyEvent::Kind kind) {
    KeyEvent k;
    k.kind = kind;
    k.key = SDL_GetKeyName(e.key.keysym.sym);
    const Uint16 m = e.key.keysym.mod;
    k.mods = ((m & KMOD_SHIFT) ? KeyEvent::Shift : 0u) | ((m & KMOD_CTRL) ? KeyEvent::Ctrl : 0u) |
             ((m & KMOD_ALT) ? KeyEvent::Alt : 0u);
    k.repeat = e.key.repeat != 0;
    return k;
}

}  // namespace

void SdlEventMapper::Translate(const SDL_Event& e) const {
    // SDL counts y downward from the top. With h 2000 and ky 2, a click at window y 100 lands at
    // 2000 - 200 = 1800.
    auto toScreen = [&](float x, float y) { return Vec2{x * kx, h - y * ky}; };
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // SDL can also report a touch as a made-up mouse event; the finger cases handle
            // touches, so taking both would press twice.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            Input::Push({e.type == SDL_MOUSEBUTTONDOWN ? PointerEvent::Kind::Down : PointerEvent::Kind::Up,
                         toScreen(float(e.button.x), float(e.button.y)), 0, 0});
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            Input::Push({PointerEvent::Kind::Move, toScreen(float(e.motion.x), float(e.motion.y)), 0, 0});
            break;
        case SDL_MOUSEWHEEL: {
            int mx = 0, my = 0;
            // The pointer position is asked for separately, in window coordinates like the other
            // mouse events.
            SDL_GetMouseState(&mx, &my);
            Input::Push({PointerEvent::Kind::Wheel, toScreen(float(mx), float(my)), 0, e.wheel.preciseY});
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            // Finger coordinates are fractions of the window, so they are scaled by the full
            // output size and not by kx and ky.
            const PointerEvent::Kind k = e.type == SDL_FINGERDOWN ? PointerEvent::Kind::Down
                                         : e.type == SDL_FINGERUP ? PointerEvent::Kind::Up
                                                                  : PointerEvent::Kind::Move;
            // Finger ids start at 1 so that they never collide with the mouse (0).
            Input::Push({k, {e.tfinger.x * w, h - e.tfinger.y * h}, int(e.tfinger.fingerId & 0x7FFFFFFF) + 1, 0});
            break;
        }
        case SDL_TEXTINPUT:
            Input::PushText({TextEvent::Kind::Commit, e.text.text, 0});
            break;
        case SDL_TEXTEDITING:
            Input::PushText({TextEvent::Kind::Composition, e.edit.text, e.edit.start});
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST: Input::PushWindow({WindowEvent::Kind::FocusLost}); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: Input::PushWindow({WindowEvent::Kind::FocusGained}); break;
                case SDL_WINDOWEVENT_MINIMIZED: Input::PushWindow({WindowEvent::Kind::Minimized}); break;
                case SDL_WINDOWEVENT_RESTORED: Input::PushWindow({WindowEvent::Kind::Restored}); break;
                default: break;
            }
            break;
        case SDL_KEYUP:
            if (!textOn) Input::PushKey(KeyOf(e, KeyEvent::Kind::Up));
            break;
        case SDL_KEYDOWN: {
            // A focused text field owns the keyboard: its keys are text, not game keys.
            if (!textOn) {
                Input::PushKey(KeyOf(e, KeyEvent::Kind::Down));
                break;
            }
            // Ordinary characters match no branch here on purpose: they arrive through
            // SDL_TEXTINPUT, and pushing them here too would type them twice.
            const SDL_Keycode k = e.key.keysym.sym;
            if (k == SDLK_BACKSPACE)
                Input::PushText({TextEvent::Kind::Backspace, {}, 0});
            else if (k == SDLK_DELETE)
                Input::PushText({TextEvent::Kind::Delete, {}, 0});
            else if (k == SDLK_RETURN || k == SDLK_KP_ENTER)
                Input::PushText({TextEvent::Kind::Submit, {}, 0});
            else if (k == SDLK_ESCAPE)
                Input::PushText({TextEvent::Kind::Cancel, {}, 0});
            else if (k == SDLK_v && (e.key.keysym.mod & KMOD_CTRL) && SDL_HasClipboardText()) {
                char* clip = SDL_GetClipboardText();
                if (clip) {
                    // One line: line breaks in the pasted text become spaces.
                    std::string s(clip);
                    // Replacement is byte for byte, so "\r\n" turns into two spaces; UTF-8
                    // sequences stay whole because their bytes never equal these control
                    // characters.
                    for (char& ch : s)
                        if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
                    Input::PushText({TextEvent::Kind::Commit, s, 0});
                    // SDL allocated this text and the caller must free it; s already holds its own
                    // copy.
                    SDL_free(clip);
                }
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace eng
