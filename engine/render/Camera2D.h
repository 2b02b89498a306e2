#pragma once
#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"

namespace eng {

// Orthographic 2D camera: the screen shows HalfExtent world units above and below the camera's
// position; the width follows the screen's aspect. Screen points are pixels with y upward.
class Camera2D : public Component {
public:
    Camera2D() : Component(kDisplayCamera) {}
    float HalfExtent = 1170;  // half of the reference height 2340
    Color Background{0.1f, 0.1f, 0.12f, 1};
    std::string_view TypeName() const override { return "Camera2D"; }
    static void Fields(FieldTable<Camera2D>& f) {
        f("HalfExtent", &Camera2D::HalfExtent)("Background", &Camera2D::Background);
    }

    void SetScreen(Vec2 size) { m_screen = size; }
    Vec2 Screen() const { return m_screen; }
    float Aspect() const { return m_screen.y > 0 ? m_screen.x / m_screen.y : 1; }
    float PixelsPerUnit() const { return HalfExtent > 0 ? m_screen.y / (2 * HalfExtent) : 1; }
    Vec2 WorldToScreen(Vec3 w) const;
    Vec3 ScreenToWorld(Vec2 s) const;

private:
    Vec2 m_screen{1080, 2340};
};

}  // namespace eng
