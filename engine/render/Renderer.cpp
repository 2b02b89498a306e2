/*
 * Holds the parts of drawing that do not depend on a backend: quad geometry, partial saturation
 * and the clip stack. The saturation overloads build on the backend's own DrawTexture,
 * DrawGeometry and GreyTexture. PushClip and PopClip keep the stack and pass its top to ApplyClip,
 * so pushes and pops must pair up.
 */
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/render/FontMetrics.h"

namespace eng {

// Turns counter-clockwise about the centre: for size 100 x 40 at 90 degrees, unit (1, 0.5) lands
// 50 pixels above the centre.
Vec2 ScreenQuad::At(Vec2 unit) const {
    const float a = rotation * kPi / 180.f, cs = std::cos(a), sn = std::sin(a);
    const float x = (unit.x - 0.5f) * size.x, y = (unit.y - 0.5f) * size.y;
    return {centre.x + x * cs - y * sn, centre.y + x * sn + y * cs};
}

Vec2 ScreenQuad::Corner(int i) const {
    static constexpr Vec2 k[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    return At(k[i & 3]);
}

Rect Intersect(Rect a, Rect b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    // Rectangles that do not meet give zero width or height, never a negative one.
    return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

Renderer::Renderer() {
    // 1,024 particle quads.
    m_batchVerts.reserve(4096);
    m_batchIdx.reserve(6144);
}

FontMetrics& Renderer::Fonts() {
    static ApproxFontMetrics approx;
    return approx;
}

void Renderer::DrawTexture(int texture, const ScreenQuad& q, Color tint, Rect src, float saturation) {
    saturation = std::clamp(saturation, 0.f, 1.f);
    if (saturation >= 1) {
        DrawTexture(texture, q, tint, src);
        return;
    }
    const int grey = GreyTexture(texture);
    // Without a grey copy the picture is drawn in full colour rather than not at all.
    if (grey < 0) {
        DrawTexture(texture, q, tint, src);
        return;
    }
    DrawTexture(grey, q, tint, src);
    if (saturation > 0) {
        Color c = tint;
        // At saturation 0.25 an opaque tint lays the colour at a quarter alpha over the grey.
        c.a *= saturation;
        DrawTexture(texture, q, c, src);
    }
}

void Renderer::DrawGeometry(int texture, const Vertex* v, int vertexCount, const int* idx, int indexCount,
                            float saturation) {
    saturation = std::clamp(saturation, 0.f, 1.f);
    // Untextured geometry has no grey copy and keeps its vertex colours whatever the saturation.
    const int grey = saturation < 1 && texture >= 0 ? GreyTexture(texture) : -1;
    if (grey < 0) {
        DrawGeometry(texture, v, vertexCount, idx, indexCount);
        return;
    }
    DrawGeometry(grey, v, vertexCount, idx, indexCount);
    if (saturation <= 0) return;
    // The caller's vertices are const, so the alpha is scaled in a copy, whose buffer is reused
    // between calls.
    m_scratch.assign(v, v + vertexCount);
    for (Vertex& x : m_scratch) x.color.a *= saturation;
    DrawGeometry(texture, m_scratch.data(), vertexCount, idx, indexCount);
}

void Renderer::PushClip(Rect screen) {
    // Each entry is already cut to those below it, so popping needs no recalculation.
    m_clips.push_back(m_clips.empty() ? screen : Intersect(m_clips.back(), screen));
    ApplyClip(&m_clips.back());
}

void Renderer::PopClip() {
    if (m_clips.empty()) return;
    m_clips.pop_back();
    ApplyClip(m_clips.empty() ? nullptr : &m_clips.back());
}

}  // namespace eng
