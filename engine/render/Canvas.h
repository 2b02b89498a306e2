#pragma once
#include "engine/render/Drawable.h"
#include "engine/scene/Reflection.h"

namespace eng {

class Camera2D;

// Starts a drawing layer: the object and everything below it (down to nested canvases, which
// are layers of their own) are drawn together. Layers draw in ascending SortingOrder; equal
// orders keep tree order. Objects under no canvas form the default layer, order 0, drawn before
// the canvases of order 0.
// ScreenSpace: the canvas follows the camera and is scaled so that one canvas unit is
// CanvasScaler::ScaleFactor screen pixels; its Size becomes the screen in canvas units.
// World: placed by its own transform like any object. A canvas inside another canvas only
// starts its own layer; its RenderMode is not used.
// Usage: root->Add<Canvas>().SortingOrder = 2; root->Add<CanvasScaler>();
class Canvas : public DisplayComponent {
public:
    enum class Mode { ScreenSpace, World };
    int SortingOrder = 0;
    Mode RenderMode = Mode::ScreenSpace;

    Canvas() : DisplayComponent(kCanvas) {}
    std::string_view TypeName() const override { return "Canvas"; }
    static void Fields(FieldTable<Canvas>& f) {
        f("SortingOrder", &Canvas::SortingOrder);
        f.Enum("RenderMode", &Canvas::RenderMode, {"ScreenSpace", "World"});
    }
    // Places a screen-space canvas in front of the camera (called by the drawer every frame).
    void Fit(const Camera2D& camera);
};

// Scale of a screen-space canvas from the reference resolution: the ratio of the screen to the
// reference width (Match 0) or height (Match 1), blended logarithmically in between.
class CanvasScaler : public Component {
public:
    Vec2 ReferenceResolution{1080, 2340};
    float MatchWidthOrHeight = 0;

    std::string_view TypeName() const override { return "CanvasScaler"; }
    static void Fields(FieldTable<CanvasScaler>& f) {
        f("ReferenceResolution", &CanvasScaler::ReferenceResolution)("MatchWidthOrHeight",
                                                                     &CanvasScaler::MatchWidthOrHeight);
    }
    float ScaleFactor(Vec2 screen) const;
};

}  // namespace eng
