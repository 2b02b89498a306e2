/*
 * Lays out text only when something it depends on has changed, and draws it as textured quads
 * built from the renderer's glyph images. Layout and Draw both go through LayoutWith, which raises
 * m_version with each new layout; Draw compares that number to know when its glyph images are
 * stale. Positions are local to the node with y upwards, counted from the top left corner of the
 * box.
 */
#include "engine/ui/Label.h"

#include <algorithm>
#include <cmath>

#include "engine/platform/Platform.h"
#include "engine/render/FontMetrics.h"
#include "engine/scene/World.h"

namespace eng {

FontMetrics& Label::Metrics(Renderer* r) const {
    if (m_metrics) return *m_metrics;
    if (!r)
        if (Platform* p = GetWorld().GetPlatform()) r = p->GetRenderer();
    if (r) return r->Fonts();
    // One shared object keeps the same address between calls, which LayoutWith needs to recognise
    // unchanged metrics.
    static ApproxFontMetrics approx;
    return approx;
}

const TextLayoutResult& Label::Layout() { return LayoutWith(Metrics(nullptr)); }

const TextLayoutResult& Label::LayoutWith(FontMetrics& m) {
    const Vec2 box = GetNode().Size();
    // The inputs are fields that can be written directly, so each is compared with the copy from
    // the last layout. A new input must be added both here and to the copies below, or changing it
    // would show no effect.
    const bool same = !m_dirty && m_lMetrics == &m && m_lText == Text && m_lSize == FontSize && m_lColor == TextColor &&
                      m_lBox == box && m_lAlign == Alignment && m_lBest == BestFit && m_lMin == MinSize &&
                      m_lMax == MaxSize && m_lSpacing == LineSpacing && m_lWrap == Wrap && m_lRich == RichText;
    if (same) return m_layout;
    m_dirty = false;
    m_lMetrics = &m;
    m_lText = Text;
    m_lSize = FontSize;
    m_lColor = TextColor;
    m_lBox = box;
    m_lAlign = Alignment;
    m_lBest = BestFit;
    m_lMin = MinSize;
    m_lMax = MaxSize;
    m_lSpacing = LineSpacing;
    m_lWrap = Wrap;
    m_lRich = RichText;
    ParseRichText(Text, RichText, TextColor, m_chars, m_colors, &m_sizes);
    TextSettings s;
    s.size = FontSize;
    s.lineSpacing = LineSpacing;
    s.wrap = Wrap;
    s.box = box;
    s.align = Alignment;
    if (BestFit)
        LayoutBestFit(m, m_chars, m_colors, s, MinSize, MaxSize, m_layout, &m_sizes);
    else
        LayoutText(m, m_chars, m_colors, s, m_layout, &m_sizes);
    // Tells Draw that m_glyphs no longer matches m_layout. The copies and the layout are complete
    // by now, so a listener that calls Layout() gets the stored result instead of starting over.
    ++m_version;
    // A listener may destroy the label: nothing of it is touched after the call.
    Handle<Component> self(this);
    m_listeners.Call(*this);
    if (!self.Get()) {
        // Static, so the returned reference stays valid although the label is gone.
        static const TextLayoutResult empty;
        return empty;
    }
    return m_layout;
}

int Label::AddLayoutListener(std::function<void(Label&)> f) { return m_listeners.Add(std::move(f)); }

void Label::RemoveLayoutListener(int id) { m_listeners.Remove(id); }

Vec2 Label::BoxTopLeft() const {
    const Vec2 size = GetNode().Size(), piv = GetNode().Pivot();
    // A 200 by 50 box with its pivot at 0.5, 0.5 has its top left at -100, 25.
    return {-piv.x * size.x, (1 - piv.y) * size.y};
}

Vec2 Label::CaretPosition(int index) {
    const TextLayoutResult& l = Layout();
    const Vec2 tl = BoxTopLeft();
    const LaidGlyph* g = nullptr;
    for (const LaidGlyph& x : l.glyphs)
        if (x.index <= index) g = &x;
    if (g) return {tl.x + g->x + g->advance, tl.y + g->y};
    // Empty text: where the first character would go.
    FontMetrics& m = Metrics(nullptr);
    // Alignment counts row by row in threes: value 5 gives h = 2 (right) and v = 1 (middle).
    const int h = int(Alignment) % 3, v = int(Alignment) / 3;
    const Vec2 box = GetNode().Size();
    const float height = m.Ascent(l.size) + m.Descent(l.size);
    const float top = v == 0 ? 0 : v == 1 ? (box.y - height) / 2 : box.y - height;
    const float x = h == 0 ? 0 : h == 1 ? box.x / 2 : box.x;
    return {tl.x + x, tl.y - top - m.Ascent(l.size)};
}

void Label::Draw(DrawContext& ctx) {
    const TextLayoutResult& l = LayoutWith(Metrics(&ctx.renderer));
    // The empty test must come first: it also catches a label destroyed by a listener, whose
    // members can no longer be read.
    if (l.glyphs.empty() || MaxVisibleCharacters == 0) return;
    const float ppu = ctx.PixelsPerUnit(GetNode());
    const float wanted = l.size * ppu;
    if (wanted < 1) return;
    // Large sizes are rendered at a step and scaled, so zooming text does not rasterise each size.
    auto step = [](float want) {
        int p = int(std::lround(want));
        // Up to 64 each whole size is used, then multiples of 4 rounded up: 70 becomes 72. The cap
        // of 256 applies last.
        if (p > 64) p = (p + 3) / 4 * 4;
        return std::min(p, 256);
    };
    const int px = step(wanted);
    // A sized run's pixels follow the label's, so the glyphs change only when the label's do.
    auto pixelsOf = [&](float size) { return size == l.size ? px : step(float(px) * size / l.size); };
    Renderer& r = ctx.renderer;
    // Moving or recolouring at the same pixel size fetches images again only if the layout changed
    // too. Entries of m_glyphs run parallel to l.glyphs.
    if (m_glyphVersion != m_version || m_glyphPixels != px || m_glyphRenderer != &r) {
        m_glyphs.assign(l.glyphs.size(), GlyphImage{});
        for (size_t i = 0; i < l.glyphs.size(); ++i) {
            const char32_t c = l.glyphs[i].c;
            // Blanks have nothing to draw; 0x3000 is the full-width space.
            if (c == ' ' || c == '\t' || c == 0x3000) continue;
            const int gp = pixelsOf(l.glyphs[i].size);
            if (gp < 1 || !r.Glyph(c, gp, m_glyphs[i])) m_glyphs[i].texture = -1;
        }
        m_glyphVersion = m_version;
        m_glyphPixels = px;
        m_glyphRenderer = &r;
    }
    const Vec2 tl = BoxTopLeft();
    m_verts.clear();
    m_idx.clear();
    int batchTexture = -1;
    // One DrawGeometry call takes one texture, so the batch is sent whenever the texture changes
    // and once more at the end.
    auto flush = [&] {
        if (!m_idx.empty())
            r.DrawGeometry(batchTexture, m_verts.data(), int(m_verts.size()), m_idx.data(), int(m_idx.size()));
        m_verts.clear();
        m_idx.clear();
    };
    for (size_t i = 0; i < l.glyphs.size(); ++i) {
        const LaidGlyph& g = l.glyphs[i];
        // A limit of 3 shows indices 0 to 2, and a negative limit shows all. Stopping here relies
        // on glyphs being in index order.
        if (MaxVisibleCharacters >= 0 && g.index >= MaxVisibleCharacters) break;
        const GlyphImage& gi = m_glyphs[i];
        if (gi.texture < 0) continue;
        if (gi.texture != batchTexture) {
            flush();
            batchTexture = gi.texture;
        }
        Color c = g.color;
        c.a *= ctx.opacity;
        if (c.a <= 0) continue;
        // Undoes the rounding of the pixel size: a glyph of size 35 rendered at 72 pixels is
        // scaled by 35/72, so it keeps its laid-out size.
        const float unitsPerPixel = g.size / float(pixelsOf(g.size));
        const float x0 = tl.x + g.x + gi.offset.x * unitsPerPixel;
        const float y0 = tl.y + g.y + gi.offset.y * unitsPerPixel;
        const float x1 = x0 + gi.size.x * unitsPerPixel, y1 = y0 - gi.size.y * unitsPerPixel;
        const Vec2 ts = r.TextureSize(gi.texture);
        if (ts.x <= 0 || ts.y <= 0) continue;
        const float u0 = gi.src.x / ts.x, v0 = gi.src.y / ts.y;
        const float u1 = (gi.src.x + gi.src.w) / ts.x, v1 = (gi.src.y + gi.src.h) / ts.y;
        const int base = int(m_verts.size());
        m_verts.push_back({ctx.ToScreen(GetNode(), {x0, y0}), c, {u0, v0}});
        m_verts.push_back({ctx.ToScreen(GetNode(), {x1, y0}), c, {u1, v0}});
        m_verts.push_back({ctx.ToScreen(GetNode(), {x1, y1}), c, {u1, v1}});
        m_verts.push_back({ctx.ToScreen(GetNode(), {x0, y1}), c, {u0, v1}});
        // Two triangles share the diagonal; the second quad of a batch has base 4 and uses 4, 5, 6
        // and 4, 6, 7.
        m_idx.insert(m_idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    flush();
}

}  // namespace eng
