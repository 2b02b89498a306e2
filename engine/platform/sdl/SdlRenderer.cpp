/*
 * Turns named pictures and font glyphs into SDL textures and draws quads and triangle lists with
 * them. A picture comes from the content provider, a file or a background decode, gets a small
 * integer id, and keeps that id even when its texture can only be made once a renderer is
 * attached. Glyphs are rasterised on first use and packed into shared page textures that use the
 * same id space. Callers work with y pointing up from the bottom of the screen, and each drawing
 * call flips it for SDL. Losing or changing the SDL renderer drops all ids, so names must be
 * looked up again afterwards.
 */
#include "engine/platform/sdl/SdlRenderer.h"

#include <SDL_image.h>
#include <SDL_ttf.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "engine/core/Log.h"
#include "engine/core/Threads.h"
#include "engine/render/FontMetrics.h"

namespace eng {
namespace {
// Side of a square glyph page, in pixels. A glyph also needs its one-pixel frame, so the largest
// that fits is 1022 x 1022.
constexpr int kPageSize = 1024;

// Clamps before scaling, since an out-of-range float would wrap in the byte; 0.5 gives 127.5,
// which rounds to 128.
Uint8 U8(float v) { return Uint8(std::lround(std::clamp(v, 0.f, 1.f) * 255)); }
SDL_Color ToSdl(Color c) { return {U8(c.r), U8(c.g), U8(c.b), U8(c.a)}; }

// A soft round dot, the default particle picture.
SDL_Surface* MakeCircle(int size) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    const float r = size / 2.f;
    for (int y = 0; y < size; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < size; ++x) {
            const float d = std::hypot(x + 0.5f - r, y + 0.5f - r) / r;
            // d is the distance from the centre in radii. The dot is solid up to 0.75 and then
            // fades to nothing at the rim: d = 0.9 gives 0.4, an alpha of 102.
            const float a = std::clamp((1 - d) * 4, 0.f, 1.f);
            // The colour stays white even where alpha is 0, so smooth scaling brings in no dark
            // rim and a tint gives exactly its own colour.
            row[x] = Uint32(U8(a)) << 24 | 0xFFFFFF;
        }
    }
    return s;
}

// A surface over decoded pixels (they stay owned by the caller), in the format SDL_image gives
// the same picture: bytes R, G, B(, A).
SDL_Surface* SurfaceOver(const DecodedPicture& p) {
    // The 32 in RGBA32 means byte order in memory on either endianness, which matches the decoded
    // bytes.
    const Uint32 format = p.channels == 4 ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24;
    return SDL_CreateRGBSurfaceWithFormatFrom(p.pixels.get(), p.width, p.height, p.channels * 8, p.width * p.channels,
                                              format);
}

// The general loader, for PNG only: the sides are checked from the header first, which no other
// kind of picture would be (SDL_image would take it by its own signature otherwise).
SDL_Surface* SurfaceFromBytes(const std::vector<uint8_t>& bytes, std::string& why) {
    why = CheckPictureHeader(bytes.data(), bytes.size());
    // SDL takes the length as an int, so a longer buffer must be refused before the cast below.
    if (!why.empty() || bytes.size() > size_t(INT32_MAX)) {
        if (why.empty()) why = "is too large a file";
        return nullptr;
    }
    // The 1 makes SDL_image close the stream, on failure too. The surface owns its pixels, so the
    // bytes may go once this returns.
    SDL_Surface* s = IMG_LoadTyped_RW(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), 1, "PNG");
    if (!s) why = IMG_GetError();
    return s;
}

// Fonts are opened and closed one at a time: a window's font may be opening on a worker while
// another renderer opens its own.
std::mutex& FontLifeMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

// Measures at the reference size only and scales the result linearly, so one cached advance serves
// every text size: 40 at the reference size is 20 at half of it. The font must have opened (Ok)
// before this is built and must outlive it, as only a reference is kept.
class SdlMetrics : public FontMetrics {
public:
    explicit SdlMetrics(SdlFont& f) : m_font(f) {
        TTF_Font* m = f.Measure();
        m_ascent = float(TTF_FontAscent(m));
        // SDL_ttf gives the descent as a negative number; here it is a positive distance below the
        // baseline.
        m_descent = float(-TTF_FontDescent(m));
        m_lineSkip = float(TTF_FontLineSkip(m));
    }
    float Advance(char32_t c, float size) override {
        if (c == '\n') return 0;
        auto it = m_adv.find(c);
        if (it == m_adv.end()) {
            int minx = 0, maxx = 0, miny = 0, maxy = 0, adv = 0;
            // A tab is measured as one space but cached under its own character. A character that
            // cannot be measured gets advance 0, and that is cached as well.
            if (TTF_GlyphMetrics32(m_font.Measure(), Uint32(c == '\t' ? ' ' : c), &minx, &maxx, &miny, &maxy, &adv) !=
                0)
                adv = 0;
            it = m_adv.emplace(c, float(adv)).first;
        }
        return it->second * size / SdlFont::kReferenceSize;
    }
    float Ascent(float size) override { return m_ascent * size / SdlFont::kReferenceSize; }
    float Descent(float size) override { return m_descent * size / SdlFont::kReferenceSize; }
    float LineHeight(float size) override { return m_lineSkip * size / SdlFont::kReferenceSize; }

private:
    SdlFont& m_font;
    float m_ascent, m_descent, m_lineSkip;
    std::unordered_map<char32_t, float> m_adv;
};

std::string SdlFont::FontPath() {
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("BW_FONT"); env && *env) return env;
#ifdef __EMSCRIPTEN__
    return "/fonts/NotoSansSC-Game.otf";  // packed into the page (web/CMakeLists.txt)
#else
    return "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
#endif
}

SdlFont::SdlFont() {
    std::lock_guard<std::mutex> lock(FontLifeMutex());
    // Reference counted: each font holds one initialisation.
    if (TTF_Init() != 0) {
        Log::Error(std::string("SdlFont error: ") + TTF_GetError());
        return;
    }
    m_ttfInited = true;
    const std::string path = FontPath();
    // Face 2 of the Noto CJK collection is Simplified Chinese; a single-face file has only 0.
    const long face = path.size() > 4 && path.substr(path.size() - 4) == ".ttc" ? 2 : 0;
    // The same face is opened twice: the measuring handle stays at the reference size for good,
    // while At() resizes the other. With one handle, drawing a glyph would change the sizes that
    // SdlMetrics reads.
    m_measure = TTF_OpenFontIndex(path.c_str(), kReferenceSize, face);
    m_render = TTF_OpenFontIndex(path.c_str(), kReferenceSize, face);
    m_renderSize = kReferenceSize;
    if (!m_measure || !m_render) {
        Log::Error("SdlFont error: cannot open " + path + ": " + TTF_GetError());
        // Both handles or neither: closing the one that did open leaves a single failed state for
        // the rest of the code to test.
        if (m_measure) TTF_CloseFont(m_measure);
        if (m_render) TTF_CloseFont(m_render);
        m_measure = m_render = nullptr;
    }
}

SdlFont::~SdlFont() {
    std::lock_guard<std::mutex> lock(FontLifeMutex());
    if (m_measure) TTF_CloseFont(m_measure);
    if (m_render) TTF_CloseFont(m_render);
    // The fonts are closed first, and only an initialisation this object really got is given back;
    // otherwise the count would drop for another font still in use.
    if (m_ttfInited) TTF_Quit();
}

TTF_Font* SdlFont::At(int pixelSize) {
    if (!m_render) return nullptr;
    // Resizing is skipped when the size is already right, because SDL_ttf drops its rendered
    // glyphs on a change. If it fails, m_renderSize goes on naming the size the font really has.
    if (pixelSize != m_renderSize && TTF_SetFontSize(m_render, pixelSize) == 0) m_renderSize = pixelSize;
    return m_render;
}

// Room for the batches of a busy frame (as the shared batch buffers have).
SdlRenderer::SdlRenderer() { m_sdlVerts.reserve(4096); }
SdlRenderer::~SdlRenderer() { FreeAll(); }

// Must run while the SDL renderer that made the textures still exists; SdlPlatform detaches before
// destroying it for this reason. Glyph pages have their textures in m_textures, so they are
// destroyed there and m_pages is merely emptied. The fonts do not depend on the renderer and stay.
void SdlRenderer::FreeAll() {
    if (m_decoder) m_decoder->Cancel();
    m_pending.clear();
    for (auto& [id, w] : m_waiting) SDL_FreeSurface(w.surface);
    m_waiting.clear();
    for (SDL_Texture* t : m_textures)
        if (t) SDL_DestroyTexture(t);
    m_textures.clear();
    m_sizes.clear();
    m_names.clear();
    m_sourceOf.clear();
    m_grey.clear();
    m_pages.clear();
    m_glyphs.clear();
}

void SdlRenderer::Attach(SDL_Renderer* r) {
    // What was loaded for a window before its renderer came stays; a renderer going or
    // changing takes its textures with it.
    if (!r || (m_r && m_r != r)) FreeAll();
    m_r = r;
    if (!r) return;
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    MakeWaitingTextures();
}

// Fills the empty slots that Texture() reserved, so ids handed out before the renderer came now
// draw. If a texture cannot be made, its slot stays null: the id and size remain valid, and
// drawing it does nothing.
void SdlRenderer::MakeWaitingTextures() {
    for (auto& [id, w] : m_waiting) {
        if (SDL_Texture* t = SDL_CreateTextureFromSurface(m_r, w.surface)) {
            SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
            m_textures[size_t(id)] = t;
        } else {
            Log::Error("SdlRenderer Texture error: " + m_sourceOf[id] + " " + SDL_GetError());
        }
        // The surface may point into w.pixels, so it goes first; the pixels follow with the clear
        // below.
        SDL_FreeSurface(w.surface);
    }
    m_waiting.clear();
}

void SdlRenderer::OpenFontsAside() {
    if (m_fontTried || m_fontOpening.valid() || !kThreads) return;  // else Fonts() opens them when first asked
    // Fonts() collects the result. A future from std::async waits for its task when destroyed, so
    // the worker cannot outlast this object.
    m_fontOpening = std::async(std::launch::async, [] { return std::make_unique<SdlFont>(); });
}

// Real output pixels, not window units, which differ on a HiDPI display. The window answers until
// a renderer is attached; with neither, the size is 0 x 0.
Vec2 SdlRenderer::ScreenSize() const {
    int w = 0, h = 0;
    if (m_r)
        SDL_GetRendererOutputSize(m_r, &w, &h);
    else if (m_window)
        SDL_GetWindowSizeInPixels(m_window, &w, &h);
    return {float(w), float(h)};
}

void SdlRenderer::Clear(Color c) {
    SDL_RenderSetClipRect(m_r, nullptr);
    SDL_SetRenderDrawColor(m_r, U8(c.r), U8(c.g), U8(c.b), 255);
    SDL_RenderClear(m_r);
    // Puts back the innermost clip that was lifted above, so clearing in the middle of a clipped
    // draw does not end the clipping.
    if (!m_clips.empty()) ApplyClip(&m_clips.back());
}

// Null or an empty rectangle lifts the clip instead of hiding everything, which is why the drawing
// calls ask ClipEmpty() first.
void SdlRenderer::ApplyClip(const Rect* s) {
    if (!s || s->w <= 0 || s->h <= 0) {
        SDL_RenderSetClipRect(m_r, nullptr);
        return;
    }
    const float h = ScreenSize().y;
    // Edges round outwards so that partly covered pixels are kept. On a screen 100 high, y = 10.5
    // with h = 20 gives y0 = floor(69.5) = 69 and y1 = ceil(89.5) = 90, so 21 rows.
    const int x0 = int(std::floor(s->x)), x1 = int(std::ceil(s->x + s->w));
    const int y0 = int(std::floor(h - (s->y + s->h))), y1 = int(std::ceil(h - s->y));
    SDL_Rect r{x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0)};
    SDL_RenderSetClipRect(m_r, &r);
}

void SdlRenderer::FillQuad(const ScreenQuad& q, Color c) {
    if (ClipEmpty() || c.a <= 0) return;
    const float h = ScreenSize().y;
    // Rotation is in degrees. Upright quads take the plain rectangle path; others become two
    // triangles, as SDL's fill cannot turn a rectangle.
    if (std::fabs(q.rotation) < 0.01f) {
        SDL_SetRenderDrawBlendMode(m_r, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(m_r, U8(c.r), U8(c.g), U8(c.b), U8(c.a));
        // SDL wants the top left corner with y down: on a screen 100 high, centre y 30 and height
        // 20 give a top of 100 - 40 = 60.
        SDL_FRect d{q.centre.x - q.size.x / 2, h - (q.centre.y + q.size.y / 2), q.size.x, q.size.y};
        SDL_RenderFillRectF(m_r, &d);
        return;
    }
    Vertex v[4];
    for (int i = 0; i < 4; ++i) v[i] = {q.Corner(i), c, {0, 0}};
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    DrawGeometry(-1, v, 4, idx, 6);
}

void SdlRenderer::DrawTexture(int tex, const ScreenQuad& q, Color c, Rect src) {
    if (ClipEmpty() || c.a <= 0) return;
    // Covers the -1 of a failed load as well as a slot whose texture is still waiting or could not
    // be made.
    if (tex < 0 || tex >= int(m_textures.size()) || !m_textures[size_t(tex)]) return;
    SDL_Texture* t = m_textures[size_t(tex)];
    // The tint is state kept in the texture, so it is set before each copy; the last draw may have
    // left another.
    SDL_SetTextureColorMod(t, U8(c.r), U8(c.g), U8(c.b));
    SDL_SetTextureAlphaMod(t, U8(c.a));
    const float h = ScreenSize().y;
    SDL_FRect d{q.centre.x - q.size.x / 2, h - (q.centre.y + q.size.y / 2), q.size.x, q.size.y};
    SDL_Rect s{int(src.x), int(src.y), int(src.w), int(src.h)};
    // SDL turns clockwise and callers count anticlockwise with y up, hence the minus. A src
    // without width means the whole picture.
    SDL_RenderCopyExF(m_r, t, src.w > 0 ? &s : nullptr, &d, -q.rotation, nullptr, SDL_FLIP_NONE);
}

void SdlRenderer::DrawGeometry(int tex, const Vertex* v, int vertexCount, const int* idx, int indexCount) {
    if (ClipEmpty() || vertexCount <= 0 || indexCount <= 0) return;
    SDL_Texture* t = nullptr;
    if (tex >= 0) {
        if (tex >= int(m_textures.size()) || !(t = m_textures[size_t(tex)])) return;
        // Vertices carry their own colours, and a tint left by DrawTexture would be multiplied
        // into them.
        SDL_SetTextureColorMod(t, 255, 255, 255);
        SDL_SetTextureAlphaMod(t, 255);
    }
    const float h = ScreenSize().y;
    // One buffer is reused across calls, so it allocates only when a batch is larger than any
    // before.
    m_sdlVerts.resize(size_t(vertexCount));
    for (int i = 0; i < vertexCount; ++i) {
        const Vertex& x = v[i];
        m_sdlVerts[size_t(i)] = {{x.pos.x, h - x.pos.y}, ToSdl(x.color), {x.uv.x, x.uv.y}};
    }
    SDL_RenderGeometry(m_r, t, m_sdlVerts.data(), vertexCount, idx, indexCount);
}

// The caller frees the surface. The built-in "@circle" is matched first, so neither a provider nor
// a file can replace it.
SDL_Surface* SdlRenderer::LoadSurface(std::string_view name, std::string& why) {
    if (name == "@circle") return MakeCircle(64);
    std::vector<uint8_t> bytes;
    // With a provider (the game's content), a picture name never becomes a file path.
    if (m_provider) {
        if (!m_provider(name, bytes)) {
            why = "is not in the content";
            return nullptr;
        }
        return SurfaceFromBytes(bytes, why);
    }
    std::ifstream f{std::string(name), std::ios::binary};
    if (!f) {
        why = "cannot be read";
        return nullptr;
    }
    bytes.assign(std::istreambuf_iterator<char>(f), {});
    return SurfaceFromBytes(bytes, why);
}

// The index is the id, so m_textures and m_sizes must grow together. A null texture reserves the
// slot for later.
int SdlRenderer::AddTexture(SDL_Texture* t, Vec2 size) {
    if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    m_textures.push_back(t);
    m_sizes.push_back(size);
    return int(m_textures.size()) - 1;
}

// Loads a picture once per name and returns its id, or -1. Failures are remembered too, so a
// missing picture asked for each frame is logged and tried a single time, until FreeAll() forgets
// the names. A prefetched picture is waited for here if its decoding is not done.
int SdlRenderer::Texture(std::string_view name) {
    auto it = m_names.find(name);
    if (it != m_names.end()) return it->second;
    DecodedPicture decoded;
    SDL_Surface* surf = nullptr;
    std::string why;
    if (auto p = m_pending.find(name); p != m_pending.end()) {
        // Taken out before the erase, which destroys the map entry holding it.
        const PictureDecoder::Ticket t = std::move(p->second);
        m_pending.erase(p);
        std::vector<uint8_t> bytes;
        // A picture the decoder does not take (or a damaged one) goes the general way, which
        // also says what is wrong with it. No ticket: the provider had no such picture.
        if (t)
            surf = m_decoder->Wait(t, decoded, bytes) ? SurfaceOver(decoded) : SurfaceFromBytes(bytes, why);
        else
            why = "is not in the content";
    } else {
        surf = LoadSurface(name, why);
    }
    int id = -1;
    if (surf) {
        const Vec2 size{float(surf->w), float(surf->h)};
        if (!m_r) {
            // No renderer yet: its texture is made when one is attached.
            id = AddTexture(nullptr, size);
            m_sourceOf[id] = std::string(name);
            Waiting& w = m_waiting[id];
            w.surface = surf;
            // The surface may only borrow these pixels, so their owner moves in beside it. Moving
            // the owner leaves the buffer where it is, and the surface's pointer stays good.
            w.pixels = std::move(decoded);
            // The waiting entry owns the surface now; clearing this keeps the free below from
            // touching it.
            surf = nullptr;
        } else if (SDL_Texture* t = SDL_CreateTextureFromSurface(m_r, surf)) {
            id = AddTexture(t, size);
            m_sourceOf[id] = std::string(name);
        }
        if (surf) SDL_FreeSurface(surf);
    } else {
        Log::Error("SdlRenderer Texture error: " + std::string(name) + " " + why);
    }
    m_names.emplace(std::string(name), id);
    return id;
}

void SdlRenderer::Prefetch(std::string_view name) {
    // Only content pictures: a file path is read by the general loader, which goes by its name.
    if (!m_provider || name.empty() || name == "@circle") return;
    if (m_names.find(name) != m_names.end() || m_pending.find(name) != m_pending.end()) return;
    std::vector<uint8_t> bytes;
    PictureDecoder::Ticket t;
    // The provider is asked here, on the caller's thread, and only once for this picture.
    if (m_provider(name, bytes)) {
        if (!m_decoder) m_decoder = std::make_unique<PictureDecoder>();
        t = m_decoder->Decode(std::move(bytes));
    }
    // Stored even without a ticket, so that a picture the provider lacks is not asked for again
    // and Texture() can report it.
    m_pending.emplace(std::string(name), std::move(t));
}

// Known as soon as the picture is loaded, even before its texture exists; an unknown id gives the
// default Vec2.
Vec2 SdlRenderer::TextureSize(int tex) const {
    return tex >= 0 && tex < int(m_sizes.size()) ? m_sizes[size_t(tex)] : Vec2{};
}

// Makes a grey copy under an id of its own. Pixels are not kept after upload, so the picture is
// loaded again from its recorded name; glyph pages and grey copies have no such name and give -1.
int SdlRenderer::GreyTexture(int tex) {
    if (auto it = m_grey.find(tex); it != m_grey.end()) return it->second;
    // Returned without being recorded, so the same call can succeed once a renderer is attached.
    if (!m_r) return -1;
    int id = -1;
    auto src = m_sourceOf.find(tex);
    std::string why;
    SDL_Surface* loaded = src != m_sourceOf.end() ? LoadSurface(src->second, why) : nullptr;
    // A fixed format, so the shifts below find red, green and blue whatever the picture was stored
    // as.
    SDL_Surface* s = loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    if (s) {
        for (int y = 0; y < s->h; ++y) {
            auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
            for (int x = 0; x < s->w; ++x) {
                const Uint32 p = row[x];
                // Brightness weights of 77, 150 and 29 add up to 256, so the shift by 8 keeps
                // white at 255; pure red becomes 255 * 77 / 256 = 76.
                const Uint32 l = (((p >> 16) & 255) * 77 + ((p >> 8) & 255) * 150 + (p & 255) * 29) >> 8;
                row[x] = (p & 0xFF000000u) | l << 16 | l << 8 | l;
            }
        }
        if (SDL_Texture* t = SDL_CreateTextureFromSurface(m_r, s)) id = AddTexture(t, {float(s->w), float(s->h)});
        SDL_FreeSurface(s);
    }
    if (loaded) SDL_FreeSurface(loaded);
    m_grey[tex] = id;
    return id;
}

void SdlRenderer::Present() { SDL_RenderPresent(m_r); }

// The first call waits for the font worker if one was started, or opens the font on this thread.
// It is tried once: after a failure the base class's metrics serve from then on.
FontMetrics& SdlRenderer::Fonts() {
    if (!m_fontTried) {
        m_fontTried = true;
        m_font = m_fontOpening.valid() ? m_fontOpening.get() : std::make_unique<SdlFont>();
        if (m_font->Ok()) m_metrics = std::make_unique<SdlMetrics>(*m_font);
    }
    if (m_metrics) return *m_metrics;
    return Renderer::Fonts();
}

bool SdlRenderer::Glyph(char32_t c, int pixelSize, GlyphImage& out) {
    // Character and size share one key: 'A' (65) at 32 pixels is 65 * 65536 + 32 = 4259872. Sizes
    // must stay below 65536 to be told apart.
    const uint64_t key = uint64_t(c) << 16 | uint64_t(pixelSize & 0xFFFF);
    if (auto it = m_glyphs.find(key); it != m_glyphs.end()) {
        out = it->second;
        return out.texture >= 0;
    }
    if (!m_r) return false;  // glyph pages are textures: none before a renderer
    // Called for its effect: it fills m_font and m_metrics, which the next lines read.
    Fonts();
    GlyphImage g;
    TTF_Font* f = m_metrics ? m_font->At(pixelSize) : nullptr;
    // Drawn in white, so the vertex colour alone decides the text colour.
    SDL_Surface* raw = f ? TTF_RenderGlyph32_Blended(f, Uint32(c), SDL_Color{255, 255, 255, 255}) : nullptr;
    SDL_Surface* s = raw ? SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    if (raw) SDL_FreeSurface(raw);
    if (s) {
        // Crop to the inked pixels: the rendered surface spans the whole line height.
        int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
        for (int y = 0; y < s->h; ++y) {
            const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
            for (int x = 0; x < s->w; ++x)
                if (row[x] >> 24)
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
        // Both ends are inclusive: ink in columns 3 to 12 is 10 wide. Without ink, as for a space,
        // x1 is still -1 and no place is taken.
        const int w = x1 - x0 + 1, h = y1 - y0 + 1;
        Page* page = x1 >= 0 && w + 2 <= kPageSize && h + 2 <= kPageSize ? PlaceGlyph(w, h) : nullptr;
        if (page) {
            // The glyph goes up with a clear one-pixel frame: all that smooth scaling reads of
            // its neighbourhood, so the rest of the page never needs clearing.
            const int fw = w + 2;
            m_glyphScratch.assign(size_t(fw) * size_t(h + 2), 0);
            for (int y = 0; y < h; ++y)
                std::memcpy(&m_glyphScratch[size_t(y + 1) * size_t(fw) + 1],
                            static_cast<const Uint8*>(s->pixels) + (y0 + y) * s->pitch + x0 * 4, size_t(w) * 4);
            const SDL_Rect framed{page->x, page->y, fw, h + 2};
            SDL_UpdateTexture(m_textures[size_t(page->texture)], &framed, m_glyphScratch.data(), fw * 4);
            // The source rectangle leaves out the frame, so the glyph is drawn at its inked size.
            const SDL_Rect dst{page->x + 1, page->y + 1, w, h};
            g.texture = page->texture;
            g.src = {float(dst.x), float(dst.y), float(w), float(h)};
            // The surface's top row is the font's ascent above the baseline.
            g.offset = {float(x0), float(TTF_FontAscent(f) - y0)};
            g.size = {float(w), float(h)};
            // PlaceGlyph() only finds the spot; the shelf moves on here, after the upload, and
            // grows to its tallest glyph.
            page->x += w + 2;
            page->shelf = std::max(page->shelf, h + 2);
        }
        SDL_FreeSurface(s);
    }
    // Glyphs without a picture are cached as well, with no texture, so a space is not rendered
    // again for each use.
    m_glyphs.emplace(key, g);
    out = g;
    return g.texture >= 0;
}

// Fills shelves from left to right, top to bottom, on the last page only. The returned pointer is
// good until the next page is added, which may move the vector's contents.
SdlRenderer::Page* SdlRenderer::PlaceGlyph(int w, int h) {
    if (!m_pages.empty()) {
        Page& p = m_pages.back();
        // With x at 1000, a glyph 30 wide would end at 1032, past 1024, so it starts the next
        // shelf below the tallest glyph of this one.
        if (p.x + w + 2 > kPageSize) {  // next shelf
            p.x = 0;
            p.y += p.shelf;
            p.shelf = 0;
        }
        // Too low on the page: a new page is begun, and the space left here is not used again.
        if (p.y + h + 2 <= kPageSize) return &p;
    }
    SDL_Texture* t = SDL_CreateTexture(m_r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kPageSize, kPageSize);
    if (!t) return nullptr;
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    Page p;
    p.texture = AddTexture(t, {float(kPageSize), float(kPageSize)});
    m_pages.push_back(p);
    return &m_pages.back();
}

// The caller frees the surface. Call it after drawing and before Present(), since the back
// buffer's contents are undefined after presenting.
SDL_Surface* SdlRenderer::ReadPixels() {
    if (!m_r) return nullptr;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(m_r, &w, &h);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
    if (!s) return nullptr;
    // Draw calls may still be queued by batching; they have to reach the target before it is read.
    SDL_RenderFlush(m_r);
    if (SDL_RenderReadPixels(m_r, nullptr, SDL_PIXELFORMAT_RGB24, s->pixels, s->pitch) != 0) {
        SDL_FreeSurface(s);
        return nullptr;
    }
    return s;
}

// Writes beside the target and renames over it, so a reader finds either the old picture or the
// whole new one, and a failed write leaves the old one as it was.
bool SavePngAtomically(SDL_Surface* s, const std::string& path) {
    if (!s || path.empty()) return false;
    const std::string tmp = path + ".tmp";
    if (IMG_SavePNG(s, tmp.c_str()) != 0) {
        Log::Error("SavePng error: " + path + " " + IMG_GetError());
        return false;
    }
    // The data is synced before the rename; otherwise a power cut could leave the final name on an
    // incomplete file. If the file cannot be reopened, the save goes on without the sync.
    const int fd = ::open(tmp.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        Log::Error("SavePng error: cannot rename to " + path);
        std::remove(tmp.c_str());
        return false;
    }
    const size_t slash = path.find_last_of('/');
    // "a/b.png" gives "a", "/b.png" gives "/", and a bare "b.png" gives the current directory.
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    // The rename is a change to the directory, so that is synced too. The picture is already in
    // place, so a failure here does not change the result.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace eng
