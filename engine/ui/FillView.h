#pragma once
#include "engine/render/Drawable.h"
#include "engine/scene/Reflection.h"

namespace eng {

// Grows its object's rectangle (around its centre) so that it covers everything the camera
// shows, never below its designed size: a page's background or a popup's dim background fills a
// window of any shape instead of leaving bars at the sides. Pictures stretch with the rectangle.
// Applied by the drawer before the object is drawn or hit-tested.
// Usage: <node name="Dim" size="1080,2340"><Picture .../><FillView/></node>
class FillView : public DisplayComponent {
public:
    Vec2 DesignSize{0, 0};  // the size never gone below; 0,0: the object's size when first applied

    FillView() : DisplayComponent(kLayout) {}
    std::string_view TypeName() const override { return "FillView"; }
    static void Fields(FieldTable<FillView>& f) { f("DesignSize", &FillView::DesignSize); }
    void Apply() override;
};

}  // namespace eng
