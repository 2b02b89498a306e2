#pragma once
#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"
#include "engine/scene/Routine.h"

// Plays the audio source on its own object delay seconds (game time) after each showing; hiding
// the object before then cancels the wait. Bypasses SoundManager and its switch.
class DelayPlayAudio : public eng::Component {
public:
    float delay = 0;  // seconds

    std::string_view TypeName() const override { return "DelayPlayAudio"; }
    static void Fields(eng::FieldTable<DelayPlayAudio>& f) { f("delay", &DelayPlayAudio::delay); }

protected:
    void OnEnable() override;

private:
    eng::Routine DelayPlay();
};
