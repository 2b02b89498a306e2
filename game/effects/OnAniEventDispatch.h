#pragma once
#include <cstdint>
#include <string_view>

#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/scene/Reflection.h"

// Relays an animation's marked frames to game code: a clip event calling OnEvent with an event
// name (or its number) calls the operation "OnAniEvent" with that name on MsgTarget's components,
// or, without MsgTarget, on this object's and every ancestor's (a skill effect under the board
// reaches the board). Unknown names are logged and dropped.
// Usage (template): <Animator> ... <event time="0.4" handler="OnEvent" arg="FxEggBomb"/> ... </Animator>
//                   <OnAniEventDispatch/>
class OnAniEventDispatch : public eng::Component {
public:
    enum class ANI_EVENT_TYPE : int32_t {
        GameComplete = 0,
        GameOver = 1,
        UIStartAnimalsRunning = 2,
        GameChacatersLeave = 3,
        GameStart = 4,
        FxEggBomb = 5,
        FxBearClaw = 6,
        FxFrogTongue = 7,
        FxExplode = 8,
        FxExplodeOver = 9,
        LastPageFilpHalf = 10,
    };
    static constexpr int ANI_EVENT_TYPE_COUNT = 11;
    static std::string_view AniEventTypeName(ANI_EVENT_TYPE t);
    static bool ParseAniEventType(std::string_view text, ANI_EVENT_TYPE& out);

    eng::Handle<eng::Node> MsgTarget;
    bool Interactable = true;

    std::string_view TypeName() const override { return "OnAniEventDispatch"; }
    static void Fields(eng::FieldTable<OnAniEventDispatch>& f) {
        f("MsgTarget", &OnAniEventDispatch::MsgTarget)("Interactable", &OnAniEventDispatch::Interactable);
        f.Op("OnEvent", static_cast<void (OnAniEventDispatch::*)(std::string_view)>(&OnAniEventDispatch::OnEvent));
    }

    void OnEvent(std::string_view aniType);
    void OnEvent(ANI_EVENT_TYPE aniType);
};
