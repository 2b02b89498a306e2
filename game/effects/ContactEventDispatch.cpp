/*
 * Relays particle contacts to scene nodes as "OnContactEnterEvent" calls. OnParticleContact
 * filters by tag and OnContactCommonEnter by Interactable; DeliverUpwards then invokes the target
 * or, without one, the node itself and its ancestors. The event type travels as its name.
 */
#include "game/effects/ContactEventDispatch.h"

#include "engine/scene/Reflection.h"

namespace {
// Names are indexed by enum value, so the order matters, and the bound 3 used below must match
// their count.
constexpr std::string_view kNames[] = {"Default", "TargetReduce", "CoinCollect"};
}

std::string_view ContactEventDispatch::CollisionEventTypeName(COLLISION_EVENT_TYPE t) {
    const int i = int(t);
    return i >= 0 && i < 3 ? kNames[i] : std::string_view("?");
}

bool ContactEventDispatch::ParseCollisionEventType(std::string_view text, COLLISION_EVENT_TYPE& out) {
    // Names are tried before numbers: "CoinCollect" and "2" both give value 2. On failure `out` is
    // untouched.
    for (int i = 0; i < 3; ++i)
        if (text == kNames[i]) {
            out = COLLISION_EVENT_TYPE(i);
            return true;
        }
    int v = 0;
    if (eng::FieldText::ParseInt(text, v) && v >= 0 && v < 3) {
        out = COLLISION_EVENT_TYPE(v);
        return true;
    }
    return false;
}

void DeliverUpwards(eng::Node& from, eng::Node* target, std::string_view op, std::string_view arg) {
    if (target) {
        eng::Registry::Invoke(*target, op, arg);
        return;
    }
    eng::Handle<eng::Node> at = from.Self();
    while (eng::Node* n = at.Get()) {
        // The parent is taken before Invoke, so the walk never touches n after a handler has run.
        // A root gives an empty handle, which ends the loop.
        const eng::Handle<eng::Node> up = n->Parent() ? n->Parent()->Self() : eng::Handle<eng::Node>();
        eng::Registry::Invoke(*n, op, arg);
        at = up;
    }
}

void ContactEventDispatch::OnParticleContact(const eng::ParticleContact& c) {
    if (c.otherTag != Tag) return;
    const eng::Node* other = c.emitter.Get();
    OnContactCommonEnter(other ? std::string_view(other->Name()) : std::string_view());
}

void ContactEventDispatch::OnContactCommonEnter(std::string_view) {
    if (!Interactable) return;
    ++s_relayed;
    DeliverUpwards(GetNode(), MsgTarget.Get(), "OnContactEnterEvent", CollisionEventTypeName(CurType));
}
