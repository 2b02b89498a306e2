#include "engine/input/EventSystem.h"

#include "engine/platform/Platform.h"
#include "engine/render/SceneDrawer.h"
#include "engine/scene/Node.h"

namespace eng {
namespace {
PointerTarget* TargetOn(Node* n, Node** owner) {
    for (; n; n = n->Parent()) {
        for (size_t i = 0; i < n->ComponentCount(); ++i) {
            Component* c = n->ComponentAt(i);
            if (!c->IsActiveAndEnabled()) continue;
            if (auto* t = dynamic_cast<PointerTarget*>(c)) {
                if (owner) *owner = n;
                return t;
            }
        }
    }
    return nullptr;
}
}  // namespace

EventSystem::~EventSystem() { GetWorld().RemovePass(this); }

void EventSystem::Awake() { GetWorld().AddPass(this, true); }

EventSystem& EventSystem::Ensure(World& w) {
    if (auto* es = w.PersistentRoot().GetInChildren<EventSystem>(true)) return *es;
    Node* n = w.PersistentRoot().AddChild("EventSystem");
    return n->Add<EventSystem>();
}

PointerTarget* EventSystem::TargetAt(World& w, Vec2 screen, Node** owner) {
    Renderer* r = w.GetPlatform() ? w.GetPlatform()->GetRenderer() : nullptr;
    if (!r) return nullptr;
    std::vector<Node*> hits;
    SceneDrawer::HitTest(w, *r, screen, hits);
    return hits.empty() ? nullptr : TargetOn(hits.front(), owner);
}

void EventSystem::Tick(World& w) {
    if (!IsActiveAndEnabled()) return;
    Renderer* r = w.GetPlatform() ? w.GetPlatform()->GetRenderer() : nullptr;
    if (!r) return;
    for (const PointerEvent& e : Input::Events()) {
        if (e.kind != PointerEvent::Kind::Down && e.kind != PointerEvent::Kind::Up) continue;
        SceneDrawer::HitTest(w, *r, e.pos, m_hits);
        Node* owner = nullptr;
        PointerTarget* t = m_hits.empty() ? nullptr : TargetOn(m_hits.front(), &owner);
        if (e.kind == PointerEvent::Kind::Down) {
            m_pressed = owner ? owner->Self() : Handle<Node>();
            if (t) t->OnPointerDown(e);
        } else {
            Handle<Node> pressed = m_pressed;
            Handle<Node> over = owner ? owner->Self() : Handle<Node>();
            m_pressed.Reset();
            if (Node* p = pressed.Get())
                if (PointerTarget* pt = TargetOn(p, nullptr)) pt->OnPointerUp(e);
            // Looked up again: the release handler may have destroyed things.
            if (pressed.IsSet() && pressed == over)
                if (Node* p = pressed.Get())
                    if (PointerTarget* ct = TargetOn(p, nullptr)) ct->OnPointerClick(e);
        }
    }
}

}  // namespace eng
