/*
 * Sets the node's size on each Apply from the camera's half-extents, the node's offset from the
 * camera and its world scale, or back to the designed size when these give no usable result.
 */
#include "engine/ui/FillView.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Camera2D.h"
#include "engine/render/SceneDrawer.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace eng {

void FillView::Apply() {
    Node& n = GetNode();
    // Taken before any SetSize below, since a size read after growing would become the new
    // minimum.
    if (DesignSize.x <= 0 || DesignSize.y <= 0) DesignSize = n.Size();
    const Camera2D* cam = SceneDrawer::FindCamera(GetWorld());
    const Vec3 scale = n.LossyScale();
    if (!cam || cam->HalfExtent <= 0 || std::fabs(scale.x) < 1e-4f || std::fabs(scale.y) < 1e-4f) {
        n.SetSize(DesignSize);
        return;
    }
    // The view's half-extents around the camera, and how far the object's centre is off it.
    const float halfH = cam->HalfExtent, halfW = halfH * cam->Aspect();
    const Vec3 c = cam->GetNode().WorldPosition(), at = n.WorldPosition();
    // The farther view edge sets the width: halfW 5, offset 1 and scale 2 need 2 * 6 / 2 = 6 local
    // units.
    const float needW = 2 * (halfW + std::fabs(at.x - c.x)) / std::fabs(scale.x);
    const float needH = 2 * (halfH + std::fabs(at.y - c.y)) / std::fabs(scale.y);
    n.SetSize({std::max(DesignSize.x, needW), std::max(DesignSize.y, needH)});
}

}  // namespace eng
