#pragma once
#include <vector>

#include "engine/core/Math.h"

namespace eng {

class World;
class Renderer;
class Camera2D;
class Node;

// Draws a world's tree through its first active camera, and hit-tests screen points.
class SceneDrawer {
public:
    static Camera2D* FindCamera(World& w);
    static void Draw(World& w, Renderer& r);
    // Every object with a raycast-target drawable under the point, topmost (last drawn) first.
    static void HitTest(World& w, Renderer& r, Vec2 screen, std::vector<Node*>& out);
};

}  // namespace eng
