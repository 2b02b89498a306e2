#pragma once
#include <vector>

#include "engine/input/Input.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/World.h"

namespace eng {

class Node;

// Implemented by components that react to the pointer on their object (or a child without its own).
class PointerTarget {
public:
    virtual ~PointerTarget() = default;
    virtual void OnPointerDown(const PointerEvent&) {}
    virtual void OnPointerUp(const PointerEvent&) {}
    virtual void OnPointerClick(const PointerEvent&) {}  // released over the object it was pressed on
};

// Routes the frame's pointer events to the topmost object under the pointer that has a
// PointerTarget (searching up its parents), in the input phase. One per world, made on demand.
class EventSystem : public Component, private FramePass {
public:
    ~EventSystem() override;
    std::string_view TypeName() const override { return "EventSystem"; }
    static EventSystem& Ensure(World& w);
    static PointerTarget* TargetAt(World& w, Vec2 screen, Node** owner = nullptr);

protected:
    void Awake() override;

private:
    void Tick(World& w) override;
    Handle<Node> m_pressed;
    std::vector<Node*> m_hits;
};

}  // namespace eng
