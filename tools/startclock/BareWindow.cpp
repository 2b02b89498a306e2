// The reference for the game's start: SDL's video, a window of the game's default size, an
// accelerated vsynced renderer, one cleared frame presented. Says so on stderr with the game's
// own start-up line, then waits to be closed or signalled.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {
const auto g_start = std::chrono::steady_clock::now();
}

int main(int, char**) {
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "bw_bare_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Rect usable{0, 0, 1280, 800};
    SDL_GetDisplayUsableBounds(0, &usable);
    const int h = std::max(480, int(usable.h * 0.85f)), w = h * 1080 / 2340;
    SDL_Window* win = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* r = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) : nullptr;
    if (!r) {
        std::fprintf(stderr, "bw_bare_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetRenderDrawColor(r, 247, 237, 214, 255);
    SDL_RenderClear(r);
    SDL_RenderPresent(r);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_start).count();
    std::fprintf(stderr, "Start-up: first frame presented after %lld ms\n", static_cast<long long>(ms));
    for (bool quit = false; !quit;) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) quit |= e.type == SDL_QUIT;
        SDL_Delay(10);
    }
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(win);
    SDL_Quit();
    return 0;
}
