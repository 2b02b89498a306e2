#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/Input.h"

namespace eng {

// Turns game controllers into key events, so that a pad plays through the keyboard's paths: a
// button is "Pad " + its name ("Pad a", "Pad dpup"), a trigger pushed past its threshold is a
// press of "Pad lefttrigger", and the left stick presses one of "Pad dpup/dpdown/dpleft/dpright"
// at a time. A held direction repeats as a held key does. Several pads feed the same events; a
// name held by two sources at once goes up when the last one lets go.
// Usage: PadTranslator pad; pad.Button(id, "a", true, now); pad.Stick(id, x, y, now); pad.Tick(now);
class PadTranslator {
public:
    struct Tuning {
        // Fractions of the full deflection; a press ends only under the lower value, so a stick
        // or trigger resting near the threshold does not chatter.
        float stickPress = 0.5f, stickRelease = 0.35f;
        // A held stick direction gives way to another only when that one leads it by this much,
        // so a diagonal does not flip between the two.
        float stickSwitchLead = 0.15f;
        float triggerPress = 0.5f, triggerRelease = 0.3f;
        double repeatDelay = 0.4, repeatInterval = 0.15;  // real seconds
    };
    // Receives the events as they happen; it must not call back into the translator.
    using Sink = std::function<void(const KeyEvent&)>;

    explicit PadTranslator(Sink sink = &Input::PushKey) : PadTranslator(std::move(sink), Tuning{}) {}
    PadTranslator(Sink sink, Tuning tuning) : m_sink(std::move(sink)), m_tuning(tuning) {}

    // now: real seconds on one clock for all calls (it times the repeats).
    void Button(int pad, std::string_view name, bool down, double now);
    // The left stick, each axis -1..1, y growing downward (as controllers report it).
    void Stick(int pad, float x, float y, double now);
    // One axis of the left stick at a time; the other keeps its last value.
    void StickX(int pad, float x, double now);
    void StickY(int pad, float y, double now);
    // A trigger by name ("lefttrigger"), 0 (rest) .. 1.
    void Trigger(int pad, std::string_view name, float value, double now);
    // Sends the repeats of held directions that are due by now; at most one per direction, so a
    // stalled frame does not jump the cursor several cells.
    void Tick(double now);
    // The pad went away: whatever it held goes up.
    void Remove(int pad);

    const Tuning& GetTuning() const { return m_tuning; }
    // The key a controller button or trigger of that name presses: "a" -> "Pad a".
    static std::string KeyFor(std::string_view button) { return "Pad " + std::string(button); }

private:
    enum Dir { None = -1, Up, Down, Left, Right };
    struct Hold {
        int pad;
        bool stick;  // the stick, not a button, holds it
        std::string key;
    };
    struct StickState {
        int pad;
        float x = 0, y = 0;
        Dir held = None;
    };
    struct Repeat {
        std::string key;
        double due;
    };

    void Press(int pad, bool stick, const std::string& key, double now);
    void Release(int pad, bool stick, const std::string& key);
    bool Held(int pad, bool stick, const std::string& key) const;
    StickState& StickOf(int pad);
    void UpdateStick(StickState& s, double now);
    void Emit(KeyEvent::Kind kind, const std::string& key, bool repeat);

    Sink m_sink;
    Tuning m_tuning;
    std::vector<Hold> m_holds;
    std::vector<StickState> m_sticks;
    std::vector<Repeat> m_repeats;
};

}  // namespace eng
