#pragma once
#include <string>

#include "engine/input/EventSystem.h"
#include "engine/render/Drawable.h"
#include "engine/scene/Reflection.h"

namespace eng {

// A vertical scroll view on its viewport object: the Content object (a path below it) is moved
// up and down by dragging and by the mouse wheel, and everything below the viewport is clipped
// to it. The content's height is its Size().y; at offset 0 its top edge meets the viewport's
// top. Dragged past either end it stretches (rubber band) and springs back within about
// Elasticity seconds; released while moving it glides on and slows by DecelerationRate per
// second. Runs on real time, so a paused game still scrolls.
class ScrollView : public DisplayComponent, public DragTarget, public ScrollTarget {
public:
    std::string Content = "Content";
    float Elasticity = 0.1f;
    bool Inertia = true;
    float DecelerationRate = 0.135f;
    float WheelStep = 80;  // layout units per wheel line
    bool ClipContent = true;

    ScrollView() : DisplayComponent(kClips) {}
    std::string_view TypeName() const override { return "ScrollView"; }
    static void Fields(FieldTable<ScrollView>& f) {
        f("Content", &ScrollView::Content)("Elasticity", &ScrollView::Elasticity)("Inertia", &ScrollView::Inertia);
        f("DecelerationRate", &ScrollView::DecelerationRate)("WheelStep", &ScrollView::WheelStep);
        f("ClipContent", &ScrollView::ClipContent);
    }
    // Distance the content is scrolled up from its top position, layout units.
    float Offset() const { return m_offset; }
    void SetOffset(float y);           // clamped to the scroll range
    float MaxOffset() const;           // content height minus viewport height (0 when it fits)
    float NormalizedPosition() const;  // 1 at the top, 0 at the bottom
    void SetNormalizedPosition(float v);
    float Velocity() const { return m_velocity; }

    bool ClipRect(const DrawContext& ctx, Rect& out) const override;
    void OnBeginDrag(const PointerEvent& e) override;
    void OnDrag(const PointerEvent& e) override;
    void OnEndDrag(const PointerEvent& e) override;
    void OnScroll(const PointerEvent& e) override;

protected:
    void LateUpdate() override;

private:
    Node* ContentNode() const;
    float PointerLocalY(Vec2 screen) const;
    void Place();
    float m_offset = 0;
    float m_velocity = 0;
    float m_springVelocity = 0;
    bool m_dragging = false;
    float m_dragStartOffset = 0, m_dragStartY = 0, m_prevOffset = 0;
};

}  // namespace eng
