#pragma once
#include <string>
#include <vector>

#include "engine/render/Drawable.h"
#include "engine/scene/Reflection.h"
#include "engine/ui/FillGeometry.h"

namespace eng {

// How a picture respects a SpriteMask near it (see SpriteMask).
enum class MaskInteraction { None, VisibleInsideMask, VisibleOutsideMask };

// A picture filling its object's rectangle, or a plain coloured rectangle when Sprite is empty.
// Tint multiplies the picture (its alpha and the object's opacity make it transparent); a fill
// amount below 1 cuts it horizontally, vertically or as a clock sweep; saturation 0 shows it grey.
// Usage: auto& p = node->Add<Picture>(); p.Sprite = "coin"; p.FillAmount = 0.5f;
class Picture : public Drawable {
public:
    std::string Sprite;  // picture name resolved by the renderer's texture provider
    Color Tint = Color::White();
    MaskInteraction Mask = MaskInteraction::None;
    FillMethod Fill = FillMethod::Horizontal;
    float FillAmount = 1;  // 0..1
    int FillOrigin = 0;    // see FillMethod
    bool FillClockwise = true;
    float Saturation = 1;     // 0 grey .. 1 full colour
    bool NativeSize = false;  // take the picture's size when shown

    std::string_view TypeName() const override { return "Picture"; }
    static void Fields(FieldTable<Picture>& f) {
        f("Sprite", &Picture::Sprite)("Color", &Picture::Tint);
        f.Enum("MaskInteraction", &Picture::Mask, {"None", "VisibleInsideMask", "VisibleOutsideMask"});
        f.Enum("FillMethod", &Picture::Fill, {"Horizontal", "Vertical", "Radial360"});
        f("FillAmount", &Picture::FillAmount)("FillOrigin", &Picture::FillOrigin)("FillClockwise",
                                                                                  &Picture::FillClockwise);
        f("Saturation", &Picture::Saturation)("NativeSize", &Picture::NativeSize);
        f("RaycastTarget", static_cast<bool Picture::*>(&Drawable::RaycastTarget));
        f.Op("SetNativeSize", &Picture::SetNativeSize);
    }
    void Draw(DrawContext& ctx) override;
    bool HitTest(const DrawContext& ctx, Vec2 screen) const override;
    // A second tint multiplied in by controls (a button's pressed look), kept apart from Tint.
    void SetStateTint(Color c) { m_stateTint = c; }
    Color StateTint() const { return m_stateTint; }
    // Sets the object's size to the picture's pixel size (1 unit per pixel); false without one.
    bool SetNativeSize();
    bool SetNativeSize(Renderer& r);

protected:
    void OnEnable() override;

private:
    int TextureOn(Renderer& r);
    void DrawBody(DrawContext& ctx, const ScreenQuad& q, int tex, Color c);
    Color m_stateTint = Color::White();
    int m_tex = -1;
    const Renderer* m_texRenderer = nullptr;
    std::string m_texName;
    std::vector<Vec2> m_fill;
    std::vector<Vertex> m_verts;
    std::vector<int> m_idx;
};

// Clips the drawing and hit-testing of everything below its object to the object's rectangle
// (its screen bounding box when rotated). Scroll views clip the same way.
class RectMask : public DisplayComponent {
public:
    RectMask() : DisplayComponent(kClips) {}
    std::string_view TypeName() const override { return "RectMask"; }
    static void Fields(FieldTable<RectMask>&) {}
    bool ClipRect(const DrawContext& ctx, Rect& out) const override;
};

// A rectangular mask for pictures whose MaskInteraction is not None: VisibleInsideMask shows
// them only inside the mask's rectangle, VisibleOutsideMask only outside it. A picture uses the
// nearest mask: on its own object or a direct child of it, else on an ancestor or a direct child
// of that ancestor. The rectangle is the object's screen bounding box (rotation is not followed).
class SpriteMask : public Component {
public:
    std::string_view TypeName() const override { return "SpriteMask"; }
    static void Fields(FieldTable<SpriteMask>&) {}
    static const SpriteMask* NearestTo(const Node& n);
};

// An invisible rectangle that takes part in hit-testing (touch areas, board cells).
class HitArea : public Drawable {
public:
    std::string_view TypeName() const override { return "HitArea"; }
    static void Fields(FieldTable<HitArea>& f) {
        f("RaycastTarget", static_cast<bool HitArea::*>(&Drawable::RaycastTarget));
    }
    void Draw(DrawContext&) override {}
};

}  // namespace eng
