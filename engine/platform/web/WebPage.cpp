#include "engine/platform/web/WebPage.h"

#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace eng {

namespace {

// The game's page is 1080 x 2340 (a phone held upright).
constexpr double kPortrait = 1080.0 / 2340.0;

SDL_Window* g_window = nullptr;
bool g_activated = false;
bool g_firstFrame = true;

// The last frames' costs (whole, and without their drawing) in a ring, read (and emptied) by the
// page's debug hook.
std::array<float, 4096> g_frameMs{};
std::array<float, 4096> g_updateMs{};
size_t g_frameCount = 0;

void Fit() {
    if (!g_window) return;
    const double w = EM_ASM_DOUBLE({ return window.innerWidth; });
    const double h = EM_ASM_DOUBLE({ return window.innerHeight; });
    if (w < 1 || h < 1) return;
    // A window about as upright as a phone (or more) is used whole; a wider one gets the phone's
    // shape at its full height, and the page's background at the sides.
    int cw = int(w), ch = int(h);
    if (w / h > kPortrait * 1.6) cw = std::max(1, int(h * kPortrait));
    int oldW = 0, oldH = 0;
    SDL_GetWindowSize(g_window, &oldW, &oldH);
    if (oldW != cw || oldH != ch) SDL_SetWindowSize(g_window, cw, ch);
}

EM_BOOL OnResize(int, const EmscriptenUiEvent*, void*) {
    Fit();
    return EM_FALSE;
}

}  // namespace

void WebPage::FollowWindow(SDL_Window* window) {
    g_window = window;
    Fit();
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnResize);
}

void WebPage::NoteActivation() { g_activated = true; }
bool WebPage::UserActivated() { return g_activated; }

void WebPage::NoteFrame(double ms, double drawMs) {
    g_frameMs[g_frameCount % g_frameMs.size()] = float(ms);
    g_updateMs[g_frameCount % g_updateMs.size()] = float(std::max(0.0, ms - drawMs));
    ++g_frameCount;
    if (g_firstFrame) {
        g_firstFrame = false;
        // The page's own clock at the first presented frame, for the page test and the figures.
        EM_ASM({ Module.bwFirstFrameMs = performance.now(); });
    }
}

}  // namespace eng

// The costs of the frames since the last call, oldest first, in milliseconds (at most the last
// 4096): {"Frame": [whole frames], "Update": [the same frames without their drawing]}.
extern "C" EMSCRIPTEN_KEEPALIVE const char* bw_frame_times() {
    static std::string out;
    using eng::g_frameCount;
    const size_t n = std::min(g_frameCount, eng::g_frameMs.size());
    char buf[32];
    auto list = [&](const std::array<float, 4096>& ring) {
        out += "[";
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(buf, sizeof buf, "%s%.3f", i ? "," : "", double(ring[(g_frameCount - n + i) % ring.size()]));
            out += buf;
        }
        out += "]";
    };
    out = "{\"Frame\":";
    list(eng::g_frameMs);
    out += ",\"Update\":";
    list(eng::g_updateMs);
    out += "}";
    g_frameCount = 0;
    return out.c_str();
}
