/*
 * Translates hand-made SDL events with SdlEventMapper and checks what lands in the engine's input
 * queues. The mapper is const and returns nothing here; its results are read back from the static
 * Input class, which these tests share. That is why each test resets Input before it starts and
 * again at the end, so no event leaks into the next one. One test also queues events through
 * InjectedInput, which reach the same queues on Deliver.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/input/InjectedInput.h"
#include "engine/input/Input.h"
#include "engine/platform/sdl/SdlEvents.h"

namespace {

// Defaults to a first press without modifiers; a repeat of 1 marks the event as key repeat from a
// key held down.
SDL_Event KeyDown(SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    return e;
}

SDL_Event WindowEv(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

// The window's keys reach the game by their SDL names, with the modifiers that were held; a
// focused text field takes them as text instead.
TEST(KeyEvents, KeysArriveByNameWithTheirModifiersUnlessATextFieldHasThem) {
    eng::Input::Reset();
    // The values are the x and y scale, the drawable size, and whether a text field has the focus.
    const eng::SdlEventMapper game{1, 1, 1080, 2340, false};
    game.Translate(KeyDown(SDLK_RIGHT));
    game.Translate(KeyDown(SDLK_RETURN, KMOD_LALT));
    // The right Ctrl and left Shift arrive as plain Ctrl and Shift: the engine's flags do not tell
    // the sides apart.
    game.Translate(KeyDown(SDLK_SPACE, KMOD_RCTRL | KMOD_LSHIFT, 1));
    game.Translate(KeyDown(SDLK_F11));
    game.Translate(KeyDown(SDLK_ESCAPE));
    SDL_Event up{};
    up.type = SDL_KEYUP;
    // SDL names letter keys in upper case, so this lower-case keycode is expected as "W".
    up.key.keysym.sym = SDLK_w;
    game.Translate(up);
    const auto& k = eng::Input::KeyEvents();
    // Five presses and one release. The loop below indexes want by the queue's size, so a longer
    // queue must stop the test here.
    ASSERT_EQ(k.size(), 6u);
    const struct {
        const char* key;
        unsigned mods;
        bool repeat;
        eng::KeyEvent::Kind kind;
    } want[] = {
        {"Right", eng::KeyEvent::None, false, eng::KeyEvent::Kind::Down},
        {"Return", eng::KeyEvent::Alt, false, eng::KeyEvent::Kind::Down},
        {"Space", eng::KeyEvent::Ctrl | eng::KeyEvent::Shift, true, eng::KeyEvent::Kind::Down},
        {"F11", eng::KeyEvent::None, false, eng::KeyEvent::Kind::Down},
        {"Escape", eng::KeyEvent::None, false, eng::KeyEvent::Kind::Down},
        {"W", eng::KeyEvent::None, false, eng::KeyEvent::Kind::Up},
    };
    for (size_t i = 0; i < k.size(); ++i) {
        SCOPED_TRACE(want[i].key);
        EXPECT_EQ(k[i].key, want[i].key);
        EXPECT_EQ(k[i].mods, want[i].mods);
        EXPECT_EQ(k[i].repeat, want[i].repeat);
        EXPECT_EQ(k[i].kind, want[i].kind);
    }
    EXPECT_TRUE(eng::Input::KeyPressed("Return", eng::KeyEvent::Alt));
    // Modifiers have to match, not merely include those asked for: Return pressed with Alt held is
    // no plain Return.
    EXPECT_FALSE(eng::Input::KeyPressed("Return", eng::KeyEvent::None));
    EXPECT_FALSE(eng::Input::KeyPressed("W")) << "a release is no press";

    // Drops the six key events above; without it the check for an empty key queue would fail.
    eng::Input::BeginFrame();
    const eng::SdlEventMapper typing{1, 1, 1080, 2340, true};
    typing.Translate(KeyDown(SDLK_RETURN));
    // Leaves no trace in either queue: the single text event below is the Submit from Return.
    typing.Translate(KeyDown(SDLK_RIGHT));
    EXPECT_TRUE(eng::Input::KeyEvents().empty());
    ASSERT_EQ(eng::Input::TextEvents().size(), 1u);
    EXPECT_EQ(eng::Input::TextEvents()[0].kind, eng::TextEvent::Kind::Submit);
    eng::Input::Reset();
}

TEST(KeyEvents, FocusAndMinimisingBecomeWindowEventsAndInjectedOnesArriveInOrder) {
    eng::Input::Reset();
    const eng::SdlEventMapper m{1, 1, 1080, 2340, false};
    // Five events go in and four come out, since a moved window has no counterpart in the engine.
    for (Uint8 w : {Uint8(SDL_WINDOWEVENT_FOCUS_LOST), Uint8(SDL_WINDOWEVENT_MINIMIZED), Uint8(SDL_WINDOWEVENT_MOVED),
                    Uint8(SDL_WINDOWEVENT_RESTORED), Uint8(SDL_WINDOWEVENT_FOCUS_GAINED)})
        m.Translate(WindowEv(w));
    using K = eng::WindowEvent::Kind;
    std::vector<K> got;
    for (const auto& e : eng::Input::WindowEvents()) got.push_back(e.kind);
    EXPECT_EQ(got, (std::vector<K>{K::FocusLost, K::Minimized, K::Restored, K::FocusGained}));

    // Injected (tests, the driver): delivered with the next frame's input, then gone.
    eng::InjectedInput in;
    in.InjectKey({eng::KeyEvent::Kind::Down, "Left", 0, false});
    in.InjectWindow({K::FocusLost});
    // Starts a fresh frame of input: the four window events from above are gone, and only the
    // injected one is counted below.
    in.Deliver();
    ASSERT_EQ(eng::Input::KeyEvents().size(), 1u);
    EXPECT_TRUE(eng::Input::KeyPressed("Left"));
    ASSERT_EQ(eng::Input::WindowEvents().size(), 1u);
    // Hides the key from whoever asks later in the same frame.
    eng::Input::ConsumeKeys();
    EXPECT_FALSE(eng::Input::KeyPressed("Left"));
    // Nothing was queued since the last delivery, so this one only clears the frame; an injected
    // event lives for a single Deliver.
    in.Deliver();
    EXPECT_TRUE(eng::Input::WindowEvents().empty());
    eng::Input::Reset();
}

// On a HiDPI screen the renderer draws at twice the window's points: pointer positions are
// drawable pixels, y upward, so they land where the picture is.
TEST(KeyEvents, PointerPositionsAreDrawablePixelsOnAHiDpiScreen) {
    eng::Input::Reset();
    // Scaling comes before the flip, because the height is already in drawable pixels: y 50
    // becomes 100, then 2340 - 100 = 2240.
    const eng::SdlEventMapper hidpi{2, 2, 1080, 2340, false};
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 100;
    e.button.y = 50;
    hidpi.Translate(e);
    ASSERT_EQ(eng::Input::Events().size(), 1u);
    EXPECT_FLOAT_EQ(eng::Input::Events()[0].pos.x, 200);
    EXPECT_FLOAT_EQ(eng::Input::Events()[0].pos.y, 2340 - 100);
    eng::Input::Reset();
}

}  // namespace
