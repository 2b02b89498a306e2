#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/input/Input.h"
#include "engine/platform/sdl/SdlPlatform.h"
#include "engine/platform/sdl/SdlRenderer.h"
#include "engine/platform/sdl/SoftwarePlatform.h"
#include "engine/render/Camera2D.h"
#include "engine/render/FontMetrics.h"
#include "engine/render/Renderer.h"
#include "engine/scene/World.h"
#include "engine/ui/Picture.h"
#include "tests/engine/render/TestPng.h"

using namespace eng;

// The window backend on SDL's dummy video driver: opens, draws, switches text input and writes
// a screenshot of the window's size.
TEST(WindowBackend, DrawsAndSavesAScreenshotWithoutADisplay) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    SdlPlatform p;
    if (!p.Open("test", 270, 585)) GTEST_SKIP() << "no SDL video driver";
    World w;
    w.SetPlatform(&p);
    w.CreateNode("Camera")->Add<Camera2D>();
    w.CreateNode("Red")->Add<Picture>().Tint = {1, 0, 0, 1};
    w.Frame(1.f / 60);
    EXPECT_EQ(p.GetRenderer()->ScreenSize(), (Vec2{270, 585}));
    p.SetTextInput(true, {10, 10, 100, 40});
    EXPECT_TRUE(p.TextInputActive());
    p.SetTextInput(false, {});
    EXPECT_FALSE(p.TextInputActive());

    const std::string path = (std::filesystem::temp_directory_path() / "bw_window_backend_test.png").string();
    std::filesystem::remove(path);
    ASSERT_TRUE(p.SaveScreenshot(path));
    SoftwarePlatform reader({4, 4});
    const int tex = reader.GetRenderer()->Texture(path);
    ASSERT_GE(tex, 0);
    EXPECT_EQ(reader.GetRenderer()->TextureSize(tex), (Vec2{270, 585}));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    w.SetPlatform(nullptr);
}

// A start opens the window, builds its first screen and only then makes the renderer: pictures
// loaded or prefetched meanwhile are drawn once it is there, and the screen has the window's size
// from the start.
TEST(WindowBackend, PicturesLoadedBeforeTheRendererAreDrawnByIt) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    SdlPlatform p;
    if (!p.OpenWindow("test", 240, 320)) GTEST_SKIP() << "no SDL video driver";
    Renderer* r = p.GetRenderer();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ScreenSize(), (Vec2{240, 320}));
    const std::vector<uint8_t> left = testpng::MakePng(8, 8, {}, 3), right = testpng::MakePng(8, 8, {PNG_COLOR_TYPE_RGB}, 4);
    r->SetTextureProvider([&](std::string_view name, std::vector<uint8_t>& png) {
        png = name == "left" ? left : right;
        return name == "left" || name == "right";
    });
    r->Prefetch("right");
    const int leftTex = r->Texture("left");
    ASSERT_GE(leftTex, 0);
    EXPECT_EQ(r->TextureSize(leftTex), (Vec2{8, 8}));
    ASSERT_TRUE(p.OpenRenderer());
    EXPECT_EQ(r->Texture("left"), leftTex);

    World w;
    w.SetPlatform(&p);
    w.CreateNode("Camera")->Add<Camera2D>().HalfExtent = 160;
    for (const char* name : {"left", "right"}) {
        Node* n = w.CreateNode(name);
        n->SetSize({120, 320});
        n->SetLocalPosition({name[0] == 'l' ? -60.f : 60.f, 0, 0});
        n->Add<Picture>().Sprite = name;
    }
    w.Frame(1.f / 60);
    // The same frame drawn offscreen from pictures loaded the usual way.
    SoftwarePlatform reference({240, 320});
    reference.GetRenderer()->SetTextureProvider([&](std::string_view name, std::vector<uint8_t>& png) {
        png = name == "left" ? left : right;
        return true;
    });
    reference.Draw(w);
    SDL_Surface* shown = static_cast<SdlRenderer*>(r)->ReadPixels();
    ASSERT_NE(shown, nullptr);
    int differing = 0;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 240; ++x) {
            const uint8_t* px = static_cast<const uint8_t*>(shown->pixels) + (319 - y) * shown->pitch + x * 3;
            const Color want = reference.Pixel(x, y);
            differing += Color::Rgba8(px[0], px[1], px[2], 255) != Color{want.r, want.g, want.b, 1};
        }
    SDL_FreeSurface(shown);
    EXPECT_EQ(differing, 0);
    // The font opened beside the start is the one an offscreen renderer opens itself.
    FontMetrics& aside = r->Fonts();
    FontMetrics& own = reference.GetRenderer()->Fonts();
    EXPECT_NE(&aside, &own);
    for (char32_t c : {U'A', U'\u4e2d'}) EXPECT_EQ(aside.Advance(c, 40), own.Advance(c, 40));
    EXPECT_EQ(aside.LineHeight(40), own.LineHeight(40));
    w.SetPlatform(nullptr);
}
