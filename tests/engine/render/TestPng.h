#pragma once
// Test pictures written with libpng in any of its kinds.
#include <png.h>

#include <cstdint>
#include <vector>

namespace testpng {

// How a test picture is written.
struct PngKind {
    int colour = PNG_COLOR_TYPE_RGBA;
    int depth = 8;
    bool interlaced = false;
    bool gamma = false;       // a gAMA chunk
    bool transparent = false;  // a tRNS chunk (a transparent colour for RGB)
};

inline void WriteToVector(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
inline void NoFlush(png_structp) {}

// A w x h picture whose pixels vary in every channel (so that the writer uses every row filter).
inline std::vector<uint8_t> MakePng(int w, int h, const PngKind& k, unsigned seed = 1) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, WriteToVector, NoFlush);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), k.depth, k.colour,
                 k.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette(16);
    if (k.colour == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < 16; ++i) palette[size_t(i)] = {png_byte(i * 16), png_byte(255 - i * 16), png_byte(i * 7)};
        png_set_PLTE(png, info, palette.data(), 16);
    }
    if (k.gamma) png_set_gAMA(png, info, 1 / 2.2);
    png_color_16 key{0, 10, 20, 30, 0};
    if (k.transparent) png_set_tRNS(png, info, nullptr, 0, &key);
    png_write_info(png, info);
    const int channels = k.colour == PNG_COLOR_TYPE_RGBA         ? 4
                         : k.colour == PNG_COLOR_TYPE_RGB        ? 3
                         : k.colour == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                 : 1;
    const int bytes = k.depth == 16 ? 2 : 1;
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * size_t(channels * bytes));
    unsigned x = seed;
    for (size_t i = 0; i < pixels.size(); ++i) {
        x = x * 1103515245u + 12345u;
        // Smooth ramps with some noise, as painted pictures have.
        pixels[i] = uint8_t((i / size_t(channels * bytes)) % size_t(w) + (x >> 28));
        if (k.colour == PNG_COLOR_TYPE_PALETTE) pixels[i] &= 15;
    }
    std::vector<png_bytep> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) rows[size_t(y)] = pixels.data() + size_t(y) * size_t(w) * size_t(channels * bytes);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}


}  // namespace testpng
