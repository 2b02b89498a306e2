/*
 * Draws tinted pictures or plain quads, whole or partly filled, and applies rectangular masks to
 * both drawing and hit-testing. Draw resolves the texture, looks up the nearest usable mask and
 * calls DrawBody once, or once per clip band when only the area outside the mask shows. HitTest
 * finds its mask the same way, so touches agree with what is seen. The texture index is cached and
 * shared by drawing and native sizing.
 */
#include "engine/ui/Picture.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/scene/World.h"

namespace eng {
namespace {
Renderer* WorldRenderer(const Component& c) {
    Platform* p = c.GetWorld().GetPlatform();
    return p ? p->GetRenderer() : nullptr;
}

bool Usable(const Node& n, const Component& c) { return n.ActiveInHierarchy() && c.Enabled(); }
}  // namespace

int Picture::TextureOn(Renderer& r) {
    // -1 stands for "no texture". Any other result, a failed lookup included, is kept until Sprite
    // or the renderer changes.
    if (Sprite.empty()) return -1;
    if (m_texRenderer != &r || m_texName != Sprite) {
        m_tex = r.Texture(Sprite);
        m_texRenderer = &r;
        m_texName = Sprite;
    }
    return m_tex;
}

void Picture::OnEnable() {
    // Without a renderer the size is left alone silently here, while the public SetNativeSize()
    // logs an error.
    if (NativeSize)
        if (Renderer* r = WorldRenderer(*this)) SetNativeSize(*r);
}

bool Picture::SetNativeSize() {
    Renderer* r = WorldRenderer(*this);
    if (!r) {
        Log::Error("Picture SetNativeSize error: no renderer for " + GetNode().Name());
        return false;
    }
    return SetNativeSize(*r);
}

bool Picture::SetNativeSize(Renderer& r) {
    const int tex = TextureOn(r);
    const Vec2 s = r.TextureSize(tex);
    if (tex < 0 || s.x <= 0 || s.y <= 0) {
        Log::Error("Picture SetNativeSize error: no picture " + Sprite + " on " + GetNode().Name());
        return false;
    }
    GetNode().SetSize(s);
    return true;
}

void Picture::DrawBody(DrawContext& ctx, const ScreenQuad& q, int tex, Color c) {
    Renderer& r = ctx.renderer;
    if (FillAmount >= 1) {
        if (Sprite.empty())
            r.FillQuad(q, c);
        else
            r.DrawTexture(tex, q, c, {}, Saturation);
        return;
    }
    if (FillAmount <= 0) return;
    BuildFill(Fill, FillOrigin, FillClockwise, FillAmount, m_fill);
    m_verts.clear();
    m_idx.clear();
    // Every point gets its own vertex and index, in order. Texture v runs against the unit
    // square's y: a point at y 0 samples v 1.
    for (const Vec2& u : m_fill) {
        m_idx.push_back(int(m_verts.size()));
        m_verts.push_back({q.At(u), c, {u.x, 1 - u.y}});
    }
    r.DrawGeometry(Sprite.empty() ? -1 : tex, m_verts.data(), int(m_verts.size()), m_idx.data(), int(m_idx.size()),
                   Saturation);
}

void Picture::Draw(DrawContext& ctx) {
    Color c{Tint.r * m_stateTint.r, Tint.g * m_stateTint.g, Tint.b * m_stateTint.b,
            Tint.a * m_stateTint.a * ctx.opacity};
    // Tint, state tint and opacity multiply, so a zero alpha in one of them skips the texture
    // lookup and drawing.
    if (c.a <= 0) return;
    const int tex = TextureOn(ctx.renderer);
    // An empty Sprite also yields -1 but means a plain rectangle, so only a named picture that
    // failed to resolve is dropped.
    if (!Sprite.empty() && tex < 0) return;
    const ScreenQuad q = ctx.NodeQuad(GetNode());
    const SpriteMask* mask = Mask == MaskInteraction::None ? nullptr : SpriteMask::NearestTo(GetNode());
    if (!mask) {
        DrawBody(ctx, q, tex, c);
        return;
    }
    Renderer& r = ctx.renderer;
    const Rect m = ctx.NodeScreenRect(mask->GetNode());
    if (Mask == MaskInteraction::VisibleInsideMask) {
        r.PushClip(m);
        if (!r.ClipEmpty()) DrawBody(ctx, q, tex, c);
        // Popped even when nothing was drawn, to keep the clip stack balanced.
        r.PopClip();
        return;
    }
    // Outside: the screen around the mask in four bands.
    const Vec2 s = r.ScreenSize();
    // Far larger than the screen: 1920 by 1080 gives 17680. The bands must not overlap, or a
    // translucent picture would blend twice. For a mask at x 100, width 200, the side bands end at
    // 100 and start at 300, and the other two cover only 100 to 300.
    const float big = 4 * std::max(s.x, s.y) + 1e4f;
    const Rect bands[4] = {{-big, -big, m.x + big, 3 * big},
                           {m.x + m.w, -big, 3 * big, 3 * big},
                           {m.x, -big, m.w, m.y + big},
                           {m.x, m.y + m.h, m.w, 3 * big}};
    for (const Rect& b : bands) {
        r.PushClip(b);
        if (!r.ClipEmpty()) DrawBody(ctx, q, tex, c);
        r.PopClip();
    }
}

bool Picture::HitTest(const DrawContext& ctx, Vec2 screen) const {
    if (!Drawable::HitTest(ctx, screen)) return false;
    const SpriteMask* mask = Mask == MaskInteraction::None ? nullptr : SpriteMask::NearestTo(GetNode());
    if (!mask) return true;
    const bool inside = ctx.NodeScreenRect(mask->GetNode()).Contains(screen);
    return Mask == MaskInteraction::VisibleInsideMask ? inside : !inside;
}

bool RectMask::ClipRect(const DrawContext& ctx, Rect& out) const {
    out = ctx.NodeScreenRect(GetNode());
    return true;
}

const SpriteMask* SpriteMask::NearestTo(const Node& n) {
    auto on = [](const Node& x) -> const SpriteMask* {
        const SpriteMask* m = x.Get<SpriteMask>();
        return m && Usable(x, *m) ? m : nullptr;
    };
    // Each level tests the node, then its children in order, before going up. An inactive or
    // disabled mask is passed over and the search continues, so siblings of n are reached through
    // its parent.
    for (const Node* a = &n; a; a = a->Parent()) {
        if (const SpriteMask* m = on(*a)) return m;
        for (size_t i = 0; i < a->ChildCount(); ++i)
            if (const SpriteMask* m = on(*a->Child(i))) return m;
    }
    return nullptr;
}

}  // namespace eng
