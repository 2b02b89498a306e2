/*
 * Pixel work on premultiplied float pictures: compositing, colour filters, resampling, blurring,
 * 8-bit conversion and PNG output. DrawImage ties the parts together: it shrinks its source
 * through Resized, reads it through Sample and writes through Blend. EncodePng passes the result
 * of ToRgba8 to SDL_image, which writes into a byte vector through a small custom stream. Since
 * colours stay premultiplied, channels can be averaged and interpolated independently without the
 * colour of transparent pixels leaking in.
 */
#include "tools/contentbuilder/Image.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace cb {

// Walks the destination and looks up source pixel (x - dx, y - dy), so positive offsets move src
// right and down. Destination pixels with no source counterpart keep their value.
void Image::Composite(const Image& src, float opacity, int dx, int dy) {
    for (int y = 0; y < m_h; ++y) {
        int sy = y - dy;
        if (sy < 0 || sy >= src.H()) continue;
        for (int x = 0; x < m_w; ++x) {
            int sx = x - dx;
            if (sx < 0 || sx >= src.W()) continue;
            const Px& s = src.At(sx, sy);
            if (s.a > 0) Blend(x, y, s, opacity);
        }
    }
}

void Image::ApplyLook(const Look& look) {
    if (look.IsPlain()) return;
    for (Px& p : m_px) {
        // The three weights add up to 1, so the grey value of a premultiplied pixel cannot exceed
        // its alpha.
        float lum = 0.299f * p.r + 0.587f * p.g + 0.114f * p.b;
        float r = p.r + (lum - p.r) * look.grey, g = p.g + (lum - p.g) * look.grey, b = p.b + (lum - p.b) * look.grey;
        float k = look.brightness;
        // Brightening may push a channel above alpha, which premultiplied pixels must not have.
        // With r 0.4, alpha 0.5 and brightness 2, the product 0.8 is cut to 0.5.
        p.r = std::min(p.a, r * look.tint.r * k);
        p.g = std::min(p.a, g * look.tint.g * k);
        p.b = std::min(p.a, b * look.tint.b * k);
        // Tint alpha fades the whole pixel, so it scales all four channels, and only after the
        // clamp has used the old alpha.
        float ta = look.tint.a;
        p.r *= ta, p.g *= ta, p.b *= ta, p.a *= ta;
    }
}

// One axis of exact area resampling: each output cell averages the input cells it overlaps.
static std::vector<Px> ShrinkAxis(const std::vector<Px>& in, int n, int stride, int outN, bool rows, int other) {
    // With rows set, the resampled axis is y and other counts columns; otherwise it is x and other
    // counts rows. The stride is the width of an input row in both cases.
    std::vector<Px> out(static_cast<std::size_t>(outN) * other);
    double scale = static_cast<double>(n) / outN;
    for (int o = 0; o < other; ++o) {
        for (int i = 0; i < outN; ++i) {
            double a = i * scale, b = (i + 1) * scale;
            Px acc;
            for (int k = static_cast<int>(a); k < n && k < b; ++k) {
                // The weight is the overlap of input cell k with the output cell. Going from 5
                // cells to 2, scale is 2.5 and the first output cell takes weights 1, 1 and 0.5;
                // multiplying by 1 / 2.5 turns the sum into an average.
                double w = std::min<double>(k + 1, b) - std::max<double>(k, a);
                if (w <= 0) continue;
                const Px& p = rows ? in[static_cast<std::size_t>(k) * stride + o] : in[static_cast<std::size_t>(o) * stride + k];
                acc.r += p.r * w, acc.g += p.g * w, acc.b += p.b * w, acc.a += p.a * w;
            }
            float f = static_cast<float>(1.0 / scale);
            Px& d = rows ? out[static_cast<std::size_t>(i) * other + o] : out[static_cast<std::size_t>(o) * outN + i];
            d = {acc.r * f, acc.g * f, acc.b * f, acc.a * f};
        }
    }
    return out;
}

Image Image::Resized(int w, int h) const {
    if (w == m_w && h == m_h) return *this;
    // The axes are handled one after the other, so one may shrink while the other grows: 100x50 to
    // 50x100 averages the width first, then interpolates the height.
    Image cur = *this;
    if (w < cur.m_w) {
        Image t(w, cur.m_h);
        t.m_px = ShrinkAxis(cur.m_px, cur.m_w, cur.m_w, w, false, cur.m_h);
        cur = std::move(t);
    }
    if (h < cur.m_h) {
        Image t(cur.m_w, h);
        t.m_px = ShrinkAxis(cur.m_px, cur.m_h, cur.m_w, h, true, cur.m_w);
        cur = std::move(t);
    }
    if (w == cur.m_w && h == cur.m_h) return cur;
    Image out(w, h);
    // Source pixels per output pixel, at most 1 by now because shrinking axes already have their
    // final size. Growing 2 pixels to 4 gives 0.5, so output pixel 1 samples at 0.75 and mixes its
    // neighbours 3:1.
    float kx = static_cast<float>(cur.m_w) / w, ky = static_cast<float>(cur.m_h) / h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Clamp to the edge so growing keeps the border opaque.
            float fx = std::clamp((x + 0.5f) * kx, 0.5f, cur.m_w - 0.5f);
            float fy = std::clamp((y + 0.5f) * ky, 0.5f, cur.m_h - 0.5f);
            out.At(x, y) = cur.Sample(fx, fy);
        }
    return out;
}

Image Image::Cropped(int x, int y, int w, int h) const {
    Image out(w, h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            int sx = x + i, sy = y + j;
            // The rectangle may reach past the picture; cells without a source pixel stay
            // transparent.
            if (sx >= 0 && sy >= 0 && sx < m_w && sy < m_h) out.At(i, j) = At(sx, sy);
        }
    return out;
}

bool Image::AlphaBounds(int& x0, int& y0, int& x1, int& y1) const {
    // The bounds start inside out, so x1 remains -1 when no pixel qualifies. Found bounds are
    // inclusive: the width is x1 - x0 + 1.
    x0 = m_w, y0 = m_h, x1 = -1, y1 = -1;
    for (int y = 0; y < m_h; ++y)
        for (int x = 0; x < m_w; ++x)
            if (At(x, y).a > 1.0f / 512) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    return x1 >= 0;
}

void Image::BoxBlur(float radius) {
    // Radius 5 gives r = 3 and a window of 7 pixels; a radius below about 0.85 rounds to 0 and
    // leaves the picture alone.
    int r = static_cast<int>(std::lround(radius / 1.7f));  // three passes of width 2r+1 ~ gaussian of sigma radius/2
    if (r < 1) return;
    std::vector<Px> line;
    auto pass = [&](bool horizontal) {
        int n = horizontal ? m_w : m_h, lines = horizontal ? m_h : m_w;
        line.resize(n);
        for (int l = 0; l < lines; ++l) {
            auto at = [&](int i) -> Px& { return horizontal ? At(i, l) : At(l, i); };
            // The pass writes in place, so it needs a copy of the old values to subtract later.
            for (int i = 0; i < n; ++i) line[i] = at(i);
            Px acc;
            float inv = 1.0f / (2 * r + 1);
            for (int i = -r; i <= r; ++i)
                if (i >= 0 && i < n) acc.r += line[i].r, acc.g += line[i].g, acc.b += line[i].b, acc.a += line[i].a;
            for (int i = 0; i < n; ++i) {
                at(i) = {acc.r * inv, acc.g * inv, acc.b * inv, acc.a * inv};
                // The window sum slides by one pixel: one value enters, one leaves, so the cost
                // does not grow with r. Pixels beyond the edge count as transparent while the
                // divisor stays 2r+1, which fades the borders.
                int add = i + r + 1, sub = i - r;
                if (add < n) acc.r += line[add].r, acc.g += line[add].g, acc.b += line[add].b, acc.a += line[add].a;
                if (sub >= 0) acc.r -= line[sub].r, acc.g -= line[sub].g, acc.b -= line[sub].b, acc.a -= line[sub].a;
            }
        }
    };
    for (int i = 0; i < 3; ++i) pass(true), pass(false);
}

Px Image::Sample(float x, float y) const {
    // Shifts pixel centres onto whole numbers: sampling at (0.5, 0.5) gives zero fractions and
    // returns pixel (0, 0) exactly.
    float fx = x - 0.5f, fy = y - 0.5f;
    int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    float tx = fx - x0, ty = fy - y0;
    auto get = [&](int i, int j) -> Px {
        if (i < 0 || j < 0 || i >= m_w || j >= m_h) return {};
        return At(i, j);
    };
    Px a = get(x0, y0), b = get(x0 + 1, y0), c = get(x0, y0 + 1), d = get(x0 + 1, y0 + 1);
    float wa = (1 - tx) * (1 - ty), wb = tx * (1 - ty), wc = (1 - tx) * ty, wd = tx * ty;
    return {a.r * wa + b.r * wb + c.r * wc + d.r * wd, a.g * wa + b.g * wb + c.g * wc + d.g * wd,
            a.b * wa + b.b * wb + c.b * wc + d.b * wd, a.a * wa + b.a * wb + c.a * wc + d.a * wd};
}

std::vector<std::uint8_t> Image::ToRgba8() const {
    std::vector<std::uint8_t> out(m_px.size() * 4);
    auto q = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (std::size_t i = 0; i < m_px.size(); ++i) {
        const Px& p = m_px[i];
        float a = std::clamp(p.a, 0.0f, 1.0f);
        std::uint8_t qa = q(a);
        // An alpha that rounds to 0 becomes an all-zero pixel, which also keeps the divisions
        // below away from zero.
        if (qa == 0) {
            out[i * 4 + 0] = out[i * 4 + 1] = out[i * 4 + 2] = out[i * 4 + 3] = 0;
            continue;
        }
        out[i * 4 + 0] = q(p.r / a);
        out[i * 4 + 1] = q(p.g / a);
        out[i * 4 + 2] = q(p.b / a);
        out[i * 4 + 3] = qa;
    }
    return out;
}

Image Image::FromRgba8(const std::uint8_t* rgba, int w, int h, int pitch) {
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The pitch is in bytes and may be larger than w * 4 when rows are padded.
            const std::uint8_t* s = rgba + static_cast<std::size_t>(y) * pitch + x * 4;
            float a = s[3] / 255.0f;
            img.At(x, y) = {s[0] / 255.0f * a, s[1] / 255.0f * a, s[2] / 255.0f * a, a};
        }
    return img;
}

namespace {
struct VecWriter {
    std::vector<std::uint8_t>* out;
};
Sint64 RwSize(SDL_RWops* rw) { return static_cast<Sint64>(static_cast<VecWriter*>(rw->hidden.unknown.data1)->out->size()); }
Sint64 RwSeek(SDL_RWops* rw, Sint64, int) { return RwSize(rw); }  // the PNG writer only appends
size_t RwRead(SDL_RWops*, void*, size_t, size_t) { return 0; }
size_t RwWrite(SDL_RWops* rw, const void* p, size_t size, size_t n) {
    auto* v = static_cast<VecWriter*>(rw->hidden.unknown.data1)->out;
    const auto* b = static_cast<const std::uint8_t*>(p);
    // Appends size * n bytes but returns n, since SDL counts written objects rather than bytes.
    v->insert(v->end(), b, b + size * n);
    return n;
}
int RwClose(SDL_RWops* rw) {
    // Frees the stream alone; the vector behind it belongs to EncodePng.
    SDL_FreeRW(rw);
    return 0;
}
}  // namespace

std::vector<std::uint8_t> Image::EncodePng() const {
    std::vector<std::uint8_t> rgba = ToRgba8();
    // The surface borrows the pixels without copying, so rgba must outlive it.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), m_w, m_h, 32, m_w * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) throw std::runtime_error(std::string("cannot make a surface: ") + SDL_GetError());
    std::vector<std::uint8_t> png;
    VecWriter writer{&png};
    SDL_RWops* rw = SDL_AllocRW();
    rw->size = RwSize;
    rw->seek = RwSeek;
    rw->read = RwRead;
    rw->write = RwWrite;
    rw->close = RwClose;
    rw->hidden.unknown.data1 = &writer;
    // The final 1 makes SDL_image close the stream, which runs RwClose; rw must not be used after
    // this call.
    int rc = IMG_SavePNG_RW(s, rw, 1);
    SDL_FreeSurface(s);
    if (rc != 0 || png.empty()) throw std::runtime_error(std::string("PNG encoding failed: ") + IMG_GetError());
    return png;
}

void DrawImage(Image& dst, const Image& src0, float cx, float cy, float sx, float sy, float rotDeg, float opacity) {
    if (src0.W() == 0 || src0.H() == 0 || sx == 0 || sy == 0 || opacity <= 0) return;
    // Shrink first with an area filter so that bilinear sampling below never skips source pixels.
    float ax = std::fabs(sx), ay = std::fabs(sy);
    const Image* src = &src0;
    Image shrunk;
    int tw = std::max(1, static_cast<int>(std::lround(src0.W() * ax)));
    int th = std::max(1, static_cast<int>(std::lround(src0.H() * ay)));
    if (ax < 1 || ay < 1) {
        shrunk = src0.Resized(ax < 1 ? tw : src0.W(), ay < 1 ? th : src0.H());
        // Rounding to whole pixels makes the real shrink differ from the wanted one, and the rest
        // stays in sx and sy. Width 10 at scale 0.33 shrinks to 3 pixels, a ratio of 0.3, leaving
        // 1.1. The mirror sign survives.
        float nsx = static_cast<float>(shrunk.W()) / src0.W(), nsy = static_cast<float>(shrunk.H()) / src0.H();
        sx /= nsx, sy /= nsy;
        src = &shrunk;
    }
    float rad = rotDeg * 3.14159265358979f / 180.0f;
    float c = std::cos(rad), s = std::sin(rad);
    float hw = src->W() * 0.5f * std::fabs(sx), hh = src->H() * 0.5f * std::fabs(sy);
    // Half the size of the upright box around the turned picture; at 90 degrees hw and hh trade
    // places.
    float ex = std::fabs(c) * hw + std::fabs(s) * hh, ey = std::fabs(s) * hw + std::fabs(c) * hh;
    // Clipping to the destination is what keeps Blend, which checks no bounds, inside the picture.
    int x0 = std::max(0, static_cast<int>(std::floor(cx - ex - 1))), x1 = std::min(dst.W() - 1, static_cast<int>(std::ceil(cx + ex + 1)));
    int y0 = std::max(0, static_cast<int>(std::floor(cy - ey - 1))), y1 = std::min(dst.H() - 1, static_cast<int>(std::ceil(cy + ey + 1)));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            float px = x + 0.5f - cx, py = y + 0.5f - cy;
            // Inverse rotation (screen y grows downwards, so a positive angle turns clockwise).
            float ux = c * px + s * py, uy = -s * px + c * py;
            // Undoes scale and mirroring, then moves the origin from the picture's centre to its
            // corner.
            float u = ux / sx + src->W() * 0.5f, v = uy / sy + src->H() * 0.5f;
            if (u < -1 || v < -1 || u > src->W() + 1 || v > src->H() + 1) continue;
            Px p = src->Sample(u, v);
            if (p.a > 0) dst.Blend(x, y, p, opacity);
        }
}

}  // namespace cb
