#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/PadTranslator.h"

namespace {

// Records events as "+key" (down), "*key" (repeat) and "-key" (up), space-separated.
struct Recorder {
    std::vector<std::string> seen;
    eng::PadTranslator::Sink Sink() {
        return [this](const eng::KeyEvent& e) {
            const char mark = e.kind == eng::KeyEvent::Kind::Up ? '-' : e.repeat ? '*' : '+';
            EXPECT_EQ(e.mods, eng::KeyEvent::None);
            EXPECT_FALSE(e.kind == eng::KeyEvent::Kind::Up && e.repeat);
            seen.push_back(mark + e.key);
        };
    }
    std::string Take() {
        std::string s;
        for (const std::string& e : seen) s += (s.empty() ? "" : " ") + e;
        seen.clear();
        return s;
    }
};

// The stick presses one direction at a time once past the deadzone, keeps it until it falls under
// the lower release value, and hands over to another direction only when that one clearly leads.
TEST(PadTranslator, StickPressesOneDirectionWithHysteresis) {
    Recorder rec;
    eng::PadTranslator pad(rec.Sink());
    enum Axes { Both, XOnly, YOnly };
    const struct {
        Axes axes;
        float x, y;
        const char* want;
    } steps[] = {
        {Both, 0.45f, 0, ""},  // inside the deadzone
        {Both, 0.55f, 0, "+Pad dpright"},
        {Both, 0.40f, 0, ""},  // under the press value, over the release value
        {Both, 0.30f, 0, "-Pad dpright"},
        {Both, 0.40f, 0, ""},  // a release wants the press value again
        {Both, 0, -0.8f, "+Pad dpup"},
        {Both, 0.70f, -0.75f, ""},  // diagonal: the held direction stays
        {Both, 0.80f, -0.70f, ""},  // right leads, but not clearly
        {Both, 0.90f, -0.60f, "-Pad dpup +Pad dpright"},
        {Both, -0.9f, 0, "-Pad dpright +Pad dpleft"},  // a flick across in one report
        {YOnly, 0, 0.95f, ""},  // x stays at -0.9: down leads, not clearly
        {XOnly, -0.2f, 0, "-Pad dpleft +Pad dpdown"},
        {YOnly, 0, 0.3f, "-Pad dpdown"},
        {XOnly, -0.6f, 0, "+Pad dpleft"},  // y stays at 0.3
        {Both, 0, 0, "-Pad dpleft"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "x " << s.x << " y " << s.y);
        if (s.axes == Both) pad.Stick(0, s.x, s.y, 0);
        if (s.axes == XOnly) pad.StickX(0, s.x, 0);
        if (s.axes == YOnly) pad.StickY(0, s.y, 0);
        EXPECT_EQ(rec.Take(), s.want);
    }
}

// A held direction repeats after the delay and then at the interval, on the clock the caller hands
// in; a stalled frame gives one repeat, not a burst. Buttons that are no direction do not repeat.
TEST(PadTranslator, HeldDirectionsRepeatOnTheGivenClock) {
    Recorder rec;
    eng::PadTranslator pad(rec.Sink());
    ASSERT_DOUBLE_EQ(pad.GetTuning().repeatDelay, 0.4);
    ASSERT_DOUBLE_EQ(pad.GetTuning().repeatInterval, 0.15);
    pad.Stick(0, 0.9f, 0, 10.0);
    pad.Button(0, "a", true, 10.0);
    pad.Trigger(0, "righttrigger", 1, 10.0);
    EXPECT_EQ(rec.Take(), "+Pad dpright +Pad a +Pad righttrigger");
    const struct {
        double now;
        const char* want;
    } ticks[] = {
        {10.39, ""},           {10.40, "*Pad dpright"}, {10.54, ""}, {10.55, "*Pad dpright"},
        {10.70, "*Pad dpright"}, {12.00, "*Pad dpright"},  // stalled: once
        {12.14, ""},           {12.15, "*Pad dpright"},
    };
    for (const auto& t : ticks) {
        SCOPED_TRACE(t.now);
        pad.Tick(t.now);
        EXPECT_EQ(rec.Take(), t.want);
    }
    // A fresh press of a direction starts its own delay; the d-pad repeats as the stick does.
    pad.Stick(0, 0, 0, 12.2);
    pad.Button(0, "dpdown", true, 12.2);
    EXPECT_EQ(rec.Take(), "-Pad dpright +Pad dpdown");
    pad.Tick(12.5);
    EXPECT_EQ(rec.Take(), "");
    pad.Tick(12.6);
    EXPECT_EQ(rec.Take(), "*Pad dpdown");
    pad.Button(0, "dpdown", false, 12.7);
    pad.Tick(20);
    EXPECT_EQ(rec.Take(), "-Pad dpdown");
}

// A trigger is a press past its threshold and a release only well back under it.
TEST(PadTranslator, TriggerPressesPastItsThresholdWithHysteresis) {
    Recorder rec;
    eng::PadTranslator pad(rec.Sink());
    const struct {
        float value;
        const char* want;
    } steps[] = {
        {0.45f, ""}, {0.5f, "+Pad lefttrigger"}, {1, ""}, {0.35f, ""}, {0.29f, "-Pad lefttrigger"}, {0.4f, ""},
        {0.0f, ""},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.value);
        pad.Trigger(3, "lefttrigger", s.value, 0);
        EXPECT_EQ(rec.Take(), s.want);
    }
}

// A pad that goes away releases everything it held, so nothing stays down; what another pad (or
// another source of the same pad) still holds stays down and keeps repeating.
TEST(PadTranslator, RemovingAPadReleasesOnlyWhatNothingElseHolds) {
    Recorder rec;
    eng::PadTranslator pad(rec.Sink());
    pad.Button(1, "a", true, 0);
    pad.Button(1, "leftshoulder", true, 0);
    pad.Trigger(1, "lefttrigger", 0.8f, 0);
    pad.Stick(1, 0, -1, 0);
    pad.Button(2, "a", true, 0.1);      // a second press of a held name is a press
    pad.Button(2, "dpup", true, 0.1);   // and restarts the repeat delay
    EXPECT_EQ(rec.Take(), "+Pad a +Pad leftshoulder +Pad lefttrigger +Pad dpup +Pad a +Pad dpup");
    pad.Button(1, "b", false, 0.2);  // never pressed
    pad.Tick(0.45);
    EXPECT_EQ(rec.Take(), "");

    pad.Remove(1);
    EXPECT_EQ(rec.Take(), "-Pad leftshoulder -Pad lefttrigger");
    pad.Tick(0.5);
    EXPECT_EQ(rec.Take(), "*Pad dpup");
    pad.Remove(1);
    EXPECT_EQ(rec.Take(), "");

    // A pad that comes back under the same id starts from a centred stick and nothing held.
    pad.StickX(1, 0.2f, 0.6);
    pad.Button(1, "a", false, 0.6);
    EXPECT_EQ(rec.Take(), "");
    pad.Button(2, "dpup", false, 0.7);
    pad.Button(2, "a", false, 0.7);
    EXPECT_EQ(rec.Take(), "-Pad dpup -Pad a");
    pad.Tick(5);
    EXPECT_EQ(rec.Take(), "");
}

}  // namespace
