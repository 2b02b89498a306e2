#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace eng {

// A drawn quad: centre and size in screen pixels (y grows upward), rotation in degrees.
struct ScreenQuad {
    Vec2 centre;
    Vec2 size;
    float rotation = 0;
};

// Drawing surface of a backend. Screen coordinates: pixels, origin at the lower left, y up.
class Renderer {
public:
    virtual ~Renderer() = default;
    virtual Vec2 ScreenSize() const = 0;
    virtual void Clear(Color c) = 0;
    virtual void FillQuad(const ScreenQuad& q, Color c) = 0;
    // texture < 0 draws nothing. src is in texture pixels (w = 0: whole texture).
    virtual void DrawTexture(int texture, const ScreenQuad& q, Color tint, Rect src = {}) = 0;
    // Finds or loads a picture by name through the texture provider; -1 when there is none.
    virtual int Texture(std::string_view name) = 0;
    virtual Vec2 TextureSize(int texture) const = 0;
    virtual void Present() = 0;

    // Where picture bytes (PNG) come from: a content package, or a file path by default.
    using TextureProvider = std::function<bool(std::string_view name, std::vector<uint8_t>& png)>;
    void SetTextureProvider(TextureProvider p) { m_provider = std::move(p); }

protected:
    TextureProvider m_provider;
};

}  // namespace eng
