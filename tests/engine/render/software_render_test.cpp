#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <vector>

#include "engine/core/Log.h"
#include "engine/platform/sdl/SoftwarePlatform.h"
#include "engine/render/Camera2D.h"
#include "engine/render/Canvas.h"
#include "engine/render/ParticleEmitter.h"
#include "engine/scene/World.h"
#include "engine/ui/Label.h"
#include "engine/ui/Picture.h"

using namespace eng;

namespace {
// A PNG of one colour, uncompressed (stored deflate blocks), for the texture provider.
std::vector<uint8_t> SolidPng(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    // CRC-32 one bit at a time, low bit first. 0u - (c & 1) is all ones when the low bit is set
    // and zero otherwise, so it switches the XOR with the polynomial without a branch.
    auto crc = [](const uint8_t* d, size_t n) {
        uint32_t c = 0xFFFFFFFFu;
        for (size_t i = 0; i < n; ++i) {
            c ^= d[i];
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        }
        return ~c;
    };
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        // Each row starts with its filter type, 0 for none. An 8 x 8 picture makes 8 * (1 + 32) =
        // 264 raw bytes.
        raw.push_back(0);
        for (int x = 0; x < w; ++x) raw.insert(raw.end(), {r, g, b, 255});
    }
    std::vector<uint8_t> z{0x78, 0x01};
    // A stored block gives its length in 16 bits, so more than 65535 bytes take several blocks.
    for (size_t i = 0; i < raw.size(); i += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - i);
        // The low bit marks the last block; the two zero bits above it mean stored, and the rest
        // of the byte is padding.
        z.push_back(i + n == raw.size() ? 1 : 0);
        // Length and its complement, low byte first: 264 is 0x0108 and gives 08 01 F7 FE.
        z.insert(z.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
        z.insert(z.end(), raw.begin() + long(i), raw.begin() + long(i + n));
    }
    uint32_t a = 1, bsum = 0;
    // Adler-32: bsum adds the a that already includes this byte, so the order of the two
    // assignments matters.
    for (uint8_t v : raw) a = (a + v) % 65521, bsum = (bsum + a) % 65521;
    const uint32_t adler = bsum << 16 | a;
    z.insert(z.end(), {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)});
    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The length counts the data alone, while the checksum covers the type and the data; both go
    // out high byte first.
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        const uint32_t n = uint32_t(data.size());
        png.insert(png.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        png.insert(png.end(), body.begin(), body.end());
        const uint32_t c = crc(body.data(), body.size());
        png.insert(png.end(), {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    };
    // Width and height, then depth 8, colour type 6 (RGBA) and zeros for compression, filter and
    // interlace: 13 bytes. IHDR must come first and IEND last.
    chunk("IHDR", {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w), uint8_t(h >> 24), uint8_t(h >> 16),
                   uint8_t(h >> 8), uint8_t(h), 8, 6, 0, 0, 0});
    chunk("IDAT", z);
    chunk("IEND", {});
    return png;
}

// Screen 540 x 1170: with the camera's half-extent 1170, one pixel is two world units and the
// world origin is at pixel (270, 585).
struct SoftwareScene : ::testing::Test {
    // world is declared after platform and so destroyed before it, which keeps the pointer given
    // in SetUp valid for the world's whole life.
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
    // Pixel x is 270 + x / 2 and pixel y is 585 + y / 2, counted upwards. Red covers columns 120
    // to 220 and blue 170 to 270, so the probes at 140, 190 and 240 meet red, both and blue.
    Rect("Red", {-200, 600}, {200, 200}, {1, 0, 0, 1});
    // Half-transparent blue over the red's right half: blended.
    Rect("Blue", {-100, 600}, {200, 200}, {0, 0, 1, 0.5f});
    // A clipped green bar: only the part inside the mask shows.
    Node* mask = world.CreateNode("Mask");
    // The mask covers columns 395 to 445 and the bar, centred on it, 320 to 520, so column 480 is
    // a part of the bar that must be clipped away.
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
    struct Probe {
        const char* what;
        int x, y;
        Color want;
    } probes[] = {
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

    // Red pictures: full colour, grey, and half way.
    platform.GetRenderer()->SetTextureProvider([](std::string_view name, std::vector<uint8_t>& png) {
        if (name != "red") return false;
        png = SolidPng(8, 8, 255, 0, 0);
        return true;
    });
    for (auto [name, x, sat] : {std::tuple{"Sat1", -400.f, 1.f}, {"Sat0", -300.f, 0.f}, {"SatHalf", -200.f, 0.5f}}) {
        Node* n = Rect(name, {x, -900}, {80, 80}, Color::White());
        n->Get<Picture>()->Sprite = "red";
        n->Get<Picture>()->Saturation = sat;
    }
    // Layers: a canvas of order 1 covers a later default-layer picture; a canvas of order -1
    // lies under it.
    Rect("Plain", {300, -900}, {100, 100}, {0, 0, 1, 1});
    Node* over = world.CreateNode("Over");
    over->Add<Canvas>().SortingOrder = 1;
    over->Add<CanvasScaler>().MatchWidthOrHeight = 1;
    Rect("OverPic", {300, -900}, {40, 40}, {1, 1, 1, 1}, over);
    Node* under = world.CreateNode("Under");
    // Under is made after Plain and would cover it by creation order; the negative sorting order
    // must win.
    under->Add<Canvas>().SortingOrder = -1;
    under->Add<CanvasScaler>().MatchWidthOrHeight = 1;
    Rect("UnderPic", {300, -900}, {160, 160}, {1, 0, 1, 1}, under);
    // Rich text: the tagged character is drawn in its colour.
    Node* rich = world.CreateNode("Rich");
    rich->SetLocalPosition({-250, -650});
    rich->SetSize({400, 150});
    Label& rl = rich->Add<Label>();
    rl.Text = "A<#FF0000>红</color>";
    rl.FontSize = 120;
    // Typewriter: only the first of two characters is drawn.
    Node* tw = world.CreateNode("Typewriter");
    tw->SetLocalPosition({0, 1000});
    tw->SetSize({400, 150});
    Label& twl = tw->Add<Label>();
    twl.Text = "天天";
    twl.FontSize = 120;
    twl.MaxVisibleCharacters = 1;
    // A burst of green particles, drawn as one batch.
    Node* fx = world.CreateNode("Fx");
    fx->SetLocalPosition({250, -650});
    ParticleEmitter& pe = fx->Add<ParticleEmitter>();
    pe.Bursts = "0:20";
    pe.StartSpeedMin = pe.StartSpeedMax = 0;
    pe.StartSizeMin = pe.StartSizeMax = 60;
    pe.StartColor = {0, 1, 0, 1};
    world.Frame(1.f / 60);
    int redText = 0;
    for (int y = 220; y < 300; ++y)
        for (int x = 70; x < 230; ++x)
            if (Near(platform.Pixel(x, y), {1, 0, 0, 1}, 0.1f)) ++redText;
    EXPECT_GT(redText, 100);
    EXPECT_TRUE(Near(platform.Pixel(395, 260), {0, 1, 0, 1}, 0.05f));
    // The label spans pixels 210..330 around y 1085; its characters meet at x 270.
    int left = 0, right = 0;
    for (int y = 1050; y < 1120; ++y)
        for (int x = 200; x < 340; ++x)
            if (platform.Pixel(x, y).r > 0.7f) ++(x < 270 ? left : right);
    EXPECT_GT(left, 100);
    // The hidden character must keep its room: were the first one centred alone, it would straddle
    // column 270 and count on the right.
    EXPECT_EQ(right, 0);
    // World (x, -900) is pixel (270 + x / 2, 135).
    const float grey = (77.f * 255 / 256) / 255;  // luminance of pure red
    // Around column 420 the white picture covers 410 to 430, the blue 395 to 445 and the magenta
    // 380 to 460, so columns 420, 440 and 455 show one layer each.
    struct Probe2 {
        const char* what;
        int x, y;
        Color want;
    } more[] = {
        {"saturation 1", 70, 135, {1, 0, 0, 1}},
        {"saturation 0", 120, 135, {grey, grey, grey, 1}},
        {"saturation 0.5", 170, 135, {(grey + 1) / 2, grey / 2, grey / 2, 1}},
        {"canvas above", 420, 135, {1, 1, 1, 1}},
        {"default layer", 440, 135, {0, 0, 1, 1}},
        {"canvas below", 455, 135, {1, 0, 1, 1}},
    };
    for (const Probe2& p : more) {
        SCOPED_TRACE(p.what);
        const Color c = platform.Pixel(p.x, p.y);
        EXPECT_TRUE(Near(c, p.want, 0.04f)) << c.r << "," << c.g << "," << c.b;
    }

    const std::string path = (std::filesystem::temp_directory_path() / "bw_software_render_test.png").string();
    ASSERT_TRUE(platform.SaveScreenshot(path));
    std::ifstream f(path, std::ios::binary);
    char sig[8] = {};
    f.read(sig, 8);
    // The signature's first byte is 0x89, so the letters start at index 1. A failed read leaves
    // sig zeroed and the comparison fails.
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
}

// Nothing shows an offscreen frame, so frames are drawn only when one is read; what is read is
// the world as its last frame left it, and a world that takes another platform leaves its last
// frame drawn behind.
TEST_F(SoftwareScene, FramesAreDrawnOnlyWhenReadAndShowTheLastFrame) {
    Node* box = Rect("Box", {0, 0}, {200, 200}, {1, 0, 0, 1});
    world.RunFrames(30, 1.f / 60);
    EXPECT_EQ(platform.DrawnFrames(), 0);
    box->Get<Picture>()->Tint = {0, 1, 0, 1};
    world.Frame(1.f / 60);
    EXPECT_TRUE(Near(platform.Pixel(270, 585), {0, 1, 0, 1}));
    EXPECT_EQ(platform.DrawnFrames(), 1);
    EXPECT_TRUE(Near(platform.Pixel(270, 585), {0, 1, 0, 1}));
    EXPECT_EQ(platform.DrawnFrames(), 1) << "a frame already drawn is not drawn again";

    box->Get<Picture>()->Tint = {0, 0, 1, 1};
    world.Frame(1.f / 60);
    world.SetPlatform(nullptr);
    box->Get<Picture>()->Tint = {1, 1, 1, 1};  // after the world let go: not on the platform's frame
    EXPECT_EQ(platform.DrawnFrames(), 2);
    EXPECT_TRUE(Near(platform.Pixel(270, 585), {0, 0, 1, 1}));
}
