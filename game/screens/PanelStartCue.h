#pragma once
// Builds the cover's timeline: on the cover's object with its TimelinePlayer, it makes the
// timeline's step (PanelStartCueLogic) for the cover and runs it every frame the timeline plays.
//   <PanelStartCue IdleAniEndTime="4.2" LeaveAniStartTime="4.5"/>
#include <memory>

#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"
#include "game/screens/PanelStartCueLogic.h"

class PanelStartCue : public eng::Component {
public:
    float IdleAniEndTime = 4.2f;
    float LeaveAniStartTime = 4.5f;

    const PanelStartCueLogic* Logic() const { return m_logic.get(); }

    std::string_view TypeName() const override { return "PanelStartCue"; }
    static void Fields(eng::FieldTable<PanelStartCue>& f) {
        f("IdleAniEndTime", &PanelStartCue::IdleAniEndTime)("LeaveAniStartTime", &PanelStartCue::LeaveAniStartTime);
    }

protected:
    void Awake() override;

private:
    std::shared_ptr<PanelStartCueLogic> m_logic;
};
