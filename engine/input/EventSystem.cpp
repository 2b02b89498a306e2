/*
 * Turns the frame's raw pointer events into press, release, click, drag and scroll calls on
 * components. Awake registers the object as a pass of the world, and Tick then handles the events
 * in order, hit testing at the pointer and climbing from the front hit to the nearest enabled
 * component of the wanted type. A Down event fixes the pressed node and the drag node, which later
 * Move and Up events use wherever the pointer goes. Both are held as handles and looked up again
 * before use, because a handler may destroy nodes.
 */
#include "engine/input/EventSystem.h"

#include "engine/platform/Platform.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneDrawer.h"
#include "engine/scene/Node.h"

namespace eng {

// Takes back the pointer that Awake gave to the world, so no pass outlives this object there.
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
    // Only the front hit is searched upward: a front object without a target hides the ones behind
    // it. owner is left untouched when nothing is found.
    return hits.empty() ? nullptr : FindUp<PointerTarget>(hits.front(), owner);
}

void EventSystem::Tick(World& w) {
    if (!IsActiveAndEnabled()) return;
    Renderer* r = w.GetPlatform() ? w.GetPlatform()->GetRenderer() : nullptr;
    if (!r) return;
    // On a screen 1170 pixels high, the default 12 becomes 12 * 1170 / 2340 = 6 pixels.
    const float threshold = DragThreshold * r->ScreenSize().y / 2340.f;
    // A copy (reused between frames): a handler may run a nested frame in tests.
    m_events.assign(Input::Events().begin(), Input::Events().end());
    for (const PointerEvent& e : m_events) {
        // Wheel events go to whatever is under the pointer now and neither need nor change the
        // current press.
        if (e.kind == PointerEvent::Kind::Wheel) {
            SceneDrawer::HitTest(w, *r, e.pos, m_hits);
            if (!m_hits.empty())
                if (ScrollTarget* s = FindUp<ScrollTarget>(m_hits.front())) s->OnScroll(e);
            continue;
        }
        if (e.kind == PointerEvent::Kind::Down) {
            if (m_pointer >= 0 && m_pointer != e.id) continue;  // a second finger is ignored
            m_pointer = e.id;
            m_downPos = e.pos;
            m_dragging = false;
            SceneDrawer::HitTest(w, *r, e.pos, m_hits);
            Node* owner = nullptr;
            Node* top = m_hits.empty() ? nullptr : m_hits.front();
            PointerTarget* t = top ? FindUp<PointerTarget>(top, &owner) : nullptr;
            Node* dragOwner = nullptr;
            if (top) FindUp<DragTarget>(top, &dragOwner);
            // The press state is stored before OnPointerDown runs, so the handler's changes to the
            // scene are seen through the handles.
            m_pressed = owner ? owner->Self() : Handle<Node>();
            m_dragNode = dragOwner ? dragOwner->Self() : Handle<Node>();
            if (t) t->OnPointerDown(e);
            continue;
        }
        if (e.id != m_pointer) continue;
        if (e.kind == PointerEvent::Kind::Move) {
            if (!m_dragging && m_dragNode.Get() && (e.pos - m_downPos).Length() >= threshold) {
                m_dragging = true;
                PointerEvent begin = e;
                // The drag begins at the press point, and the same event then arrives as OnDrag.
                // With a threshold of 6, a press at (100, 100) moved to (100, 107) gives
                // OnBeginDrag at (100, 100), then OnDrag at (100, 107).
                begin.pos = m_downPos;
                if (DragTarget* d = FindUp<DragTarget>(m_dragNode.Get())) d->OnBeginDrag(begin);
            }
            if (m_dragging)
                if (DragTarget* d = FindUp<DragTarget>(m_dragNode.Get())) d->OnDrag(e);
            continue;
        }
        // Up
        m_pointer = -1;
        if (m_dragging)
            if (DragTarget* d = FindUp<DragTarget>(m_dragNode.Get())) d->OnEndDrag(e);
        const bool dragged = m_dragging;
        m_dragging = false;
        m_dragNode.Reset();
        SceneDrawer::HitTest(w, *r, e.pos, m_hits);
        Node* over = nullptr;
        if (!m_hits.empty()) FindUp<PointerTarget>(m_hits.front(), &over);
        const Handle<Node> overHandle = over ? over->Self() : Handle<Node>();
        Handle<Node> pressed = m_pressed;
        m_pressed.Reset();
        // The release goes to the pressed node even if the pointer is now over something else.
        if (Node* p = pressed.Get())
            if (PointerTarget* pt = FindUp<PointerTarget>(p)) pt->OnPointerUp(e);
        // Looked up again: the release handler may have destroyed things.
        if (!dragged && pressed.IsSet() && pressed == overHandle)
            if (Node* p = pressed.Get())
                if (PointerTarget* ct = FindUp<PointerTarget>(p)) ct->OnPointerClick(e);
    }
}

}  // namespace eng
