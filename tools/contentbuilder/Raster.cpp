/*
 * Draws antialiased shapes into an image from signed distances: negative inside a shape, zero on
 * its edge, positive outside, in pixels. FillShape walks the pixels around a shape's bounds, asks
 * the given distance function about each pixel centre and turns the answer into coverage.
 * Paint::At then supplies the premultiplied colour to blend there. The Sdf functions hold no state
 * and take the sample point first, so a caller can wrap one, or a mix of several, as the function
 * to fill.
 */
#include "tools/contentbuilder/Raster.h"

#include <algorithm>
#include <cmath>

namespace cb {

static constexpr float kPi = 3.14159265358979f;

// Stops must be in ascending order of position, because the first one at or beyond t ends the
// search. Without a box of its own the gradient spans the shape's bounds.
Px Paint::At(float x, float y, const Box& shapeBox) const {
    if (kind == Kind::Solid || stops.empty()) return Premul(color);
    const Box& b = hasBox ? box : shapeBox;
    float t = 0;
    float w = std::max(1e-3f, b.x1 - b.x0), h = std::max(1e-3f, b.y1 - b.y0);
    if (kind == Kind::Vertical) t = (y - b.y0) / h;
    else if (kind == Kind::Horizontal) t = (x - b.x0) / w;
    else {
        // The radius is half the longer side, so rings stay circular: in a 100 by 40 box the
        // middle of the top edge gets t = 20 / 50 = 0.4.
        float dx = x - (b.x0 + b.x1) * 0.5f, dy = y - (b.y0 + b.y1) * 0.5f;
        t = std::sqrt(dx * dx + dy * dy) / (std::max(w, h) * 0.5f);
    }
    t = std::clamp(t, 0.0f, 1.0f);
    if (t <= stops.front().at) return Premul(stops.front().color);
    for (std::size_t i = 1; i < stops.size(); ++i) {
        const GradientStop& s0 = stops[i - 1];
        const GradientStop& s1 = stops[i];
        if (t <= s1.at) {
            // Two stops at one position make a hard edge; k = 1 avoids dividing by zero.
            float k = s1.at > s0.at ? (t - s0.at) / (s1.at - s0.at) : 1;
            // Interpolate premultiplied so that fading to a transparent stop does not darken.
            Px a = Premul(s0.color), c = Premul(s1.color);
            return {a.r + (c.r - a.r) * k, a.g + (c.g - a.g) * k, a.b + (c.b - a.b) * k, a.a + (c.a - a.a) * k};
        }
    }
    return Premul(stops.back().color);
}

void FillShape(Image& dst, const Box& bounds, const Sdf& sdf, const Paint* fill, const Color* stroke,
               float strokeWidth, float opacity) {
    // One pixel of margin keeps the soft edge. Bounds must enclose the shape, since nothing
    // farther out is sampled.
    int x0 = std::max(0, static_cast<int>(std::floor(bounds.x0)) - 1);
    int y0 = std::max(0, static_cast<int>(std::floor(bounds.y0)) - 1);
    int x1 = std::min(dst.W() - 1, static_cast<int>(std::ceil(bounds.x1)) + 1);
    int y1 = std::min(dst.H() - 1, static_cast<int>(std::ceil(bounds.y1)) + 1);
    Px strokePx = stroke ? Premul(*stroke) : Px{};
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            float fx = x + 0.5f, fy = y + 0.5f;
            float d = sdf(fx, fy);
            // A centre on the edge gets half coverage; the ramp runs from d = 0.5 (none) to d =
            // -0.5 (full).
            float cov = std::clamp(0.5f - d, 0.0f, 1.0f);
            if (cov <= 0) continue;
            if (fill) dst.Blend(x, y, fill->At(fx, fy, bounds), cov * opacity);
            if (stroke && strokeWidth > 0) {
                // The stroke lies inside the edge: with width 2, d = -1 gives band 1 - 0 = 1, and
                // d = -3 gives 1 - 1 = 0.
                float inner = std::clamp(0.5f - (d + strokeWidth), 0.0f, 1.0f);
                float band = cov - inner;
                if (band > 0) dst.Blend(x, y, strokePx, band * opacity);
            }
        }
}

float SdfCircle(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }

// Approximates the distance by dividing by the gradient's length; both radii must be non-zero.
float SdfEllipse(float x, float y, float cx, float cy, float rx, float ry) {
    float px = (x - cx) / rx, py = (y - cy) / ry;
    float k0 = std::sqrt(px * px + py * py);
    float k1 = std::sqrt(px * px / (rx * rx) + py * py / (ry * ry));
    // At the centre the quotient would be 0 / 0.
    if (k1 < 1e-6f) return -std::min(rx, ry);
    return k0 * (k0 - 1) / k1;
}

float SdfRoundRect(float x, float y, float cx, float cy, float hw, float hh, float radius) {
    radius = std::min({radius, hw, hh});
    float qx = std::fabs(x - cx) - (hw - radius), qy = std::fabs(y - cy) - (hh - radius);
    float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

float SdfSegment(float x, float y, Vec2 a, Vec2 b) {
    float px = x - a.x, py = y - a.y, bx = b.x - a.x, by = b.y - a.y;
    float len2 = bx * bx + by * by;
    // Clamping gives round ends; a zero-length segment acts as the point a.
    float t = len2 > 0 ? std::clamp((px * bx + py * by) / len2, 0.0f, 1.0f) : 0;
    return std::hypot(px - bx * t, py - by * t);
}

float SdfPolygon(float x, float y, const std::vector<Vec2>& pts) {
    float d = 1e9f;
    bool inside = false;
    for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        const Vec2& a = pts[i];
        const Vec2& b = pts[j];
        d = std::min(d, SdfSegment(x, y, a, b));
        // Even-odd rule: each edge crossed to the right of the point flips inside. Horizontal
        // edges fail the first test, so the division is never by zero.
        if (((a.y > y) != (b.y > y)) && (x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)) inside = !inside;
    }
    return inside ? -d : d;
}

// Joins and ends come out round. Fewer than two points leave a huge distance, so nothing is drawn.
float SdfPolyline(float x, float y, const std::vector<Vec2>& pts, float halfWidth) {
    float d = 1e9f;
    for (std::size_t i = 1; i < pts.size(); ++i) d = std::min(d, SdfSegment(x, y, pts[i - 1], pts[i]));
    return d - halfWidth;
}

float SdfSector(float x, float y, float cx, float cy, float r, float rInner, float a0, float a1) {
    float px = x - cx, py = y - cy;
    float dist = std::hypot(px, py);
    float d = dist - r;
    if (rInner > 0) d = std::max(d, rInner - dist);
    // Edge directions: angle measured clockwise from straight up, so direction = (sin a, -cos a).
    float r0 = a0 * kPi / 180, r1 = a1 * kPi / 180;
    float width = a1 - a0;
    // Outward normals of the two straight edges.
    float n0x = -std::cos(r0), n0y = -std::sin(r0);  // left of edge 0 (towards smaller angles)
    float n1x = std::cos(r1), n1y = std::sin(r1);    // right of edge 1 (towards larger angles)
    float e0 = px * n0x + py * n0y, e1 = px * n1x + py * n1y;
    // Up to 180 degrees the point must be behind both edges; a wider sector needs only one.
    float wedge = width <= 180 ? std::max(e0, e1) : std::min(e0, e1);
    return std::max(d, wedge);
}

}  // namespace cb
