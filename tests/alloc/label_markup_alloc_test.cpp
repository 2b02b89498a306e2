// Labels with colour and size markup allocate nothing a frame once their glyphs are made: while the
// text stays the same, and while a count-up changes it (buffers and glyphs warm).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/render/Camera2D.h"
#include "engine/render/SceneDrawer.h"
#include "engine/scene/World.h"
#include "engine/ui/Label.h"
#include "tests/support/AllocCounter.h"

namespace {
// A null renderer that hands out glyphs (one texture), so labels rasterise and batch as on a screen.
class GlyphRenderer : public eng::NullRenderer {
public:
    bool Glyph(char32_t, int px, eng::GlyphImage& out) override {
        out.texture = 1;
        out.src = {0, 0, float(px) / 2, float(px)};
        out.offset = {0, float(px)};
        out.size = {float(px) / 2, float(px)};
        return true;
    }
    eng::Vec2 TextureSize(int) const override { return {256, 256}; }
};
class GlyphPlatform : public eng::HeadlessPlatform {
public:
    eng::Renderer* GetRenderer() override { return &renderer; }
    void Draw(eng::World& w) override { eng::SceneDrawer::Draw(w, renderer); }
    GlyphRenderer renderer;
};

TEST(LabelMarkup, SizedAndColouredLabelsAllocateNothingAFrame) {
    GlyphPlatform platform;
    eng::World world;
    world.SetPlatform(&platform);
    world.CreateNode("Camera")->Add<eng::Camera2D>();
    std::vector<eng::Label*> labels;
    for (int i = 0; i < 40; ++i) {
        eng::Node* n = world.CreateNode("Label" + std::to_string(i));
        n->SetSize({400, 120});
        n->SetLocalPosition({0, float(i * 50 - 1000), 0});
        eng::Label& l = n->Add<eng::Label>();
        l.FontSize = 40;
        l.BestFit = i % 3 == 0;
        l.Text = i % 2 ? "Day <size=60>" + std::to_string(i) + "</size>\nof the run"
                       : "第<size=150%><#FF0000>" + std::to_string(i) + "</color></size>天";
        labels.push_back(&l);
    }
    eng::Label& counter = *labels.front();
    counter.Text.reserve(64);
    int value = 0;
    char buf[64];
    auto frame = [&](bool count) {
        if (count) {
            std::snprintf(buf, sizeof buf, "<size=120%%><#FFCC00>%d</color></size> 分", value++ % 1000);
            counter.Text.assign(buf);
        }
        world.Frame(1.f / 60);
    };
    for (int i = 0; i < 1000; ++i) frame(true);  // every number laid out once: buffers grown
    for (bool count : {false, true}) {
        SCOPED_TRACE(count ? "a count-up" : "unchanged texts");
        const uint64_t before = AllocCount();
        for (int i = 0; i < 300; ++i) frame(count);
        EXPECT_EQ(AllocCount() - before, 0u);
    }
}

}  // namespace
