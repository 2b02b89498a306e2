#pragma once
#include <cstdint>

#include "engine/core/Math.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"

namespace eng {

class Camera2D;

struct DrawContext {
    Renderer& renderer;
    const Camera2D& camera;
    float opacity = 1;              // accumulated opacity of the node being drawn
    const Node* current = nullptr;  // node whose world matrix the drawer already holds
    Affine currentWorld{};

    const Affine& WorldOf(const Node& n, Affine& scratch) const;
    ScreenQuad NodeQuad(const Node& n) const;        // the node's rectangle on screen
    Vec2 ToScreen(const Node& n, Vec2 local) const;  // a point in the node's local units
    Vec2 WorldToScreen(Vec3 world) const;
    float PixelsPerUnit(const Node& n) const;  // screen pixels per local unit (y axis)
    // The node's rectangle as an axis-aligned screen box (bounding box when rotated).
    Rect NodeScreenRect(const Node& n) const;
};

// Base of the components the scene drawer looks at: pictures and labels (draw), masks and
// scroll views (clip their children), canvases (start a drawing layer), anchors (place their
// object). The drawer tells them apart by their display flags, without a cast; anchors and
// canvases are also listed by the world while shown, for the layout of frames that draw nothing.
class DisplayComponent : public Component {
public:
    enum : uint8_t { kDraws = kDisplayDraws, kClips = kDisplayClips, kCanvas = kDisplayCanvas, kLayout = kDisplayLayout };
    // kClips: the screen rectangle that the object's children are clipped to.
    virtual bool ClipRect(const DrawContext& ctx, Rect& out) const {
        (void)ctx;
        (void)out;
        return false;
    }
    // kLayout: places the object before it is drawn or hit-tested.
    virtual void Apply() {}

protected:
    explicit DisplayComponent(uint8_t flags) : Component(flags) {}
};

// A component that draws its object. Called in tree order (sibling order = drawing order) within
// its drawing layer (see Canvas).
class Drawable : public DisplayComponent {
public:
    Drawable() : DisplayComponent(kDraws) {}
    virtual void Draw(DrawContext& ctx) = 0;
    // Whether a screen point touches what this draws (hit-testing). Default: the node's rectangle.
    virtual bool HitTest(const DrawContext& ctx, Vec2 screen) const;
    bool RaycastTarget = true;
};

}  // namespace eng
