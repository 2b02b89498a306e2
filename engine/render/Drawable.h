#pragma once
#include "engine/core/Math.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"

namespace eng {

class Camera2D;

struct DrawContext {
    Renderer& renderer;
    const Camera2D& camera;
    float opacity = 1;  // accumulated opacity of the node being drawn
    ScreenQuad NodeQuad(const Node& n) const;  // the node's rectangle on screen
};

// A component that draws its object. Called in tree order (sibling order = drawing order).
class Drawable : public Component {
public:
    virtual void Draw(DrawContext& ctx) = 0;
    // Whether a screen point touches what this draws (hit-testing). Default: the node's rectangle.
    virtual bool HitTest(const DrawContext& ctx, Vec2 screen) const;
    bool RaycastTarget = true;
};

}  // namespace eng
