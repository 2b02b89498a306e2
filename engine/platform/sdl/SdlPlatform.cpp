#include "engine/platform/sdl/SdlPlatform.h"

#include <SDL.h>
#include <SDL_image.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "engine/platform/web/WebPage.h"
#endif

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/platform/WindowFit.h"
#include "engine/platform/sdl/SdlEvents.h"
#include "engine/platform/sdl/SdlPads.h"
#include "engine/platform/sdl/SdlRenderer.h"
#include "engine/render/SceneDrawer.h"
#include "engine/scene/World.h"

namespace eng {

#ifdef __EMSCRIPTEN__
namespace {
struct PageLoop {
    World* world = nullptr;
    double last = 0;    // ms, the page's clock
    double drawMs = 0;  // of the frame running now
};
PageLoop g_loop;
}  // namespace
#endif

struct SdlState {
    SDL_Window* window = nullptr;
    SdlRenderer renderer;
    World* lastWorld = nullptr;
    bool quit = false;
    bool inited = false;
    bool textOn = false;
    bool vsync = false;  // presenting waits for the display; otherwise Run paces the frames
    WindowPlacement normal;  // the last placement while neither fullscreen nor maximised
    std::unique_ptr<SdlPads> pads;  // null when the controller subsystem would not start
};

namespace {

constexpr int kMinWindowW = 240, kMinWindowH = 320;

// Remembers where the window stands while it is a normal window, so that leaving fullscreen or
// quitting from it keeps the player's own size.
void NoteNormalPlacement(SdlState& s) {
    if (!s.window) return;
    const Uint32 f = SDL_GetWindowFlags(s.window);
    if (f & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) return;
    WindowPlacement p;
    SDL_GetWindowPosition(s.window, &p.x, &p.y);
    SDL_GetWindowSize(s.window, &p.w, &p.h);
    if (p.Known()) s.normal = p;
}

}  // namespace

SdlPlatform::SdlPlatform() : m_s(std::make_unique<SdlState>()) {}

SdlPlatform::~SdlPlatform() {
    SDL_Renderer* r = m_s->renderer.Sdl();
    m_s->renderer.Attach(nullptr);
    if (r) SDL_DestroyRenderer(r);
    if (m_s->window) SDL_DestroyWindow(m_s->window);
    if (m_s->pads) {
        m_s->pads.reset();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    if (m_s->inited) {
        IMG_Quit();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
}

#ifndef __EMSCRIPTEN__
namespace {
constexpr double kFrameSeconds = 1.0 / 60;
}
#endif

bool SdlPlatform::Open(const std::string& title, int width, int height) {
    return OpenWindow(title, width, height) && OpenRenderer();
}

bool SdlPlatform::OpenWindow(const std::string& title, int width, int height) {
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    // The click that brings the focus back is also a click on what it lands on.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Log::Error(std::string("SdlPlatform Open error: ") + SDL_GetError());
        return false;
    }
    m_s->inited = true;
    // Without a display SDL falls back to a windowless driver; a player asked for a window, so say
    // so instead of running unseen. Choosing such a driver on purpose (SDL_VIDEODRIVER) is allowed.
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string d = driver ? driver : "";
    if ((d == "offscreen" || d == "dummy") && !SDL_getenv("SDL_VIDEODRIVER")) {
        Log::Error("SdlPlatform Open error: no display to open a window on (is DISPLAY or WAYLAND_DISPLAY set?); "
                   "--headless runs without one");
        return false;
    }
    IMG_Init(IMG_INIT_PNG);
    // Gamepads are a bonus: without them the window still plays by mouse and keyboard.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
        m_s->pads = std::make_unique<SdlPads>();
    else
        Log::Error(std::string("SdlPlatform gamepad error: ") + SDL_GetError());
    if (width <= 0 || height <= 0) {
        // Portrait, 85% of the usable desktop height, the game's 1080 x 2340 aspect.
        SDL_Rect usable{0, 0, 1280, 800};
        SDL_GetDisplayUsableBounds(0, &usable);
        height = std::max(480, int(usable.h * 0.85f));
        width = height * 1080 / 2340;
    }
#ifdef __EMSCRIPTEN__
    // The page sizes the canvas itself (WebPage): SDL's own resizable canvas would take the whole page.
    const Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
#else
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
#endif
    m_s->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!m_s->window) {
        Log::Error(std::string("SdlPlatform Open error: ") + SDL_GetError());
        return false;
    }
    SDL_SetWindowMinimumSize(m_s->window, kMinWindowW, kMinWindowH);
#ifdef __EMSCRIPTEN__
    WebPage::FollowWindow(m_s->window);
#endif
    NoteNormalPlacement(*m_s);
    m_s->renderer.SetWindow(m_s->window);
    m_s->renderer.OpenFontsAside();
    // Text input stays off until a text field takes the focus, so keys do not open the IME.
    SDL_StopTextInput();
    return true;
}

bool SdlPlatform::OpenRenderer() {
    if (!m_s->window) return false;
    // A second call changes nothing and reports success.
    if (m_s->renderer.Sdl()) return true;
    SDL_Renderer* r = SDL_CreateRenderer(m_s->window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // The software renderer is the fallback when no accelerated one can be made.
    if (!r) r = SDL_CreateRenderer(m_s->window, -1, SDL_RENDERER_SOFTWARE);
    if (!r) {
        Log::Error(std::string("SdlPlatform Open error: ") + SDL_GetError());
        return false;
    }
    SDL_RendererInfo info{};
    // Vsync is a request that may not be granted, and the fallback does not ask for it, so the
    // flags are read back. Run relies on the answer to decide whether it has to wait itself.
    m_s->vsync = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
    m_s->renderer.Attach(r);
    return true;
}

// Null until the window is open. After that the object exists even while OpenRenderer is still to
// come.
Renderer* SdlPlatform::GetRenderer() { return m_s->window ? &m_s->renderer : nullptr; }

void SdlPlatform::Quit() { m_s->quit = true; }
bool SdlPlatform::QuitRequested() const { return m_s->quit; }

void SdlPlatform::SetTextInput(bool on, Rect area) {
    if (!m_s->window) return;
    if (on) {
        int ww = 1, wh = 1, ow = 1, oh = 1;
        SDL_GetWindowSize(m_s->window, &ww, &wh);
        SDL_GetRendererOutputSize(m_s->renderer.Sdl(), &ow, &oh);
        // The reverse of the scale in PollInput: output pixels back to window coordinates. The
        // rectangle's top edge, area.y + area.h in y-up pixels, becomes its SDL y. With oh = 2000,
        // y = 300, h = 100 and ky = 0.5 that is 800.
        const float kx = float(ww) / float(std::max(1, ow)), ky = float(wh) / float(std::max(1, oh));
        SDL_Rect r{int(area.x * kx), int((float(oh) - area.y - area.h) * ky), int(area.w * kx), int(area.h * ky)};
        SDL_SetTextInputRect(&r);
        // The rectangle is updated on each call with on set, but text input is started just once,
        // so a field that moves does not restart it.
        if (!m_s->textOn) SDL_StartTextInput();
    } else if (m_s->textOn) {
        SDL_StopTextInput();
    }
    m_s->textOn = on;
}

bool SdlPlatform::TextInputActive() const { return m_s->textOn; }

void SdlPlatform::SetFullscreen(bool on) {
    if (!m_s->window) {
        m_fullscreen = on;
        return;
    }
    if (on) NoteNormalPlacement(*m_s);
    if (SDL_SetWindowFullscreen(m_s->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        Log::Error(std::string("SdlPlatform SetFullscreen error: ") + SDL_GetError());
        return;
    }
    m_fullscreen = on;
    // Back in a window, at the player's own size and place (also one stored while fullscreen).
    if (!on && m_s->normal.Known()) {
        SDL_SetWindowSize(m_s->window, m_s->normal.w, m_s->normal.h);
        SDL_SetWindowPosition(m_s->window, m_s->normal.x, m_s->normal.y);
    }
}

WindowPlacement SdlPlatform::Placement() const {
#ifdef __EMSCRIPTEN__
    return {};  // the page places and sizes the canvas: there is no placement to keep
#else
    return m_s->normal;
#endif
}

bool SdlPlatform::SetPlacement(const WindowPlacement& want) {
    if (!m_s->window || !want.Known()) return false;
    std::vector<WindowPlacement> displays;
    for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
        SDL_Rect r{};
        if (SDL_GetDisplayUsableBounds(i, &r) == 0 && r.w > 0 && r.h > 0) displays.push_back({r.x, r.y, r.w, r.h});
    }
    const WindowPlacement p = FitOnDisplays(want, displays, kMinWindowW, kMinWindowH);
    m_s->normal = p;
    // A fullscreen window takes it on when it leaves fullscreen; moving it now would undo the
    // fullscreen on some window systems.
    if (SDL_GetWindowFlags(m_s->window) & SDL_WINDOW_FULLSCREEN) return true;
    SDL_SetWindowSize(m_s->window, p.w, p.h);
    SDL_SetWindowPosition(m_s->window, p.x, p.y);
    return true;
}

void SdlPlatform::PollInput(World& world) {
    Input::BeginFrame();
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(m_s->window, &ww, &wh);
    SDL_GetRendererOutputSize(m_s->renderer.Sdl(), &ow, &oh);
    SdlEventMapper map{float(ow) / float(std::max(1, ww)), float(oh) / float(std::max(1, wh)), float(ow), float(oh),
                       m_s->textOn};
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) m_s->quit = true;
#ifdef __EMSCRIPTEN__
        if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_FINGERDOWN || e.type == SDL_KEYDOWN) WebPage::NoteActivation();
#endif
        if (e.type == SDL_WINDOWEVENT &&
            (e.window.event == SDL_WINDOWEVENT_MOVED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
            NoteNormalPlacement(*m_s);
            // The window manager may have left fullscreen by itself.
            m_fullscreen = (SDL_GetWindowFlags(m_s->window) & SDL_WINDOW_FULLSCREEN) != 0;
        }
        map.Translate(e);
        if (m_s->pads) m_s->pads->Handle(e, world.GetTime().unscaledTime);
    }
    // Held pad directions repeat on the frame's real clock, so a paused game repeats nothing.
    if (m_s->pads) m_s->pads->Tick(world.GetTime().unscaledTime);
}

void SdlPlatform::Draw(World& world) {
#ifdef __EMSCRIPTEN__
    const double start = emscripten_get_now();
#endif
    m_s->lastWorld = &world;
    SceneDrawer::Draw(world, m_s->renderer);
    m_s->renderer.Present();
#ifdef __EMSCRIPTEN__
    g_loop.drawMs += emscripten_get_now() - start;
#endif
}

bool SdlPlatform::SetClipboardText(const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; }

std::string SdlPlatform::ClipboardText() const {
    if (!SDL_HasClipboardText()) return {};
    char* clip = SDL_GetClipboardText();
    std::string s = clip ? clip : "";
    SDL_free(clip);
    return s;
}

bool SdlPlatform::SaveScreenshot(const std::string& path) {
    if (!m_s->renderer.Sdl() || !m_s->lastWorld) return false;
    SceneDrawer::Draw(*m_s->lastWorld, m_s->renderer);
    SDL_Surface* s = m_s->renderer.ReadPixels();
    const bool ok = SavePngAtomically(s, path);
    if (s) SDL_FreeSurface(s);
    return ok;
}

#ifdef __EMSCRIPTEN__
namespace {

// One frame each time the browser draws the page (requestAnimationFrame).
void PageFrame(void* arg) {
    auto* loop = static_cast<PageLoop*>(arg);
    const double now = emscripten_get_now();
    // A hidden tab or a stall counts as one long frame of at most 0.1 s, as on the desktop.
    const float dt = float(std::min(0.1, (now - loop->last) / 1000.0));
    loop->last = now;
    loop->drawMs = 0;
    loop->world->Frame(dt);
    WebPage::NoteFrame(emscripten_get_now() - now, loop->drawMs);
}
}  // namespace

// The browser owns the loop: this only hands it the frames and returns at once, so the world and
// this platform must outlive the call (the page keeps them for its whole life).
void SdlPlatform::Run(World& world) {
    world.SetPlatform(this);
    g_loop.world = &world;
    g_loop.last = emscripten_get_now();
    emscripten_set_main_loop_arg(PageFrame, &g_loop, 0, 0);
}
#else
void SdlPlatform::Run(World& world) {
    world.SetPlatform(this);
    const double freq = double(SDL_GetPerformanceFrequency());
    Uint64 last = SDL_GetPerformanceCounter();
    while (!m_s->quit) {
        const Uint64 now = SDL_GetPerformanceCounter();
        // A stall (window drag, debugger) counts as one long frame of at most 0.1 s.
        const float dt = float(std::min(0.1, double(now - last) / freq));
        last = now;
        world.Frame(dt);
        if (!m_s->vsync) {
            // No vsync (software renderer): hold the frame rate at 60 instead of spinning.
            const double spent = double(SDL_GetPerformanceCounter() - now) / freq;
            if (spent < kFrameSeconds) SDL_Delay(Uint32((kFrameSeconds - spent) * 1000));
        }
    }
}
#endif

}  // namespace eng
