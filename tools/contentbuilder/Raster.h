#pragma once
#include <functional>
#include <vector>

#include "tools/contentbuilder/Color.h"
#include "tools/contentbuilder/Image.h"

namespace cb {

struct Vec2 {
    float x = 0, y = 0;
};

struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct GradientStop {
    Color color;
    float at = 0;
};

// What fills a shape: one colour, or a gradient laid over a box (the shape's bounds unless given).
struct Paint {
    enum class Kind { Solid, Vertical, Horizontal, Radial };
    Kind kind = Kind::Solid;
    Color color{1, 1, 1, 1};
    std::vector<GradientStop> stops;
    bool hasBox = false;
    Box box;

    Px At(float x, float y, const Box& shapeBox) const;
};

// Signed distance in pixels from a point to a shape's edge: negative inside.
using Sdf = std::function<float(float x, float y)>;

// Fills the shape (and/or an inner stroke band of strokeWidth) inside bounds, anti-aliased over one pixel.
void FillShape(Image& dst, const Box& bounds, const Sdf& sdf, const Paint* fill, const Color* stroke,
               float strokeWidth, float opacity);

float SdfCircle(float x, float y, float cx, float cy, float r);
float SdfEllipse(float x, float y, float cx, float cy, float rx, float ry);
float SdfRoundRect(float x, float y, float cx, float cy, float hw, float hh, float radius);
float SdfSegment(float x, float y, Vec2 a, Vec2 b);
float SdfPolygon(float x, float y, const std::vector<Vec2>& pts);  // even-odd inside test
float SdfPolyline(float x, float y, const std::vector<Vec2>& pts, float halfWidth);
// Pie slice between angles a0..a1 (degrees clockwise from 12 o'clock), optionally with a hole of radius rInner.
float SdfSector(float x, float y, float cx, float cy, float r, float rInner, float a0, float a1);

}  // namespace cb
