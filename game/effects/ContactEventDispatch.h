#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/render/Collider2D.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/scene/Reflection.h"

// Turns particle contacts on its object's collider into OnContactEnterEvent calls: each particle
// carrying the tag `Tag` that touches the collider calls the operation "OnContactEnterEvent" with
// the name of CurType ("TargetReduce", "CoinCollect", "Default") on MsgTarget's components, or,
// without MsgTarget, on this object's and every ancestor's (the board's handler is found that way).
// Usage (template): <Collider2D/><ContactEventDispatch CurType="TargetReduce" Tag="FxTarget"/>
//   and on the board: f.Op("OnContactEnterEvent", &Game::OnContactEnterEvent);  // (std::string_view)
class ContactEventDispatch : public eng::Component, public eng::ParticleContactListener {
public:
    enum class COLLISION_EVENT_TYPE : int32_t { Default = 0, TargetReduce = 1, CoinCollect = 2 };
    static std::string_view CollisionEventTypeName(COLLISION_EVENT_TYPE t);
    // The name or the number of a value; false when it is neither.
    static bool ParseCollisionEventType(std::string_view text, COLLISION_EVENT_TYPE& out);

    eng::Handle<eng::Node> MsgTarget;
    bool Interactable = true;
    COLLISION_EVENT_TYPE CurType = COLLISION_EVENT_TYPE::Default;
    std::string Tag = "Untagged";

    std::string_view TypeName() const override { return "ContactEventDispatch"; }
    static void Fields(eng::FieldTable<ContactEventDispatch>& f) {
        f("MsgTarget", &ContactEventDispatch::MsgTarget)("Interactable", &ContactEventDispatch::Interactable);
        f.Enum("CurType", &ContactEventDispatch::CurType, {"Default", "TargetReduce", "CoinCollect"});
        f("Tag", &ContactEventDispatch::Tag);
        f.Op("OnContactCommonEnter", &ContactEventDispatch::OnContactCommonEnter);
    }

    // One contact with the object named objName (the name is not used).
    void OnContactCommonEnter(std::string_view objName);
    void OnParticleContact(const eng::ParticleContact& c) override;

    // Contacts relayed by every dispatcher so far (tests and the driver read it).
    static int RelayedCount() { return s_relayed; }

private:
    static inline int s_relayed = 0;
};

// Calls `op` with `arg` on target's components when target is set, else on `from` and each of
// its ancestors in turn, nearest first. Handlers may destroy objects meanwhile.
void DeliverUpwards(eng::Node& from, eng::Node* target, std::string_view op, std::string_view arg);
