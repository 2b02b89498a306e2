// Drawing through the scene graph against drawing the same textures with raw renderer calls,
// on the software renderer (no window): 500 pictures and 100 labels per frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/AllocCounter.h"
#include "engine/core/Random.h"
#include "engine/platform/sdl/SoftwarePlatform.h"
#include "engine/render/Camera2D.h"
#include "engine/render/FontMetrics.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneDrawer.h"
#include "engine/scene/World.h"
#include "engine/ui/Label.h"
#include "engine/ui/Picture.h"

namespace {
constexpr int kPictures = 500, kLabels = 100;
constexpr float kFontSize = 40;

// Builds one set of pictures and labels twice: as nodes in a world, and as precomputed screen
// quads and glyph triangles. SceneFrame draws the first and RawFrame the second. The platform is
// declared before the world that points to it, so it is destroyed after it.
struct RenderScene {
    eng::SoftwarePlatform platform{{540, 1170}};
    eng::World world;
    // The raw path: the same quads, and the glyph quads of the same texts, computed once.
    std::vector<eng::ScreenQuad> quads;
    // Runs parallel to quads: entry i tints quad i.
    std::vector<eng::Color> tints;
    struct Batch {
        int texture;
        std::vector<eng::Vertex> v;
        std::vector<int> idx;
    };
    std::vector<Batch> glyphs;
    int texture = -1;

    RenderScene() {
        world.SetPlatform(&platform);
        world.CreateNode("Camera")->Add<eng::Camera2D>();
        // A fixed seed gives the same positions and tints on each run, so timings of different
        // runs compare the same picture.
        eng::Random::Seed(5);
        eng::Renderer& r = *platform.GetRenderer();
        texture = r.Texture("@circle");
        eng::Node* root = world.CreateNode("Root");
        for (int i = 0; i < kPictures; ++i) {
            eng::Node* n = root->AddChild("pic_" + std::to_string(i));
            const eng::Vec3 pos{eng::Random::Range(-500.f, 500.f), eng::Random::Range(-1100.f, 1100.f)};
            n->SetLocalPosition(pos);
            n->SetSize({60, 60});
            auto& p = n->Add<eng::Picture>();
            p.Sprite = "@circle";
            p.Tint = {eng::Random::Range(0.f, 1.f), 0.5f, 0.8f, 1};
            // World units are halved and shifted to the middle of the 540 by 1170 target: a
            // picture at (100, -200) has its centre at (320, 485), and its 60 units become 30
            // pixels.
            quads.push_back({{270 + pos.x / 2, 585 + pos.y / 2}, {30, 30}, 0});
            tints.push_back(p.Tint);
        }
        for (int i = 0; i < kLabels; ++i) {
            eng::Node* n = root->AddChild("label_" + std::to_string(i));
            const eng::Vec3 pos{eng::Random::Range(-400.f, 400.f), eng::Random::Range(-1100.f, 1100.f)};
            n->SetLocalPosition(pos);
            n->SetSize({300, 60});
            auto& l = n->Add<eng::Label>();
            // Odd labels are Latin and even ones Chinese, so both scripts are laid out.
            l.Text = i % 2 ? "Day " + std::to_string(i) : "第" + std::to_string(i) + "天";
            l.FontSize = kFontSize;
            l.Alignment = eng::TextAlign::UpperLeft;
            // Raw: pen positions from the same font metrics, one batch per label.
            Batch b{-1, {}, {}};
            const std::u32string chars = eng::DecodeUtf8(l.Text);
            // The pen starts at the left edge of the 300 wide label: for pos.x = -50 that is 270 -
            // 200 / 2 = 170.
            float x = 270 + (pos.x - 150) / 2;
            // The top edge lies 30 units above the centre, and the baseline one ascent below it,
            // both halved for the screen. y grows upwards here.
            const float baseline = 585 + (pos.y + 30) / 2 - r.Fonts().Ascent(kFontSize) / 2;
            for (char32_t c : chars) {
                eng::GlyphImage g;
                // Glyphs are requested at 20 pixels, the on-screen half of the font size. A
                // character without an image adds no quad, but the pen still advances past it.
                if (r.Glyph(c, int(kFontSize / 2), g)) {
                    const eng::Vec2 ts = r.TextureSize(g.texture);
                    const float x0 = x + g.offset.x, y0 = baseline + g.offset.y;
                    const int base = int(b.v.size());
                    // Texture coordinates are fractions of the glyph texture: a glyph starting at
                    // pixel 64 of a 256 wide texture gets u0 = 0.25.
                    const float u0 = g.src.x / ts.x, v0 = g.src.y / ts.y, u1 = (g.src.x + g.src.w) / ts.x,
                                v1 = (g.src.y + g.src.h) / ts.y;
                    b.v.push_back({{x0, y0}, eng::Color::White(), {u0, v0}});
                    b.v.push_back({{x0 + g.size.x, y0}, eng::Color::White(), {u1, v0}});
                    b.v.push_back({{x0 + g.size.x, y0 - g.size.y}, eng::Color::White(), {u1, v1}});
                    b.v.push_back({{x0, y0 - g.size.y}, eng::Color::White(), {u0, v1}});
                    // Two triangles share the quad's four corners. base counts the vertices
                    // already in the batch, so the second glyph uses 4, 5, 6 and 4, 6, 7.
                    b.idx.insert(b.idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
                    b.texture = g.texture;
                }
                x += r.Fonts().Advance(c, kFontSize / 2);
            }
            glyphs.push_back(std::move(b));
        }
        world.RunFrames(3, 1.f / 60);  // layouts and glyphs made, steady
    }

    void SceneFrame() { platform.Draw(world); }

    // Pictures are drawn before labels, the order in which the nodes were created. Nothing is
    // computed here but the calls themselves.
    void RawFrame() {
        eng::Renderer& r = *platform.GetRenderer();
        r.Clear({0.1f, 0.1f, 0.12f, 1});
        for (size_t i = 0; i < quads.size(); ++i) r.DrawTexture(texture, quads[i], tints[i]);
        for (const Batch& b : glyphs)
            r.DrawGeometry(b.texture, b.v.data(), int(b.v.size()), b.idx.data(), int(b.idx.size()));
        r.Present();
    }
};

// Built on the first call and then shared, so whichever benchmark runs first pays for the setup,
// before its timed loop begins.
RenderScene& Scene() {
    static RenderScene s;
    return s;
}

void BM_RenderSceneGraph(benchmark::State& state) {
    RenderScene& s = Scene();
    // Read after Scene() so that the allocations of building the scene are left out of the count.
    const uint64_t before = AllocCount();
    for (auto _ : state) s.SceneFrame();
    state.counters["allocs_per_frame"] = double(AllocCount() - before) / double(state.iterations());
}
BENCHMARK(BM_RenderSceneGraph)->Unit(benchmark::kMicrosecond);

void BM_RenderRawCalls(benchmark::State& state) {
    RenderScene& s = Scene();
    for (auto _ : state) s.RawFrame();
}
BENCHMARK(BM_RenderRawCalls)->Unit(benchmark::kMicrosecond);

// Both paths interleaved frame by frame; the counter is the ratio of their total times.
void BM_RenderSceneOverRaw(benchmark::State& state) {
    RenderScene& s = Scene();
    using Clock = std::chrono::steady_clock;
    double scene = 0, raw = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        s.SceneFrame();
        // One reading ends the scene's span and starts the raw one. With 3 ms for the scene and 2
        // ms for the raw calls the ratio is 1.5.
        const auto t1 = Clock::now();
        s.RawFrame();
        const auto t2 = Clock::now();
        scene += std::chrono::duration<double>(t1 - t0).count();
        raw += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["scene_over_raw"] = raw > 0 ? scene / raw : 0;
}
BENCHMARK(BM_RenderSceneOverRaw)->Unit(benchmark::kMicrosecond);

// The scene graph's own share: collecting, laying out and batching without the pixels
// (the null renderer draws nothing).
void BM_RenderSceneCollectOnly(benchmark::State& state) {
    RenderScene& s = Scene();
    std::vector<eng::SceneDrawer::Item> items;
    // The camera is prepared once, outside the loop, so the timing covers Collect alone. The item
    // list also outlives the iterations, which lets its storage be reused.
    eng::Camera2D& cam = eng::SceneDrawer::PrepareCamera(s.world, *s.platform.GetRenderer());
    for (auto _ : state) {
        eng::SceneDrawer::Collect(s.world, *s.platform.GetRenderer(), cam, items);
        benchmark::DoNotOptimize(items.data());
    }
}
BENCHMARK(BM_RenderSceneCollectOnly)->Unit(benchmark::kMicrosecond);

// A label whose number changes every frame (a count-up), laid out and drawn again each frame.
void BM_LabelCountUpFrame(benchmark::State& state) {
    eng::SoftwarePlatform platform{{540, 1170}};
    eng::World world;
    world.SetPlatform(&platform);
    world.CreateNode("Camera")->Add<eng::Camera2D>();
    eng::Node* n = world.CreateNode("Score");
    n->SetSize({600, 120});
    auto& l = n->Add<eng::Label>();
    l.FontSize = 60;
    l.BestFit = true;
    // As large as buf, so assigning the new text never has to grow the string.
    l.Text.reserve(64);
    int value = 0;
    char buf[64];
    auto step = [&] {
        // The number wraps after 999, which keeps the text at 24 bytes or fewer, well inside buf.
        // The first measured frame shows 0 again, because the 1000 warm-up steps have used each
        // value once.
        std::snprintf(buf, sizeof buf, "<#FFCC00>%d</color> 分", value++ % 1000);
        l.Text.assign(buf);
        world.Frame(1.f / 60);
    };
    for (int i = 0; i < 1000; ++i) step();  // every digit's glyph made, buffers grown
    const uint64_t before = AllocCount();
    for (auto _ : state) step();
    state.counters["allocs_per_frame"] = double(AllocCount() - before) / double(state.iterations());
}
BENCHMARK(BM_LabelCountUpFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
