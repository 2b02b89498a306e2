#pragma once
#include "engine/render/Drawable.h"
#include "engine/scene/Reflection.h"

namespace eng {

// Places and sizes its object against the parent's rectangle, so that UI follows the screen's
// shape (a screen-space canvas's rectangle is the screen). The anchors are fractions of the
// parent's rectangle (0,0 lower left .. 1,1 upper right): the object's size is the anchors' span
// plus SizeDelta, and its pivot sits at the point of that span given by the pivot, moved by
// Position. Applied by the drawer before the object is drawn or hit-tested.
// Usage: top bar: AnchorMin (0,1), AnchorMax (1,1), Pivot (0.5,1), SizeDelta (0,200).
class RectAnchor : public DisplayComponent {
public:
    Vec2 AnchorMin{0.5f, 0.5f};
    Vec2 AnchorMax{0.5f, 0.5f};
    Vec2 Position{0, 0};
    Vec2 SizeDelta{100, 100};

    RectAnchor() : DisplayComponent(kLayout) {}
    std::string_view TypeName() const override { return "RectAnchor"; }
    static void Fields(FieldTable<RectAnchor>& f) {
        f("AnchorMin", &RectAnchor::AnchorMin)("AnchorMax", &RectAnchor::AnchorMax);
        f("Position", &RectAnchor::Position)("SizeDelta", &RectAnchor::SizeDelta);
    }
    void Apply() override;
};

}  // namespace eng
