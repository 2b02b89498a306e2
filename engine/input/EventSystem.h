#pragma once
#include <vector>

#include "engine/input/Input.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Reflection.h"
#include "engine/scene/World.h"

namespace eng {

class Node;

// Implemented by components that react to the pointer on their object (or a child without its own).
class PointerTarget {
public:
    virtual ~PointerTarget() = default;
    virtual void OnPointerDown(const PointerEvent&) {}
    virtual void OnPointerUp(const PointerEvent&) {}
    virtual void OnPointerClick(const PointerEvent&) {}  // released over the object it was pressed on, not dragged
};

// Components that follow a drag that started on their object or below it (scroll views).
class DragTarget {
public:
    virtual ~DragTarget() = default;
    virtual void OnBeginDrag(const PointerEvent&) {}
    virtual void OnDrag(const PointerEvent&) {}
    virtual void OnEndDrag(const PointerEvent&) {}
};

// Components that take the mouse wheel over their object or below it.
class ScrollTarget {
public:
    virtual ~ScrollTarget() = default;
    virtual void OnScroll(const PointerEvent&) {}
};

// Routes the frame's pointer events, in the input phase, to the topmost object under the pointer
// that has a PointerTarget (searching up its parents). A press that moves further than
// DragThreshold becomes a drag of the nearest DragTarget above the pressed object and no longer
// clicks. One pointer at a time (the first one down). One per world, made on demand.
class EventSystem : public Component, private FramePass {
public:
    float DragThreshold = 12;  // pixels of a 2340-pixel-high screen; scaled with the screen

    ~EventSystem() override;
    std::string_view TypeName() const override { return "EventSystem"; }
    static void Fields(FieldTable<EventSystem>& f) { f("DragThreshold", &EventSystem::DragThreshold); }
    static EventSystem& Ensure(World& w);
    static PointerTarget* TargetAt(World& w, Vec2 screen, Node** owner = nullptr);
    // The first component of type T on the object or its nearest ancestor that has one.
    template <class T>
    static T* FindUp(Node* n, Node** owner = nullptr);
    bool Dragging() const { return m_dragging; }

protected:
    void Awake() override;

private:
    void Tick(World& w) override;
    Handle<Node> m_pressed;
    Handle<Node> m_dragNode;
    int m_pointer = -1;
    Vec2 m_downPos;
    bool m_dragging = false;
    std::vector<Node*> m_hits;
    std::vector<PointerEvent> m_events;
};

template <class T>
T* EventSystem::FindUp(Node* n, Node** owner) {
    for (; n; n = n->Parent()) {
        for (size_t i = 0; i < n->ComponentCount(); ++i) {
            Component* c = n->ComponentAt(i);
            if (!c->IsActiveAndEnabled()) continue;
            if (auto* t = dynamic_cast<T*>(c)) {
                if (owner) *owner = n;
                return t;
            }
        }
    }
    return nullptr;
}

}  // namespace eng
