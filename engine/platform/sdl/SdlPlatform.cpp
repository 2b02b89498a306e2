#include "engine/platform/sdl/SdlPlatform.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneDrawer.h"
#include "engine/scene/World.h"

namespace eng {

class SdlRenderer : public Renderer {
public:
    SDL_Renderer* r = nullptr;
    std::map<std::string, int, std::less<>> names;
    std::vector<SDL_Texture*> textures;
    std::vector<Vec2> sizes;

    ~SdlRenderer() override {
        for (SDL_Texture* t : textures)
            if (t) SDL_DestroyTexture(t);
    }
    Vec2 ScreenSize() const override {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(r, &w, &h);
        return {float(w), float(h)};
    }
    void Clear(Color c) override {
        SDL_SetRenderDrawColor(r, Uint8(c.r * 255), Uint8(c.g * 255), Uint8(c.b * 255), 255);
        SDL_RenderClear(r);
    }
    SDL_FRect Dst(const ScreenQuad& q) const {
        const float h = ScreenSize().y;
        return {q.centre.x - q.size.x / 2, h - (q.centre.y + q.size.y / 2), q.size.x, q.size.y};
    }
    void FillQuad(const ScreenQuad& q, Color c) override {
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
        if (std::fabs(q.rotation) < 0.01f) {
            SDL_SetRenderDrawColor(r, Uint8(c.r * 255), Uint8(c.g * 255), Uint8(c.b * 255), Uint8(c.a * 255));
            SDL_FRect d = Dst(q);
            SDL_RenderFillRectF(r, &d);
            return;
        }
        const float h = ScreenSize().y;
        const float a = q.rotation * kPi / 180.f, cs = std::cos(a), sn = std::sin(a);
        SDL_Color col{Uint8(c.r * 255), Uint8(c.g * 255), Uint8(c.b * 255), Uint8(c.a * 255)};
        SDL_Vertex v[4];
        const float hx = q.size.x / 2, hy = q.size.y / 2;
        const float cx[4] = {-hx, hx, hx, -hx}, cy[4] = {-hy, -hy, hy, hy};
        for (int i = 0; i < 4; ++i) {
            const float x = q.centre.x + cx[i] * cs - cy[i] * sn;
            const float y = q.centre.y + cx[i] * sn + cy[i] * cs;
            v[i] = {{x, h - y}, col, {0, 0}};
        }
        const int idx[6] = {0, 1, 2, 0, 2, 3};
        SDL_RenderGeometry(r, nullptr, v, 4, idx, 6);
    }
    void DrawTexture(int tex, const ScreenQuad& q, Color c, Rect src) override {
        if (tex < 0 || tex >= int(textures.size()) || !textures[size_t(tex)]) return;
        SDL_Texture* t = textures[size_t(tex)];
        SDL_SetTextureColorMod(t, Uint8(c.r * 255), Uint8(c.g * 255), Uint8(c.b * 255));
        SDL_SetTextureAlphaMod(t, Uint8(std::clamp(c.a, 0.f, 1.f) * 255));
        SDL_FRect d = Dst(q);
        SDL_Rect s{int(src.x), int(src.y), int(src.w), int(src.h)};
        SDL_RenderCopyExF(r, t, src.w > 0 ? &s : nullptr, &d, -q.rotation, nullptr, SDL_FLIP_NONE);
    }
    int Texture(std::string_view name) override {
        auto it = names.find(name);
        if (it != names.end()) return it->second;
        SDL_Surface* surf = nullptr;
        std::vector<uint8_t> bytes;
        if (m_provider && m_provider(name, bytes)) {
            surf = IMG_Load_RW(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), 1);
        } else {
            surf = IMG_Load(std::string(name).c_str());
        }
        int id = -1;
        if (surf) {
            SDL_Texture* t = SDL_CreateTextureFromSurface(r, surf);
            if (t) {
                SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
                id = int(textures.size());
                textures.push_back(t);
                sizes.push_back({float(surf->w), float(surf->h)});
            }
            SDL_FreeSurface(surf);
        } else {
            Log::Error("SdlRenderer Texture error: " + std::string(name) + " " + IMG_GetError());
        }
        names.emplace(std::string(name), id);
        return id;
    }
    Vec2 TextureSize(int tex) const override { return tex >= 0 && tex < int(sizes.size()) ? sizes[size_t(tex)] : Vec2{}; }
    void Present() override { SDL_RenderPresent(r); }
};

struct SdlState {
    SDL_Window* window = nullptr;
    SdlRenderer renderer;
    bool quit = false;
    bool inited = false;
};

SdlPlatform::SdlPlatform() : m_s(std::make_unique<SdlState>()) {}

SdlPlatform::~SdlPlatform() {
    for (SDL_Texture* t : m_s->renderer.textures)
        if (t) SDL_DestroyTexture(t);
    m_s->renderer.textures.clear();
    if (m_s->renderer.r) SDL_DestroyRenderer(m_s->renderer.r);
    if (m_s->window) SDL_DestroyWindow(m_s->window);
    if (m_s->inited) {
        IMG_Quit();
        SDL_Quit();
    }
}

bool SdlPlatform::Open(const std::string& title, int width, int height) {
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Log::Error(std::string("SdlPlatform Open error: ") + SDL_GetError());
        return false;
    }
    m_s->inited = true;
    IMG_Init(IMG_INIT_PNG);
    if (width <= 0 || height <= 0) {
        // Portrait, 85% of the usable desktop height, the game's 1080 x 2340 aspect.
        SDL_Rect usable{0, 0, 1280, 800};
        SDL_GetDisplayUsableBounds(0, &usable);
        height = std::max(480, int(usable.h * 0.85f));
        width = height * 1080 / 2340;
    }
    m_s->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!m_s->window) {
        Log::Error(std::string("SdlPlatform Open error: ") + SDL_GetError());
        return false;
    }
    m_s->renderer.r = SDL_CreateRenderer(m_s->window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!m_s->renderer.r) m_s->renderer.r = SDL_CreateRenderer(m_s->window, -1, SDL_RENDERER_SOFTWARE);
    if (!m_s->renderer.r) {
        Log::Error(std::string("SdlPlatform Open error: ") + SDL_GetError());
        return false;
    }
    SDL_SetRenderDrawBlendMode(m_s->renderer.r, SDL_BLENDMODE_BLEND);
    return true;
}

Renderer* SdlPlatform::GetRenderer() { return m_s->renderer.r ? &m_s->renderer : nullptr; }

void SdlPlatform::Quit() { m_s->quit = true; }
bool SdlPlatform::QuitRequested() const { return m_s->quit; }

void SdlPlatform::PollInput(World&) {
    Input::BeginFrame();
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(m_s->window, &ww, &wh);
    SDL_GetRendererOutputSize(m_s->renderer.r, &ow, &oh);
    const float kx = float(ow) / float(std::max(1, ww)), ky = float(oh) / float(std::max(1, wh));
    auto toScreen = [&](float x, float y) { return Vec2{x * kx, float(oh) - y * ky}; };
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: m_s->quit = true; break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                Input::Push({e.type == SDL_MOUSEBUTTONDOWN ? PointerEvent::Kind::Down : PointerEvent::Kind::Up,
                             toScreen(float(e.button.x), float(e.button.y)), 0, 0});
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                Input::Push({PointerEvent::Kind::Move, toScreen(float(e.motion.x), float(e.motion.y)), 0, 0});
                break;
            case SDL_MOUSEWHEEL: {
                int mx = 0, my = 0;
                SDL_GetMouseState(&mx, &my);
                Input::Push({PointerEvent::Kind::Wheel, toScreen(float(mx), float(my)), 0, e.wheel.preciseY});
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERUP:
            case SDL_FINGERMOTION: {
                const PointerEvent::Kind k = e.type == SDL_FINGERDOWN ? PointerEvent::Kind::Down
                                             : e.type == SDL_FINGERUP ? PointerEvent::Kind::Up
                                                                      : PointerEvent::Kind::Move;
                Input::Push({k, {e.tfinger.x * float(ow), float(oh) - e.tfinger.y * float(oh)}, int(e.tfinger.fingerId), 0});
                break;
            }
            default: break;
        }
    }
}

void SdlPlatform::Draw(World& world) {
    SceneDrawer::Draw(world, m_s->renderer);
    m_s->renderer.Present();
}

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
    }
}

}  // namespace eng
