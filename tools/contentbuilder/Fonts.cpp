/*
 * Draws emoji and text as Images through SDL_ttf for the picture code. Text fonts are opened on
 * first use and kept per size and weight, and finished emoji are kept per code point. One mutex
 * guards the fonts and both caches, because BuildContent draws pictures on several threads that
 * share one Fonts object.
 */
#include "tools/contentbuilder/Fonts.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include "tools/contentbuilder/RecipeError.h"

namespace cb {

// The high bits of the first byte give n, the number of bytes that follow, or -1 if it cannot
// start a character. For E2 82 AC n is 2, and the value grows from 2 to 0x82 to 0x20AC. On
// failure, out keeps what was decoded so far.
bool DecodeUtf8(const std::string& s, std::u32string& out) {
    out.clear();
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // Index i + n is the character's last byte, so this refuses text cut off in the middle of
        // a character.
        if (n < 0 || i + n >= s.size()) return false;
        char32_t cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k <= n; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 2) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        out.push_back(cp);
        i += n + 1;
    }
    return true;
}

// Converts an SDL surface of any format into a premultiplied Image.
static Image FromSurface(SDL_Surface* s) {
    // RGBA32 means the bytes R, G, B, A in memory order on any processor.
    SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    if (!conv) throw RecipeError(std::string("cannot convert a glyph surface: ") + SDL_GetError());
    Image img = Image::FromRgba8(static_cast<const std::uint8_t*>(conv->pixels), conv->w, conv->h, conv->pitch);
    SDL_FreeSurface(conv);
    return img;
}

Fonts::Fonts(const FontPaths& paths) : m_paths(paths) {
    if (!TTF_WasInit() && TTF_Init() != 0) throw RecipeError(std::string("SDL_ttf cannot start: ") + TTF_GetError());
    m_emoji = TTF_OpenFont(paths.emoji.c_str(), 109);
    if (!m_emoji) throw RecipeError(paths.emoji + ": emoji font cannot be opened: " + TTF_GetError());
    // Open the text font once now so that a missing font fails before any rendering.
    TextFont(32, false);
}

Fonts::~Fonts() {
    for (auto& [k, f] : m_text) TTF_CloseFont(f);
    if (m_emoji) TTF_CloseFont(m_emoji);
}

bool Fonts::HasEmoji(char32_t cp) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return TTF_GlyphIsProvided32(m_emoji, cp) != 0;
}

// The reference points into the cache and is used after the lock is released, so entries must not
// be erased while pictures are drawn.
const Image& Fonts::Emoji(char32_t cp) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_emojiCache.find(cp);
    if (it != m_emojiCache.end()) return it->second;
    SDL_Color white{255, 255, 255, 255};
    SDL_Surface* s = TTF_RenderGlyph32_Blended(m_emoji, cp, white);
    if (!s) throw RecipeError("emoji cannot be drawn: " + std::string(TTF_GetError()));
    Image img = FromSurface(s);
    SDL_FreeSurface(s);
    int x0, y0, x1, y1;
    // The bounds are inclusive, hence the + 1: columns 3 to 10 are 8 wide.
    if (img.AlphaBounds(x0, y0, x1, y1)) img = img.Cropped(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    return m_emojiCache.emplace(cp, std::move(img)).first->second;
}

// Does not lock: Text already holds the mutex, and locking it twice would deadlock. The font stays
// owned by the cache.
TTF_Font* Fonts::TextFont(int px, bool bold) {
    auto key = std::make_tuple(px, bold);
    auto it = m_text.find(key);
    if (it != m_text.end()) return it->second;
    const std::string& path = bold ? m_paths.textBold : m_paths.text;
    TTF_Font* f = TTF_OpenFontIndex(path.c_str(), px, m_paths.textFace);
    if (!f) throw RecipeError(path + ": text font cannot be opened: " + TTF_GetError());
    m_text.emplace(key, f);
    return f;
}

static Image RenderTinted(TTF_Font* f, const std::string& utf8, Color c) {
    SDL_Color white{255, 255, 255, 255};
    SDL_Surface* s = TTF_RenderUTF8_Blended(f, utf8.c_str(), white);
    if (!s) throw RecipeError(std::string("text cannot be drawn: ") + TTF_GetError());
    Image img = FromSurface(s);
    SDL_FreeSurface(s);
    Look look;
    look.tint = c;
    img.ApplyLook(look);
    return img;
}

Image Fonts::Text(const std::string& utf8, int px, bool bold, Color fill, int outline, Color outlineColor) {
    std::lock_guard<std::mutex> lock(m_mutex);
    TTF_Font* f = TextFont(px, bold);
    // The outline is a setting of the shared cached font, so it is cleared before the body is
    // drawn.
    TTF_SetFontOutline(f, 0);
    Image body = RenderTinted(f, utf8, fill);
    if (outline <= 0) return body;
    TTF_SetFontOutline(f, outline);
    Image out = RenderTinted(f, utf8, outlineColor);
    TTF_SetFontOutline(f, 0);
    // The outlined surface is larger by the outline on every side.
    out.Composite(body, 1, outline, outline);
    return out;
}

}  // namespace cb
