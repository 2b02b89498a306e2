// bw_iconscale: writes a square PNG of the given size from a picture of the content, for the desktop icons.
//   bw_iconscale IN.png SIZE OUT.png
#include <cstdio>
#include <cstdlib>

#include <SDL.h>
#include <SDL_image.h>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bw_iconscale IN.png SIZE OUT.png\n");
        return 2;
    }
    const int size = std::atoi(argv[2]);
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "bw_iconscale: SIZE must be 16 to 1024\n");
        return 2;
    }
    SDL_Surface* loaded = IMG_Load(argv[1]);
    if (!loaded) {
        std::fprintf(stderr, "bw_iconscale: %s: %s\n", argv[1], IMG_GetError());
        return 1;
    }
    // Linear stretching needs both sides in the same 32-bit format.
    SDL_Surface* in = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
    int rc = 1;
    if (in && out && SDL_SoftStretchLinear(in, nullptr, out, nullptr) == 0 && IMG_SavePNG(out, argv[3]) == 0)
        rc = 0;
    else
        std::fprintf(stderr, "bw_iconscale: %s\n", SDL_GetError());
    SDL_FreeSurface(out);
    SDL_FreeSurface(in);
    SDL_FreeSurface(loaded);
    return rc;
}
