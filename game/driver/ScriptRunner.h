#pragma once
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "game/driver/DriverScript.h"

namespace eng {
class Node;
class World;
struct PointerEvent;
struct KeyEvent;
struct WindowEvent;
struct TextEvent;
}  // namespace eng
class GameApp;
class Game;
class JsonWriter;
struct DriverCommandSpec;

// Runs a parsed driver script against the real game in a headless world: every frame lasts
// `step` seconds; gestures, keys and window events go in through the platform (`inject`); `dump`
// writes one JSON line to `out`.
// Usage: ScriptRunner r(world, {[&](auto& e) { platform.Inject(e); }, ...}, app, 1.f / 60, std::cout); r.Run(cmds);
class ScriptRunner {
public:
    struct Injector {
        std::function<void(const eng::PointerEvent&)> pointer;
        std::function<void(const eng::KeyEvent&)> key;
        std::function<void(const eng::WindowEvent&)> window;
        // The screen becomes w x h pixels, as a resized window; false where the size is fixed.
        std::function<bool(int w, int h)> resize;
        std::function<void(const eng::TextEvent&)> text;  // keyboard text for a focused text input
    };
    ScriptRunner(eng::World& world, Injector inject, GameApp& app, float step, std::ostream& out);
    // False when a command could not be carried out (the message names its line).
    bool Run(const std::vector<DriverCommand>& commands);
    const std::string& Error() const { return m_error; }
    // One command on its own (a launch's --day-code); false with Error() unprefixed.
    bool RunOne(const DriverCommand& c) { return Execute(c); }
    std::string Dump();  // the state as one line of JSON; takes the tips played since the last one (DriverDump.cpp)

private:
    // Each command's run is declared with its parse in the command table (DriverCommands.cpp).
    friend std::span<const DriverCommandSpec> DriverCommands();
    bool Execute(const DriverCommand& c);
    bool Seed(const DriverCommand& c);
    bool Lang(const DriverCommand& c);
    bool StartDay(const DriverCommand& c);
    bool PlaceBoard(const DriverCommand& c);
    bool Gesture(const DriverCommand& c);  // swipe and tap on a cell
    bool PressSkill(const DriverCommand& c);
    bool Press(const DriverCommand& c);
    bool Wait(const DriverCommand& c);
    bool Frames(const DriverCommand& c);
    bool PrintDump(const DriverCommand& c);
    bool Restart(const DriverCommand& c);
    bool Charge(const DriverCommand& c);
    // Raw gestures, cell points and board values (ScriptRunnerBoard.cpp).
    bool RawGesture(const DriverCommand& c);
    bool PrintCell(const DriverCommand& c);
    bool PrintWhere(const DriverCommand& c);  // the screen point of an object's centre
    bool SetValue(const DriverCommand& c);
    // Keys, gamepad buttons, the window's focus and size, sliders (ScriptRunnerDesktop.cpp).
    bool Key(const DriverCommand& c);  // key and pad
    bool WindowFocus(const DriverCommand& c);
    bool WindowSize(const DriverCommand& c);
    bool Slide(const DriverCommand& c);
    bool TypeText(const DriverCommand& c);  // into the text input that has the keyboard
    // A day code's one-day challenge (ScriptRunnerCode.cpp).
    bool PlayDayCode(const DriverCommand& c);
    // Frames until `g` accepts moves; false with a message naming `what` when it does not.
    bool WaitUntilDayOpen(Game* g, const std::string& what);
    // The end of a day (ScriptRunnerDay.cpp).
    bool CollectDayResult(const DriverCommand& c);  // next
    bool SetAdverts(const DriverCommand& c);
    bool Spin(const DriverCommand& c);
    bool Answer(const DriverCommand& c);
    bool Share(const DriverCommand& c);   // presses the story page's share button and waits for its screenshot
    bool Rank(const DriverCommand& c);    // opens the rank screen and prints its rows once the backend answered
    bool Sync(const DriverCommand& c);    // runs frames until the backend answered every waiting write
    bool Update(const DriverCommand& c);  // a content update as the settings' button starts it, to its end
    // A day's move log played on its own day to its end (ScriptRunnerReplay.cpp).
    bool PlayReplay(const DriverCommand& c);

    void RunFrames(long long n);
    void RunUntil(const std::function<bool()>& done, float maxSeconds);
    bool PressButton(eng::Node* n, const std::string& what);
    bool CellScreenPoint(int row, int col, float& x, float& y) const;
    void CloseLastRunScreens();  // before `day`: what the last run left open goes
    // After an outcome of the day result: frames until the board has acted on it.
    bool FollowOutcome(int outcome, const std::string& what);
    // An object by path: in the world, or below an open screen (with or without its name first).
    eng::Node* FindOnScreens(const std::string& path) const;

    eng::World& m_world;
    Injector m_inject;
    GameApp& m_app;
    float m_step;
    std::ostream& m_out;
    double m_startTime;
    std::string m_error;
    std::string m_replayFile;  // the log `replay` played last, as named
};
