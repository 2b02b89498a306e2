#pragma once
#include <string>

#include "engine/render/Drawable.h"
#include "engine/scene/Reflection.h"

namespace eng {

// How a picture respects a picture mask above it.
enum class MaskInteraction { None, VisibleInsideMask, VisibleOutsideMask };

// A picture filling its object's rectangle, or a plain coloured rectangle when Sprite is empty.
class Picture : public Drawable {
public:
    std::string Sprite;  // picture name resolved by the renderer's texture provider
    Color Tint = Color::White();
    MaskInteraction Mask = MaskInteraction::None;
    std::string_view TypeName() const override { return "Picture"; }
    static void Fields(FieldTable<Picture>& f) { 
        f("Sprite", &Picture::Sprite)("Color", &Picture::Tint);
        f.Enum("MaskInteraction", &Picture::Mask, {"None", "VisibleInsideMask", "VisibleOutsideMask"});
    }
    void Draw(DrawContext& ctx) override;
};

}  // namespace eng
