/*
 * Renders a world into an SDL surface in memory, putting the work off until pixels are needed.
 * Draw notes which world has a frame waiting, and DrawPending renders it once, on behalf of
 * SaveScreenshot, Pixel, Detach or, in eager mode, Draw itself. If the surface or the renderer
 * cannot be made, Sdl() stays null, and Ok makes Draw and SaveScreenshot return early.
 */
#include "engine/platform/sdl/SoftwarePlatform.h"

#include <SDL.h>
#include <SDL_image.h>

#include "engine/core/Log.h"
#include "engine/platform/sdl/SdlRenderer.h"
#include "engine/render/SceneDrawer.h"
#include "engine/scene/World.h"

namespace eng {

struct SoftwareState {
    SDL_Surface* surface = nullptr;
    SdlRenderer renderer;
};

SoftwarePlatform::SoftwarePlatform(Vec2 screen) : m_s(std::make_unique<SoftwareState>()) {
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    const int w = std::max(1, int(screen.x)), h = std::max(1, int(screen.y));
    m_s->surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!m_s->surface) {
        Log::Error(std::string("SoftwarePlatform error: ") + SDL_GetError());
        return;
    }
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(m_s->surface);
    if (!r) {
        Log::Error(std::string("SoftwarePlatform error: ") + SDL_GetError());
        return;
    }
    m_s->renderer.Attach(r);
}

SoftwarePlatform::~SoftwarePlatform() {
    // The pointer is read first because Attach(nullptr) lets go of it. Textures are freed while
    // their renderer still exists, and the surface goes last because the renderer draws onto it.
    SDL_Renderer* r = m_s->renderer.Sdl();
    m_s->renderer.Attach(nullptr);
    if (r) SDL_DestroyRenderer(r);
    if (m_s->surface) SDL_FreeSurface(m_s->surface);
}

bool SoftwarePlatform::Ok() const { return m_s->renderer.Sdl() != nullptr; }

Renderer* SoftwarePlatform::GetRenderer() { return Ok() ? &m_s->renderer : nullptr; }

void SoftwarePlatform::PollInput(World&) { m_input.Deliver(); }

void SoftwarePlatform::Draw(World& world) {
    if (!Ok()) return;
    // A new frame replaces one that nobody has read, so only the newest is rendered.
    m_pending = &world;
    if (m_eager) DrawPending();
}

void SoftwarePlatform::DrawPending() {
    // A world that ended before its frame was read takes that frame with it.
    if (!m_pending || !World::Alive(m_pending)) {
        m_pending = nullptr;
        return;
    }
    World& world = *m_pending;
    m_pending = nullptr;
    SceneDrawer::Draw(world, m_s->renderer);
    m_s->renderer.Present();
    ++m_drawn;
}

void SoftwarePlatform::Detach(World& world) {
    if (m_pending == &world) DrawPending();
}

bool SoftwarePlatform::SaveScreenshot(const std::string& path) {
    if (!Ok()) return false;
    DrawPending();
    SDL_RenderFlush(m_s->renderer.Sdl());
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(m_s->surface, SDL_PIXELFORMAT_RGB24, 0);
    const bool ok = SavePngAtomically(rgb, path);
    if (rgb) SDL_FreeSurface(rgb);
    return ok;
}

Color SoftwarePlatform::Pixel(int x, int y) {
    SDL_Surface* s = m_s->surface;
    if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return {0, 0, 0, 0};
    DrawPending();
    SDL_RenderFlush(m_s->renderer.Sdl());
    // y counts up from the bottom but surface rows count down from the top: with height 1170, y 0
    // is row 1169.
    const int row = s->h - 1 - y;
    const Uint32 p = *reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + row * s->pitch + x * 4);
    Uint8 r, g, b, a;
    SDL_GetRGBA(p, s->format, &r, &g, &b, &a);
    return Color::Rgba8(r, g, b, a);
}

}  // namespace eng
