/*
 * Converts anchor fractions into a size and a position relative to the parent's pivot.
 */
#include "engine/ui/RectAnchor.h"

namespace eng {

void RectAnchor::Apply() {
    Node& n = GetNode();
    const Node* parent = n.Parent();
    if (!parent) return;
    const Vec2 ps = parent->Size(), pp = parent->Pivot();
    // With parent width 1000, pivot 0.5 and anchors 0 and 1, lo is -500 and hi 500; a SizeDelta of
    // -20 then gives width 980.
    const Vec2 lo{(AnchorMin.x - pp.x) * ps.x, (AnchorMin.y - pp.y) * ps.y};
    const Vec2 hi{(AnchorMax.x - pp.x) * ps.x, (AnchorMax.y - pp.y) * ps.y};
    const Vec2 size{hi.x - lo.x + SizeDelta.x, hi.y - lo.y + SizeDelta.y};
    const Vec2 piv = n.Pivot();
    const Vec2 at{Lerp(lo.x, hi.x, piv.x) + Position.x, Lerp(lo.y, hi.y, piv.y) + Position.y};
    n.SetSize(size);
    const Vec3 p = n.LocalPosition();
    n.SetLocalPosition({at.x, at.y, p.z});
}

}  // namespace eng
