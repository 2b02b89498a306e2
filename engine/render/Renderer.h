#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace eng {

class FontMetrics;
struct SceneDrawerScratch;

// A drawn quad: centre and size in screen pixels (y grows upward), rotation in degrees.
struct ScreenQuad {
    Vec2 centre;
    Vec2 size;
    float rotation = 0;
    // Corner i (0 lower left, 1 lower right, 2 upper right, 3 upper left) on screen.
    Vec2 Corner(int i) const;
    // Point of the quad at unit coordinates (0,0 lower left .. 1,1 upper right).
    Vec2 At(Vec2 unit) const;
};

// One vertex of a geometry batch: screen pixels (y up), colour, texture coordinates 0..1 (v down
// the picture, as images are stored).
struct Vertex {
    Vec2 pos;
    Color color;
    Vec2 uv;
};

// A rasterised glyph: where it lies in a texture and where to put it relative to the pen position
// on the baseline, in pixels of the size it was rendered at (y up).
struct GlyphImage {
    int texture = -1;
    Rect src;     // texture pixels, origin top left as images are stored
    Vec2 offset;  // top-left corner of the image relative to the pen on the baseline
    Vec2 size;    // image size in pixels
};

// Drawing surface of a backend. Screen coordinates: pixels, origin at the lower left, y up.
// Clip rectangles nest (each push intersects the one below); drawing outside them is dropped.
class Renderer {
public:
    Renderer();
    virtual ~Renderer() = default;
    virtual Vec2 ScreenSize() const = 0;
    virtual void Clear(Color c) = 0;
    virtual void FillQuad(const ScreenQuad& q, Color c) = 0;
    // texture < 0 draws nothing. src is in texture pixels (w = 0: whole texture).
    virtual void DrawTexture(int texture, const ScreenQuad& q, Color tint, Rect src = {}) = 0;
    // Triangles (three indices each); texture < 0 draws them in their vertex colours.
    virtual void DrawGeometry(int texture, const Vertex* v, int vertexCount, const int* idx, int indexCount) = 0;
    // Finds or loads a picture by name through the texture provider; -1 when there is none.
    virtual int Texture(std::string_view name) = 0;
    // A picture that will be drawn soon: a backend may start decoding it beside the caller, and
    // Texture(name) takes the result. Nothing else changes: Texture gives the same texture and
    // reports the same errors as without it.
    virtual void Prefetch(std::string_view name) { (void)name; }
    virtual Vec2 TextureSize(int texture) const = 0;
    // A cached grey (luminance) copy of a texture, made on first request; -1 when unavailable.
    virtual int GreyTexture(int texture) {
        (void)texture;
        return -1;
    }
    virtual void Present() = 0;

    // Text: the font's measurements (never null) and glyph images at a pixel size.
    virtual FontMetrics& Fonts();
    virtual bool Glyph(char32_t c, int pixelSize, GlyphImage& out) {
        (void)c;
        (void)pixelSize;
        (void)out;
        return false;
    }

    // Saturation 0 draws the grey copy, 1 the picture itself; between, the colour copy is blended
    // over the grey one (exact for opaque pixels).
    void DrawTexture(int texture, const ScreenQuad& q, Color tint, Rect src, float saturation);
    void DrawGeometry(int texture, const Vertex* v, int vertexCount, const int* idx, int indexCount, float saturation);

    void PushClip(Rect screen);
    void PopClip();
    bool HasClip() const { return !m_clips.empty(); }
    Rect CurrentClip() const { return m_clips.empty() ? Rect{0, 0, ScreenSize().x, ScreenSize().y} : m_clips.back(); }
    bool ClipEmpty() const { return !m_clips.empty() && (m_clips.back().w <= 0 || m_clips.back().h <= 0); }

    // Where picture bytes (PNG) come from: a content package; without a provider a name is a file path.
    using TextureProvider = std::function<bool(std::string_view name, std::vector<uint8_t>& png)>;
    void SetTextureProvider(TextureProvider p) { m_provider = std::move(p); }

    // The buffers SceneDrawer keeps for drawing through this renderer, reused from frame to
    // frame so that a steady frame allocates nothing; each renderer has its own.
    SceneDrawerScratch& DrawerScratch();
    // Buffers a drawable fills for one batch and hands to DrawGeometry at once: one pair per
    // renderer, shared by all its drawables, with room for a busy frame made up front.
    std::vector<Vertex>& BatchVertices() { return m_batchVerts; }
    std::vector<int>& BatchIndices() { return m_batchIdx; }

protected:
    // The backend's clip follows the top of the stack (null: none).
    virtual void ApplyClip(const Rect* screen) { (void)screen; }
    TextureProvider m_provider;
    std::vector<Rect> m_clips;
    std::vector<Vertex> m_scratch;

private:
    std::vector<Vertex> m_batchVerts;
    std::vector<int> m_batchIdx;
    // Made on the first draw; the deleter comes with it (SceneDrawer.cpp).
    std::unique_ptr<SceneDrawerScratch, void (*)(SceneDrawerScratch*)> m_drawerScratch{nullptr, nullptr};
};

Rect Intersect(Rect a, Rect b);

}  // namespace eng
