/*
 * Keeps one scroll offset and places the content node from it. Dragging sets the offset directly,
 * with resistance past the ends, while the wheel goes through SetOffset and so stays in range.
 * LateUpdate samples the velocity during a drag; afterwards it either springs an out-of-range
 * offset back or lets the content glide. Place is the one step that writes the content's position,
 * so it has to follow each change of offset.
 */
#include "engine/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/platform/Platform.h"
#include "engine/render/Camera2D.h"
#include "engine/render/SceneDrawer.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace eng {
namespace {
// Offset shown for a pull of `over` past the end: less and less as it grows.
float RubberBand(float over, float view) {
    if (view <= 0) return 0;
    // The result approaches view but never reaches it: a pull of 100 in a view of 1000 shows about
    // 52.
    return (1 - 1 / (std::fabs(over) * 0.55f / view + 1)) * view * (over < 0 ? -1.f : 1.f);
}
}  // namespace

Node* ScrollView::ContentNode() const { return Content.empty() ? nullptr : GetNode().Find(Content); }

float ScrollView::MaxOffset() const {
    const Node* c = ContentNode();
    if (!c) return 0;
    // Content 1500 high at scale 1 in a 600 viewport gives 900; shorter content gives 0.
    return std::max(0.f, c->Size().y * c->LocalScale().y - GetNode().Size().y);
}

void ScrollView::SetOffset(float y) {
    m_offset = std::clamp(y, 0.f, MaxOffset());
    m_velocity = 0;
    Place();
}

float ScrollView::NormalizedPosition() const {
    const float m = MaxOffset();
    // With nothing to scroll it reports the top, which also avoids dividing by zero.
    return m > 0 ? 1 - std::clamp(m_offset / m, 0.f, 1.f) : 1;
}

void ScrollView::SetNormalizedPosition(float v) { SetOffset((1 - std::clamp(v, 0.f, 1.f)) * MaxOffset()); }

void ScrollView::Place() {
    Node* c = ContentNode();
    if (!c) return;
    const Node& vp = GetNode();
    const float viewTop = (1 - vp.Pivot().y) * vp.Size().y;
    const float h = c->Size().y * c->LocalScale().y;
    Vec3 p = c->LocalPosition();
    // Lines up the top edges whatever the pivots, then adds the offset. A 600 viewport with pivot
    // 0.5 has its top at 300, so content with pivot 1 sits at 300 plus the offset.
    p.y = viewTop - (1 - c->Pivot().y) * h + m_offset;
    c->SetLocalPosition(p);
}

bool ScrollView::ClipRect(const DrawContext& ctx, Rect& out) const {
    if (!ClipContent) return false;
    out = ctx.NodeScreenRect(GetNode());
    return true;
}

float ScrollView::PointerLocalY(Vec2 screen) const {
    Platform* p = GetWorld().GetPlatform();
    Renderer* r = p ? p->GetRenderer() : nullptr;
    if (!r) return screen.y;
    const Camera2D& cam = SceneDrawer::PrepareCamera(GetWorld(), *r);
    // Measured in the viewport's own space, which does not move with the content, so positions
    // during a drag stay comparable.
    return GetNode().WorldMatrix().Inverse().Apply(cam.ScreenToWorld(screen)).y;
}

void ScrollView::OnBeginDrag(const PointerEvent& e) {
    m_dragging = true;
    m_velocity = 0;
    m_springVelocity = 0;
    m_dragStartOffset = m_offset;
    // Starting from the present offset keeps the first velocity sample from seeing a jump.
    m_prevOffset = m_offset;
    m_dragStartY = PointerLocalY(e.pos);
}

void ScrollView::OnDrag(const PointerEvent& e) {
    if (!m_dragging) return;
    // Computed from the drag's start instead of step by step, so the resistance is not applied to
    // its own result.
    float y = m_dragStartOffset + PointerLocalY(e.pos) - m_dragStartY;
    const float maxOff = MaxOffset(), view = GetNode().Size().y;
    if (y < 0)
        y = RubberBand(y, view);
    else if (y > maxOff)
        y = maxOff + RubberBand(y - maxOff, view);
    m_offset = y;
    Place();
}

void ScrollView::OnEndDrag(const PointerEvent&) { m_dragging = false; }

void ScrollView::OnScroll(const PointerEvent& e) {
    m_velocity = 0;
    // A positive wheel value moves toward the top, 80 units per line by default.
    SetOffset(m_offset - e.wheel * WheelStep);
}

void ScrollView::LateUpdate() {
    const float dt = GetWorld().GetTime().unscaledDeltaTime;
    // The drag velocity below divides by dt.
    if (dt <= 0) return;
    if (m_dragging) {
        // Velocity of the drag, smoothed, for the glide after release.
        const float v = (m_offset - m_prevOffset) / dt;
        m_velocity = m_velocity * 0.5f + v * 0.5f;
        m_prevOffset = m_offset;
        return;
    }
    const float maxOff = MaxOffset();
    const float target = std::clamp(m_offset, 0.f, maxOff);
    if (target != m_offset) {
        // Spring back (critically damped, settles in about Elasticity seconds).
        const float smooth = std::max(0.0001f, Elasticity);
        const float omega = 2 / smooth, x = omega * dt;
        // Approximates exp(-x). With Elasticity 0.1 and dt 0.016, x is 0.32 and k about 0.726, so
        // an overshoot of 100 at rest shrinks to about 95.9.
        const float k = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
        const float change = m_offset - target;
        const float temp = (m_springVelocity + omega * change) * dt;
        m_springVelocity = (m_springVelocity - omega * temp) * k;
        m_offset = target + (change + temp) * k;
        // Snapping within half a unit ends the spring, which otherwise would only creep closer.
        if (std::fabs(m_offset - target) < 0.5f) m_offset = target, m_springVelocity = 0;
        m_velocity = 0;
    } else if (Inertia && m_velocity != 0) {
        // The power of dt makes the loss per second independent of frame rate: at 0.135, half a
        // second leaves about 37% of the velocity.
        m_velocity *= std::pow(std::clamp(DecelerationRate, 0.f, 1.f), dt);
        if (std::fabs(m_velocity) < 1) m_velocity = 0;
        m_offset += m_velocity * dt;
        // Gliding past an end stops there and springs back from the overshoot.
        if (m_offset < 0 || m_offset > maxOff) m_velocity = 0;
    } else {
        m_velocity = 0;
    }
    // Runs at rest too, so the content follows a changed size of itself or the viewport.
    Place();
}

}  // namespace eng
