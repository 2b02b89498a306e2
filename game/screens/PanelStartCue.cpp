/*
 * Finds the two partners on its own node, fills the step object from the template's two times and
 * hands it to the player.
 */
#include "game/screens/PanelStartCue.h"

#include "engine/anim/TimelinePlayer.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "game/screens/UIStart.h"

void PanelStartCue::Awake() {
    eng::TimelinePlayer* pd = GetNode().Get<eng::TimelinePlayer>();
    UIStart* cover = GetNode().Get<UIStart>();
    if (!pd || !cover) {
        eng::Log::Error("PanelStartCue error:" + GetNode().Name() + " needs a TimelinePlayer and a UIStart");
        return;
    }
    m_logic = std::make_shared<PanelStartCueLogic>();
    m_logic->IdleAniEndTime = IdleAniEndTime;
    m_logic->LeaveAniStartTime = LeaveAniStartTime;
    m_logic->UiStart = eng::Handle<UIStart>(cover);
    m_logic->Pd = eng::Handle<eng::TimelinePlayer>(pd);
    // The step shares ownership of the logic, so the lambda's pointer stays valid however long the
    // player keeps it.
    pd->AddStep([logic = m_logic](double t) { logic->ProcessFrame(t); });
}
