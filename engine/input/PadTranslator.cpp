/*
 * Turns controller input into key events by tracking which source holds which key. Buttons,
 * triggers and stick directions all end in Press or Release, which keep m_holds, start and stop
 * the repeats and send events through Emit. Tick has to be called regularly with the same clock,
 * since it alone sends the repeats.
 */
#include "engine/input/PadTranslator.h"

#include <algorithm>
#include <cmath>

namespace eng {
namespace {

// Indexed by Dir, so the order must stay Up, Down, Left, Right.
const std::string kDirKeys[] = {"Pad dpup", "Pad dpdown", "Pad dpleft", "Pad dpright"};

// Slack for times that were summed from intervals (0.4 + 0.15 is not exactly 0.55).
constexpr double kTimeSlack = 1e-6;

bool IsDirection(const std::string& key) {
    return std::find(std::begin(kDirKeys), std::end(kDirKeys), key) != std::end(kDirKeys);
}

}  // namespace

void PadTranslator::Emit(KeyEvent::Kind kind, const std::string& key, bool repeat) {
    KeyEvent e;
    e.kind = kind;
    e.key = key;
    e.repeat = repeat;
    if (m_sink) m_sink(e);
}

bool PadTranslator::Held(int pad, bool stick, const std::string& key) const {
    return std::any_of(m_holds.begin(), m_holds.end(),
                       [&](const Hold& h) { return h.pad == pad && h.stick == stick && h.key == key; });
}

void PadTranslator::Press(int pad, bool stick, const std::string& key, double now) {
    // A trigger or stick reports many values while held; this lets only the first one count as a
    // press.
    if (Held(pad, stick, key)) return;
    m_holds.push_back({pad, stick, key});
    // Every new press is a press, even of a name another source holds: it is the player's new act.
    Emit(KeyEvent::Kind::Down, key, false);
    if (!IsDirection(key)) return;
    auto r = std::find_if(m_repeats.begin(), m_repeats.end(), [&](const Repeat& x) { return x.key == key; });
    if (r == m_repeats.end())
        m_repeats.push_back({key, now + m_tuning.repeatDelay});
    else
        r->due = now + m_tuning.repeatDelay;
}

void PadTranslator::Release(int pad, bool stick, const std::string& key) {
    auto h = std::find_if(m_holds.begin(), m_holds.end(),
                          [&](const Hold& x) { return x.pad == pad && x.stick == stick && x.key == key; });
    if (h == m_holds.end()) return;
    m_holds.erase(h);
    // If the d-pad and the stick both hold "Pad dpright", letting go of one sends nothing and the
    // repeats go on until the other lets go too.
    if (std::any_of(m_holds.begin(), m_holds.end(), [&](const Hold& x) { return x.key == key; })) return;
    std::erase_if(m_repeats, [&](const Repeat& x) { return x.key == key; });
    Emit(KeyEvent::Kind::Up, key, false);
}

void PadTranslator::Button(int pad, std::string_view name, bool down, double now) {
    const std::string key = KeyFor(name);
    if (down)
        Press(pad, false, key, now);
    else
        Release(pad, false, key);
}

// Values between the two thresholds change nothing: with the defaults, 0.4 keeps a pressed trigger
// down and an idle one up.
void PadTranslator::Trigger(int pad, std::string_view name, float value, double now) {
    const std::string key = KeyFor(name);
    if (value >= m_tuning.triggerPress)
        Press(pad, false, key, now);
    else if (value < m_tuning.triggerRelease)
        Release(pad, false, key);
}

PadTranslator::StickState& PadTranslator::StickOf(int pad) {
    auto s = std::find_if(m_sticks.begin(), m_sticks.end(), [&](const StickState& x) { return x.pad == pad; });
    if (s != m_sticks.end()) return *s;
    m_sticks.push_back({pad});
    return m_sticks.back();
}

void PadTranslator::Stick(int pad, float x, float y, double now) {
    StickState& s = StickOf(pad);
    s.x = x;
    s.y = y;
    UpdateStick(s, now);
}

void PadTranslator::StickX(int pad, float x, double now) {
    StickState& s = StickOf(pad);
    s.x = x;
    UpdateStick(s, now);
}

void PadTranslator::StickY(int pad, float y, double now) {
    StickState& s = StickOf(pad);
    s.y = y;
    UpdateStick(s, now);
}

// Applies the stick's latest position to the one direction it may hold. With the default tuning
// and Right held at x 0.6, y 0.7 changes nothing, as it would have to exceed 0.75; at y 0.8, Right
// is released and Down pressed in the same call. At rest the lead falls to Up, but its value of 0
// is below the press threshold.
void PadTranslator::UpdateStick(StickState& s, double now) {
    auto along = [&](Dir d) {
        switch (d) {
            case Up: return -s.y;
            case Down: return s.y;
            case Left: return -s.x;
            case Right: return s.x;
            default: return 0.f;
        }
    };
    // One direction at a time (the board's cursor moves in four): the axis pushed further wins.
    const Dir lead = std::fabs(s.x) > std::fabs(s.y) ? (s.x > 0 ? Right : Left) : (s.y > 0 ? Down : Up);
    const int pad = s.pad;
    if (s.held != None) {
        const bool fell = along(s.held) < m_tuning.stickRelease;
        const bool overtaken = lead != s.held && along(lead) >= m_tuning.stickPress &&
                               along(lead) > along(s.held) + m_tuning.stickSwitchLead;
        if (!fell && !overtaken) return;
        const Dir was = s.held;
        s.held = None;
        Release(pad, true, kDirKeys[was]);
    }
    if (along(lead) >= m_tuning.stickPress) {
        s.held = lead;
        Press(pad, true, kDirKeys[lead], now);
    }
}

void PadTranslator::Tick(double now) {
    for (Repeat& r : m_repeats) {
        if (r.due > now + kTimeSlack) continue;
        // Stepping from the due time, not from now, keeps the rhythm when a frame is slightly
        // late: due at 0.4 and ticked at 0.41, the next is 0.55. After a stall until 1.0 that time
        // has passed too, so the next becomes 1.15 and the missed repeats are dropped.
        r.due += m_tuning.repeatInterval;
        if (r.due <= now + kTimeSlack) r.due = now + m_tuning.repeatInterval;
        Emit(KeyEvent::Kind::Down, r.key, true);
    }
}

void PadTranslator::Remove(int pad) {
    std::erase_if(m_sticks, [&](const StickState& s) { return s.pad == pad; });
    // Copied first because Release erases from m_holds. Going through Release also keeps a key
    // down that another pad still holds.
    std::vector<Hold> gone;
    for (const Hold& h : m_holds)
        if (h.pad == pad) gone.push_back(h);
    for (const Hold& h : gone) Release(h.pad, h.stick, h.key);
}

}  // namespace eng
