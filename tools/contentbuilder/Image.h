#pragma once
#include <cstdint>
#include <vector>

#include "tools/contentbuilder/Color.h"

namespace cb {

// Premultiplied RGBA pixel, channels 0..1.
struct Px {
    float r = 0, g = 0, b = 0, a = 0;
};

inline Px Premul(Color c, float alpha = 1) {
    float a = c.a * alpha;
    return {c.r * a, c.g * a, c.b * a, a};
}

// Filters applied to a picture before it is drawn: grey (0 = colour, 1 = fully grey), then tint (multiply),
// then brightness (multiply of the colour channels).
struct Look {
    float grey = 0;
    Color tint{1, 1, 1, 1};
    float brightness = 1;
    bool IsPlain() const { return grey == 0 && tint.r == 1 && tint.g == 1 && tint.b == 1 && tint.a == 1 && brightness == 1; }
};

// A premultiplied float RGBA picture; all drawing composites "source over".
// Usage: Image img(160, 160); img.Blend(x, y, Premul(c), coverage); auto png = img.EncodePng();
class Image {
public:
    Image() = default;
    Image(int w, int h) : m_w(w), m_h(h), m_px(static_cast<std::size_t>(w) * h) {}

    int W() const { return m_w; }
    int H() const { return m_h; }
    Px& At(int x, int y) { return m_px[static_cast<std::size_t>(y) * m_w + x]; }
    const Px& At(int x, int y) const { return m_px[static_cast<std::size_t>(y) * m_w + x]; }

    void Blend(int x, int y, Px src, float coverage) {
        Px& d = At(x, y);
        float k = coverage, inv = 1 - src.a * k;
        d.r = src.r * k + d.r * inv;
        d.g = src.g * k + d.g * inv;
        d.b = src.b * k + d.b * inv;
        d.a = src.a * k + d.a * inv;
    }
    // Composites a picture of the same size over this one, shifted by (dx, dy) whole pixels.
    void Composite(const Image& src, float opacity, int dx = 0, int dy = 0);

    void ApplyLook(const Look& look);
    Image Resized(int w, int h) const;        // area average when shrinking, bilinear when growing
    Image Cropped(int x, int y, int w, int h) const;
    bool AlphaBounds(int& x0, int& y0, int& x1, int& y1) const;  // false when fully transparent
    void BoxBlur(float radius);                // three box passes, close to a gaussian

    // Bilinear sample at a pixel-space point (pixel centres at +0.5); transparent outside.
    Px Sample(float x, float y) const;

    // 8-bit straight-alpha RGBA, rows top to bottom.
    std::vector<std::uint8_t> ToRgba8() const;
    static Image FromRgba8(const std::uint8_t* rgba, int w, int h, int pitch);
    std::vector<std::uint8_t> EncodePng() const;  // throws std::runtime_error when the encoder fails

private:
    int m_w = 0, m_h = 0;
    std::vector<Px> m_px;
};

// Draws src centred at (cx, cy), scaled by (sx, sy) (negative sx mirrors) and turned by rotDeg clockwise.
void DrawImage(Image& dst, const Image& src, float cx, float cy, float sx, float sy, float rotDeg, float opacity);

}  // namespace cb
