/*
 * Turns presses and drags into a value and places the knob and the fill from it. A pointer
 * position goes from the screen to the track's local x, then to a value, and SetValue limits it,
 * stores it and refreshes the look before it notifies. Refresh works from Value alone, so running
 * it again each LateUpdate also shows a value that was set directly.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/platform/Platform.h"
#include "engine/render/Camera2D.h"
#include "engine/render/SceneDrawer.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/ui/Picture.h"

namespace eng {

float Slider::Legal(float v) const {
    const float lo = std::min(MinValue, MaxValue), hi = std::max(MinValue, MaxValue);
    // NaN would pass through the clamp below; infinity of either sign also ends at the lower
    // bound.
    if (!std::isfinite(v)) v = lo;
    v = std::clamp(v, lo, hi);
    // Rounding can leave the range, so the result is held to the whole numbers inside it: with a
    // range of 0.5 to 2.6, 2.6 rounds to 3 and comes back to 2.
    if (WholeNumbers) v = std::clamp(std::round(v), std::ceil(lo), std::floor(hi));
    return v;
}

float Slider::NormalizedValue() const {
    const float range = MaxValue - MinValue;
    // Also works for a reversed range: from 10 to 0, the value 4 gives -6 / -10 = 0.6.
    return range == 0 ? 0.f : std::clamp((Legal(Value) - MinValue) / range, 0.f, 1.f);
}

void Slider::SetValue(float v, bool notify) {
    v = Legal(v);
    if (v == Value) return;
    Value = v;
    Refresh();
    if (!notify) return;
    // The bound operation may remove this slider, so the handle is asked before the member
    // m_changed is touched.
    Handle<Component> self(this);
    InvokeBound(GetNode(), Target, Operation, FieldText::FormatFloat(v), "Slider " + GetNode().Name() + " value");
    if (self.Get()) m_changed.Call(v);
}

float Slider::PointerLocalX(Vec2 screen) const {
    Platform* p = GetWorld().GetPlatform();
    Renderer* r = p ? p->GetRenderer() : nullptr;
    if (!r) return screen.x;
    const Camera2D& cam = SceneDrawer::PrepareCamera(GetWorld(), *r);
    return GetNode().WorldMatrix().Inverse().Apply(cam.ScreenToWorld(screen)).x;
}

float Slider::ValueAtLocalX(float x) const {
    const Node& n = GetNode();
    const float w = n.Size().x;
    if (w <= 0) return MinValue;
    // Local x counts from the pivot: width 200, pivot 0.5 and x 50 give (50 + 100) / 200 = 0.75.
    const float t = std::clamp((x + n.Pivot().x * w) / w, 0.f, 1.f);
    return MinValue + t * (MaxValue - MinValue);
}

float Slider::KnobLocalX() const {
    const Node& n = GetNode();
    return (NormalizedValue() - n.Pivot().x) * n.Size().x;
}

void Slider::OnPointerDown(const PointerEvent& e) {
    if (!Interactable) return;
    const float x = PointerLocalX(e.pos);
    m_grab = 0;
    if (const Node* k = Knob.empty() ? nullptr : GetNode().Find(Knob); k && k->ActiveInHierarchy()) {
        const float half = k->Size().x * std::fabs(k->LocalScale().x) / 2;
        if (std::fabs(x - k->LocalPosition().x) <= half) {
            m_grab = k->LocalPosition().x - x;  // a press on the knob keeps the value
            return;
        }
    }
    SetValue(ValueAtLocalX(x));
}

void Slider::OnBeginDrag(const PointerEvent&) { m_dragging = Interactable; }

void Slider::OnDrag(const PointerEvent& e) {
    if (!m_dragging || !Interactable) return;
    SetValue(ValueAtLocalX(PointerLocalX(e.pos) + m_grab));
}

void Slider::OnEndDrag(const PointerEvent&) { m_dragging = false; }

void Slider::Refresh() {
    Node& n = GetNode();
    if (!Knob.empty())
        if (Node* k = n.Find(Knob)) {
            Vec3 p = k->LocalPosition();
            p.x = KnobLocalX();
            k->SetLocalPosition(p);
        }
    if (!Fill.empty())
        if (Node* f = n.Find(Fill))
            if (Picture* pic = f->Get<Picture>()) pic->FillAmount = NormalizedValue();
}

}  // namespace eng
