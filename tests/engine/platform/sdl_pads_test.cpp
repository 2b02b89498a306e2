#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/input/Input.h"
#include "engine/platform/sdl/SdlPlatform.h"
#include "engine/scene/World.h"

namespace {

// A controller that SDL itself reports, attached and detached at will: SDL's virtual joystick,
// typed as a game controller so that it carries the standard button layout.
struct VirtualPad {
    int index = -1;
    SDL_Joystick* joy = nullptr;
    VirtualPad() {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = "Test pad";
        index = SDL_JoystickAttachVirtualEx(&d);
        if (index >= 0) joy = SDL_JoystickOpen(index);
        // A trigger maps the axis' whole range onto its travel: at rest it stands at the bottom.
        if (joy) {
            Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
            Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
        }
    }
    ~VirtualPad() { Detach(); }
    void Detach() {
        if (!joy) return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(joy);
        SDL_JoystickClose(joy);
        joy = nullptr;
        for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    void Button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joy, b, down ? 1 : 0); }
    void Axis(SDL_GameControllerAxis a, Sint16 v) { SDL_JoystickSetVirtualAxis(joy, a, v); }
};

// The frame's key events as "+key" (down), "*key" (repeat), "-key" (up), sorted: SDL reports a
// frame's axes and buttons in an order of its own.
std::string Keys() {
    std::vector<std::string> seen;
    for (const eng::KeyEvent& k : eng::Input::KeyEvents())
        seen.push_back((k.kind == eng::KeyEvent::Kind::Up ? "-" : k.repeat ? "*" : "+") + k.key);
    std::sort(seen.begin(), seen.end());
    std::string s;
    for (const std::string& e : seen) s += (s.empty() ? "" : " ") + e;
    return s;
}

// The window opens controllers as they are plugged in and closes them as they go: their buttons,
// triggers and stick reach the game as "Pad ..." keys in the frame they happen, a held direction
// repeats on the frame clock, and a controller pulled out releases whatever it held.
TEST(SdlPads, PluggedControllersPressPadKeysAndReleaseThemWhenPulled) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The dummy driver's window never has the focus, and an unfocused window hears no pad.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    eng::SdlPlatform p;
    if (!p.Open("test", 240, 320)) GTEST_SKIP() << "no SDL video driver";
    eng::World w;
    w.SetPlatform(&p);
    constexpr float kFrame = 0.05f;
    {
        VirtualPad one;
        ASSERT_NE(one.joy, nullptr) << SDL_GetError();
        w.Frame(kFrame);  // announced and opened
        one.Button(SDL_CONTROLLER_BUTTON_A, true);
        one.Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
        w.Frame(kFrame);
        EXPECT_EQ(Keys(), "+Pad a +Pad lefttrigger");
        one.Button(SDL_CONTROLLER_BUTTON_A, false);
        one.Axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
        one.Axis(SDL_CONTROLLER_AXIS_RIGHTY, 32767);  // the right stick moves nothing
        w.Frame(kFrame);
        EXPECT_EQ(Keys(), "+Pad dpleft -Pad a");

        // A second controller feeds the same keys.
        VirtualPad two;
        ASSERT_NE(two.joy, nullptr) << SDL_GetError();
        w.Frame(kFrame);
        two.Button(SDL_CONTROLLER_BUTTON_START, true);
        w.Frame(kFrame);
        EXPECT_EQ(Keys(), "+Pad start");

        // dpleft went down at 0.15 s; it repeats 0.4 s later.
        for (int i = 0; i < 5; ++i) {
            w.Frame(kFrame);
            EXPECT_EQ(Keys(), "");
        }
        w.Frame(kFrame);
        EXPECT_EQ(Keys(), "*Pad dpleft");

        one.Detach();
        w.Frame(kFrame);
        EXPECT_EQ(Keys(), "-Pad dpleft -Pad lefttrigger");
        for (int i = 0; i < 10; ++i) w.Frame(kFrame);
        EXPECT_EQ(Keys(), "") << "nothing of the pulled controller stays held";
        two.Button(SDL_CONTROLLER_BUTTON_START, false);
        w.Frame(kFrame);
        EXPECT_EQ(Keys(), "-Pad start");
    }
    // Plugged in again, a controller plays again.
    VirtualPad again;
    ASSERT_NE(again.joy, nullptr) << SDL_GetError();
    w.Frame(kFrame);
    again.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    w.Frame(kFrame);
    EXPECT_EQ(Keys(), "+Pad dpup");
    w.SetPlatform(nullptr);
}

// A controller plugged in before the game starts is announced when the window opens, and plays.
TEST(SdlPads, ControllerPluggedBeforeTheStartPlays) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    struct Joysticks {
        ~Joysticks() { SDL_QuitSubSystem(SDL_INIT_JOYSTICK); }
    } quitLast;
    VirtualPad early;
    ASSERT_NE(early.joy, nullptr) << SDL_GetError();
    eng::SdlPlatform p;
    if (!p.Open("test", 240, 320)) GTEST_SKIP() << "no SDL video driver";
    eng::World w;
    w.SetPlatform(&p);
    w.Frame(0.05f);
    early.Button(SDL_CONTROLLER_BUTTON_B, true);
    w.Frame(0.05f);
    EXPECT_EQ(Keys(), "+Pad b");
    w.SetPlatform(nullptr);
}

}  // namespace
