#pragma once
// Internal to the SDL backends: includes SDL.
#include <SDL.h>

#include <future>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/PictureDecoder.h"
#include "engine/render/Renderer.h"

typedef struct _TTF_Font TTF_Font;

namespace eng {

// The one text font through SDL_ttf: measured at a fixed reference size (so that layouts do not
// depend on the screen) and rasterised at the pixel size a label is drawn at.
class SdlFont {
public:
    SdlFont();
    ~SdlFont();
    SdlFont(const SdlFont&) = delete;
    SdlFont& operator=(const SdlFont&) = delete;
    bool Ok() const { return m_measure != nullptr; }
    TTF_Font* At(int pixelSize);  // the render font set to that size
    TTF_Font* Measure() { return m_measure; }
    static constexpr int kReferenceSize = 128;
    // Path of the font file: $BW_FONT, else the Noto CJK collection where Debian installs it.
    static std::string FontPath();

private:
    TTF_Font* m_measure = nullptr;
    TTF_Font* m_render = nullptr;
    int m_renderSize = 0;
    bool m_ttfInited = false;
};

class SdlMetrics;

// Renderer on an SDL_Renderer (window or software surface). Textures are loaded through the
// texture provider or from files; glyphs are packed into atlas pages. Prefetched pictures are
// decoded on worker threads; textures are made on the calling (main) thread.
// Before a renderer is attached the object already serves a window: its size, the fonts, and
// pictures (kept as pixels until the renderer takes them), so the slow making of the renderer
// can come after the game's start.
class SdlRenderer : public Renderer {
public:
    SdlRenderer();
    ~SdlRenderer() override;
    // Null detaches (and frees every texture); attaching the first renderer keeps the pictures
    // loaded before and makes their textures.
    void Attach(SDL_Renderer* r);
    SDL_Renderer* Sdl() const { return m_r; }
    // The window whose size is the screen's while no renderer is attached.
    void SetWindow(SDL_Window* w) { m_window = w; }
    // Opens the text font on a worker thread now; the first use of the fonts waits for it.
    void OpenFontsAside();

    Vec2 ScreenSize() const override;
    void Clear(Color c) override;
    void FillQuad(const ScreenQuad& q, Color c) override;
    void DrawTexture(int tex, const ScreenQuad& q, Color c, Rect src) override;
    void DrawGeometry(int tex, const Vertex* v, int vertexCount, const int* idx, int indexCount) override;
    using Renderer::DrawGeometry;
    using Renderer::DrawTexture;
    int Texture(std::string_view name) override;
    void Prefetch(std::string_view name) override;
    Vec2 TextureSize(int tex) const override;
    int GreyTexture(int tex) override;
    void Present() override;
    FontMetrics& Fonts() override;
    bool Glyph(char32_t c, int pixelSize, GlyphImage& out) override;

    // Reads the current drawing into an RGB surface (caller frees); null on failure.
    SDL_Surface* ReadPixels();

protected:
    void ApplyClip(const Rect* screen) override;

private:
    int AddTexture(SDL_Texture* t, Vec2 size);
    // Null with why it failed (to follow the name in an error line) when the picture cannot be had.
    SDL_Surface* LoadSurface(std::string_view name, std::string& why);
    void FreeAll();
    void MakeWaitingTextures();

    SDL_Renderer* m_r = nullptr;
    SDL_Window* m_window = nullptr;
    // Prefetched pictures by name: a decode under way, or null when the provider had none.
    std::map<std::string, PictureDecoder::Ticket, std::less<>> m_pending;
    std::unique_ptr<PictureDecoder> m_decoder;
    // Pictures loaded before a renderer was attached, by texture id.
    struct Waiting {
        SDL_Surface* surface = nullptr;
        DecodedPicture pixels;  // what a surface made from decoded pixels points at
    };
    std::map<int, Waiting> m_waiting;
    std::future<std::unique_ptr<SdlFont>> m_fontOpening;
    std::map<std::string, int, std::less<>> m_names;
    std::vector<SDL_Texture*> m_textures;
    std::vector<Vec2> m_sizes;
    std::unordered_map<int, std::string> m_sourceOf;  // texture -> picture name (for grey copies)
    std::unordered_map<int, int> m_grey;
    std::vector<SDL_Vertex> m_sdlVerts;
    std::unique_ptr<SdlFont> m_font;
    std::unique_ptr<SdlMetrics> m_metrics;
    struct Page {
        int texture = -1;
        int x = 0, y = 0, shelf = 0;
    };
    Page* PlaceGlyph(int w, int h);
    std::vector<Page> m_pages;
    std::unordered_map<uint64_t, GlyphImage> m_glyphs;
    std::vector<Uint32> m_glyphScratch;
    bool m_fontTried = false;
};

// Writes a surface as a PNG: to a temporary file in the same folder, flushed, then renamed over
// the target, so a crash never leaves a half-written picture.
bool SavePngAtomically(SDL_Surface* s, const std::string& path);

}  // namespace eng
