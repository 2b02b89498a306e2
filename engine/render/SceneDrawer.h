#pragma once
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Node.h"

namespace eng {

class World;
class Renderer;
class Camera2D;
class Drawable;

// Draws a world's tree through its first active camera, and hit-tests screen points.
// Order: drawing layers (the default layer and each Canvas) by sorting order, stable by tree
// order; within a layer, tree order. Masks and scroll views clip their children's drawing and
// hit-testing. Usage: SceneDrawer::Draw(world, renderer);
class SceneDrawer {
public:
    static Camera2D* FindCamera(World& w);
    static void Draw(World& w, Renderer& r);
    // What a draw does to the tree, without drawing: the camera takes the screen's size, and
    // anchors and screen-space canvases place their objects (frames that show nothing).
    static void Layout(World& w, Renderer& r);
    // Every object with a raycast-target drawable under the point, topmost (last drawn) first.
    // Inactive objects, RaycastTarget false and points outside their clip rectangle are skipped.
    static void HitTest(World& w, Renderer& r, Vec2 screen, std::vector<Node*>& out);
    // HitTest, and in the same walk whether the point belongs to something drawn over `owner`: the
    // topmost raycast target there is not part of owner and lies above every drawable of owner (an
    // open screen over a board). False when nothing is hit or owner's own drawables come first.
    static bool HitTestOver(World& w, Renderer& r, Vec2 screen, const Node& owner, std::vector<Node*>& out);

    // The drawables of one frame in drawing order (what Draw and HitTest walk).
    struct Item {
        Drawable* drawable;
        float opacity;
        Affine world;
        Rect clip;
        bool clipped;
    };
    static Camera2D& PrepareCamera(World& w, Renderer& r);
    static void Collect(World& w, Renderer& r, Camera2D& cam, std::vector<Item>& out);

private:
    template <class Seen, class Hit>
    static void WalkFromTop(World& w, Renderer& r, Vec2 screen, Seen&& seen, Hit&& hit);
};

}  // namespace eng
