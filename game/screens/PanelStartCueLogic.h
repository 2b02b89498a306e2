#pragma once
// The cover timeline's step each frame: until a run starts the idle part (0 to IdleAniEndTime)
// loops; once UiStart.TriggerOnStart is set the cursor jumps to the page-turn (never earlier
// than LeaveAniStartTime) and, at the end of the clip, the cover's OnAniPageFlipOver runs.
#include "engine/scene/Object.h"

namespace eng {
class TimelinePlayer;
}
class UIStart;

class PanelStartCueLogic {
public:
    float IdleAniEndTime = 4.2f;
    float LeaveAniStartTime = 4.5f;
    eng::Handle<UIStart> UiStart;
    eng::Handle<eng::TimelinePlayer> Pd;

    // `ownTime`: this step's own time in its clip (the clip starts with the timeline).
    void ProcessFrame(double ownTime);
};
