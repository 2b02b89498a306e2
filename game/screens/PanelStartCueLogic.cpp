/*
 * Steers the cover by writing the player's cursor, once per step.
 */
#include "game/screens/PanelStartCueLogic.h"

#include "engine/anim/TimelinePlayer.h"
#include "game/screens/UIStart.h"

void PanelStartCueLogic::ProcessFrame(double ownTime) {
    UIStart* cover = UiStart.Get();
    eng::TimelinePlayer* pd = Pd.Get();
    if (!cover || !pd) return;
    if (cover->TriggerOnStart) {
        // Moves the cursor forward only: with the default 4.5, a cursor at 2.0 jumps to 4.5 and
        // one at 4.7 stays.
        if (pd->time < LeaveAniStartTime) pd->time = LeaveAniStartTime;
        if (pd->time >= pd->Duration()) cover->OnAniPageFlipOver();
    } else if (ownTime > IdleAniEndTime) {
        pd->time = 0;
    }
}
