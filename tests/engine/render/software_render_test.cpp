#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/core/Log.h"
#include "engine/platform/sdl/SoftwarePlatform.h"
#include "engine/render/Camera2D.h"
#include "engine/render/Canvas.h"
#include "engine/scene/World.h"
#include "engine/ui/Label.h"
#include "engine/ui/Picture.h"

using namespace eng;

namespace {
// Screen 540 x 1170: with the camera's half-extent 1170, one pixel is two world units and the
// world origin is at pixel (270, 585).
struct SoftwareScene : ::testing::Test {
    SoftwarePlatform platform{{540, 1170}};
    World world;
    void SetUp() override {
        ASSERT_TRUE(platform.Ok());
        world.SetPlatform(&platform);
        Node* cam = world.CreateNode("Camera");
        cam->Add<Camera2D>().Background = Color::Rgba8(20, 30, 40);
    }
    Node* Rect(const char* name, Vec3 pos, Vec2 size, Color c, Node* parent = nullptr) {
        Node* n = world.CreateNode(name, parent);
        n->SetLocalPosition(pos);
        n->SetSize(size);
        n->Add<Picture>().Tint = c;
        return n;
    }
    static bool Near(Color a, Color b, float tol = 0.03f) {
        return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol;
    }
};
}  // namespace

TEST_F(SoftwareScene, ScreenshotShowsPicturesMasksAndChineseText) {
    Rect("Red", {-200, 600}, {200, 200}, {1, 0, 0, 1});
    // Half-transparent blue over the red's right half: blended.
    Rect("Blue", {-100, 600}, {200, 200}, {0, 0, 1, 0.5f});
    // A clipped green bar: only the part inside the mask shows.
    Node* mask = world.CreateNode("Mask");
    mask->SetLocalPosition({300, 600});
    mask->SetSize({100, 100});
    mask->Add<RectMask>();
    Rect("Bar", {0, 0}, {400, 40}, {0, 1, 0, 1}, mask);
    // Radial gauge half full from the top, clockwise: only the right half is drawn.
    Node* gauge = Rect("Gauge", {0, 200}, {200, 200}, {1, 1, 0, 1});
    Picture& gp = *gauge->Get<Picture>();
    gp.Fill = FillMethod::Radial360;
    gp.FillOrigin = 2;
    gp.FillAmount = 0.5f;
    Node* text = world.CreateNode("Text");
    text->SetLocalPosition({0, -400});
    text->SetSize({900, 300});
    Label& l = text->Add<Label>();
    l.Text = "你好，世界";
    l.FontSize = 150;
    l.TextColor = Color::White();
    world.Frame(1.f / 60);

    const Color bg = Color::Rgba8(20, 30, 40);
    struct Probe { const char* what; int x, y; Color want; } probes[] = {
        {"red only", 140, 885, {1, 0, 0, 1}},
        {"red under half blue", 190, 885, {0.5f, 0, 0.5f, 1}},
        {"blue only", 240, 885, {0.5f * 20 / 255, 0.5f * 30 / 255, 0.5f + 0.5f * 40 / 255, 1}},
        {"bar inside mask", 420, 885, {0, 1, 0, 1}},
        {"bar outside mask", 480, 885, bg},
        {"gauge right half", 310, 685, {1, 1, 0, 1}},
        {"gauge left half empty", 230, 685, bg},
        {"background", 20, 20, bg},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        const Color c = platform.Pixel(p.x, p.y);
        EXPECT_TRUE(Near(c, p.want)) << c.r << "," << c.g << "," << c.b;
    }
    // The Chinese text leaves bright pixels inside the label's box (screen 45..495 x 310..460).
    int bright = 0;
    for (int y = 310; y < 460; y += 2)
        for (int x = 45; x < 495; x += 2)
            if (platform.Pixel(x, y).r > 0.7f) ++bright;
    EXPECT_GT(bright, 200);
    EXPECT_EQ(l.CharacterCount(), 5);

    const std::string path = (std::filesystem::temp_directory_path() / "bw_software_render_test.png").string();
    ASSERT_TRUE(platform.SaveScreenshot(path));
    std::ifstream f(path, std::ios::binary);
    char sig[8] = {};
    f.read(sig, 8);
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
}
