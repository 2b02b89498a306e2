// Decoding the shipped pictures: SDL_image's loader against the plain-PNG decoder, one page
// picture alone (the splash's) and the whole "ui" package serially against the worker threads.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/content/Package.h"
#include "engine/render/PictureDecoder.h"

namespace {
struct Shipped {
    std::vector<uint8_t> page;                  // ui:page_paper
    std::vector<std::vector<uint8_t>> pictures;  // every picture of ui.pack
    Shipped() {
        auto pack = eng::Package::Open(std::string(BW_SHIPPED_DIR) + "/Android/ui.pack", "ui");
        if (!pack) return;
        for (const std::string& name : pack->AssetNames())
            if (auto pic = pack->Get<eng::PictureAsset>(name)) {
                pictures.push_back(pic->png);
                if (name == "page_paper") page = pic->png;
            }
    }
};
const Shipped& Pictures() {
    static const Shipped s;
    return s;
}

bool LoadWithSdlImage(const std::vector<uint8_t>& png) {
    SDL_Surface* s = IMG_Load_RW(SDL_RWFromConstMem(png.data(), int(png.size())), 1);
    if (s) SDL_FreeSurface(s);
    return s != nullptr;
}

void BM_PageSdlImage(benchmark::State& state) {
    const auto& page = Pictures().page;
    if (page.empty()) return state.SkipWithError("no shipped page picture");
    for (auto _ : state) benchmark::DoNotOptimize(LoadWithSdlImage(page));
}
BENCHMARK(BM_PageSdlImage)->Unit(benchmark::kMillisecond);

void BM_PagePlainPng(benchmark::State& state) {
    const auto& page = Pictures().page;
    if (page.empty()) return state.SkipWithError("no shipped page picture");
    for (auto _ : state) {
        eng::DecodedPicture p;
        benchmark::DoNotOptimize(eng::DecodePlainPng(page.data(), page.size(), p));
    }
}
BENCHMARK(BM_PagePlainPng)->Unit(benchmark::kMillisecond);

void BM_UiPicturesSdlImageSerial(benchmark::State& state) {
    const auto& all = Pictures().pictures;
    if (all.empty()) return state.SkipWithError("no shipped pictures");
    for (auto _ : state)
        for (const auto& png : all) benchmark::DoNotOptimize(LoadWithSdlImage(png));
    state.counters["pictures"] = double(all.size());
}
BENCHMARK(BM_UiPicturesSdlImageSerial)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a frame showing all of them waits for: every picture handed to the workers, then each
// one waited for in order (as the draw walk takes them).
void BM_UiPicturesDecoder(benchmark::State& state) {
    const auto& all = Pictures().pictures;
    if (all.empty()) return state.SkipWithError("no shipped pictures");
    eng::PictureDecoder decoder(int(state.range(0)));
    std::vector<eng::PictureDecoder::Ticket> tickets;
    for (auto _ : state) {
        tickets.clear();
        for (const auto& png : all) tickets.push_back(decoder.Decode(png));
        for (const auto& t : tickets) {
            eng::DecodedPicture p;
            std::vector<uint8_t> back;
            benchmark::DoNotOptimize(decoder.Wait(t, p, back));
        }
    }
    state.counters["pictures"] = double(all.size());
}
BENCHMARK(BM_UiPicturesDecoder)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
