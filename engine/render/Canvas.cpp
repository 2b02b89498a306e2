/*
 * Scales and places a screen-space canvas to cover the camera's view, from the scaler's pixels per
 * canvas unit and the camera's pixels per world unit.
 */
#include "engine/render/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Camera2D.h"

namespace eng {

float CanvasScaler::ScaleFactor(Vec2 screen) const {
    if (ReferenceResolution.x <= 0 || ReferenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1;
    const float m = std::clamp(MatchWidthOrHeight, 0.f, 1.f);
    const float lw = std::log2(screen.x / ReferenceResolution.x), lh = std::log2(screen.y / ReferenceResolution.y);
    // Blending logarithms gives a weighted geometric mean: width ratio 2, height ratio 1 and match
    // 0.5 give about 1.41.
    return std::exp2(lw + (lh - lw) * m);
}

void Canvas::Fit(const Camera2D& camera) {
    if (RenderMode != Mode::ScreenSpace) return;
    Node& n = GetNode();
    const Vec2 screen = camera.Screen();
    const CanvasScaler* scaler = n.Get<CanvasScaler>();
    const float factor = scaler ? scaler->ScaleFactor(screen) : 1.f;
    const float ppu = camera.PixelsPerUnit();
    if (factor <= 0 || ppu <= 0) return;
    // A 540 by 1170 screen with factor 0.5 and HalfExtent 1170 has 0.5 pixels per world unit, so
    // this is 1 and the size becomes 1080 by 2340.
    const float worldScale = factor / ppu;
    const Vec3 cam = camera.GetNode().WorldPosition();
    const Vec3 parentScale = n.Parent() ? n.Parent()->LossyScale() : Vec3{1, 1, 1};
    // Cancels the parent's scale, read from y alone, unless that is zero.
    const float k = parentScale.y != 0 ? worldScale / parentScale.y : worldScale;
    n.SetLocalRotation(n.Parent() ? -n.Parent()->WorldRotation() : 0);
    n.SetLocalScale({k, k, 1});
    n.SetWorldPosition({cam.x, cam.y, n.WorldPosition().z});
    n.SetPivot({0.5f, 0.5f});
    n.SetSize({screen.x / factor, screen.y / factor});
}

}  // namespace eng
