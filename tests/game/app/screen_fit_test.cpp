/*
 * Boots the game on a headless platform, opens one screen after another and measures each at a
 * range of window shapes, expecting no widget to stick out of the window. Both tests rest on
 * OffscreenWidgets, which returns the paths of offending widgets; the second test checks that
 * function on a small hand-built page. The screens share one world and one running app, so each
 * step of the first test starts from the state the previous one left.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/render/Camera2D.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/ui/Label.h"
#include "game/app/GameApp.h"
#include "game/app/ScreenFit.h"
#include "game/board/Game.h"
#include "game/ui/UILevelResultData.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIType.h"
#include "tests/game/app/AppFixture.h"

namespace {

struct Shape {
    const char* what;
    int w, h;
};
const Shape kShapes[] = {
    {"16:9", 1920, 1080}, {"4:3", 1024, 768}, {"1:1", 800, 800},     {"9:16", 1080, 1920},
    {"21:9", 2520, 1080}, {"320x240", 320, 240}, {"phone 9:19.5", 1080, 2340}, {"tall 1:3", 600, 1800},
};

// Ends each path with a newline, so an empty list gives "" and a failed comparison prints the
// offending paths one per line.
std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& p : v) s += p + "\n";
    return s;
}

struct ScreenFitTest : AppFixture {
    eng::World world;
    eng::HeadlessPlatform platform;
    void SetUp() override {
        AppFixture::SetUp();
        world.SetPlatform(&platform);
    }
    void TearDown() override {
        // The platform is declared after the world and so destroyed before it; detaching here
        // keeps the world from holding a pointer to a dead object.
        world.SetPlatform(nullptr);
        AppFixture::TearDown();
    }
    // Lays the screen out at every shape of the table and expects everything to fit.
    void ExpectFitsEverywhere(const char* screen) {
        // The last shape, 600x1800, stays set afterwards, so the next screen opens at that size.
        for (const Shape& s : kShapes) {
            SCOPED_TRACE(std::string(screen) + " at " + s.what);
            platform.Null().SetScreenSize({float(s.w), float(s.h)});
            // Frames must run after the size change, or the widgets would be measured as laid out
            // for the previous shape.
            world.RunFrames(2, 1.f / 60);
            EXPECT_EQ(Join(OffscreenWidgets(world, s.w, s.h)), "");
        }
    }
};

TEST_F(ScreenFitTest, CoverBoardDayResultAndStoryPageFitEveryWindowShape) {
    GameApp app(world);
    ASSERT_TRUE(app.Boot({BW_SHIPPED_DIR, data.string()})) << app.Error();
    ASSERT_TRUE(app.OpenCover());
    world.RunFrames(3, 1.f / 60);
    ASSERT_TRUE(UIManager::IsOpen(UIType::UIStart));
    ExpectFitsEverywhere("cover");

    UIManager::CloseUI(UIType::UIStart);
    eng::Handle<Game> g(app.StartDay(1));
    ASSERT_TRUE(g.Get());
    // Waits at most 400 frames, about 6.7 seconds of game time; the assertion below turns a
    // timeout into a failure.
    for (int i = 0; i < 400 && g->CurGameStatus != Game::GameStatus::Gaming; ++i) world.Frame(1.f / 60);
    ASSERT_EQ(g->CurGameStatus, Game::GameStatus::Gaming);
    UIManager::CloseAllPopupUI();  // the first day's guide
    world.RunFrames(30, 1.f / 60);
    ExpectFitsEverywhere("board");

    ASSERT_TRUE(UIManager::OpenUI(UIType::UILevelResult, CanvasType::CanvasTop,
                                  std::any(UILevelResultData{true, 4, 1, [](int) {}}), -1));
    world.RunFrames(60, 1.f / 60);
    ExpectFitsEverywhere("day result");
    UIManager::CloseUI(UIType::UILevelResult);

    ASSERT_TRUE(UIManager::OpenUI(UIType::UIResult, CanvasType::CanvasTop, {}, -1));
    world.RunFrames(60, 1.f / 60);
    ExpectFitsEverywhere("story page");
}

// The check itself: a label pushed over the window's edge is reported by its path, one masked
// away is not, and a backdrop larger than the window is not cut off.
TEST_F(ScreenFitTest, OffscreenWidgetsNamesWhatCrossesTheWindowEdge) {
    eng::Node* cam = world.CreateNode("Camera");
    // Half of the 2340 window height, so one world unit is one pixel and the top edge lies at y =
    // 1170.
    cam->Add<eng::Camera2D>().HalfExtent = 1170;
    eng::Node* page = world.CreateNode("Page");
    page->SetSize({1080, 2340});
    auto label = [&](const char* name, eng::Vec3 at, eng::Vec2 size) {
        eng::Node* n = page->AddChild(name);
        n->SetLocalPosition(at);
        n->SetSize(size);
        n->Add<eng::Label>().Text = "x";
        return n;
    };
    label("Inside", {0, 1000, 0}, {200, 100});
    // Spans y 1100 to 1200 and crosses the edge at 1170, while Inside ends at 1050.
    label("OverTheTop", {0, 1150, 0}, {200, 100});
    label("Backdrop", {0, 0, 0}, {5000, 5000});
    // Lies wholly above the window, from 1250 to 1350, but has no text to draw, so it must not be
    // reported.
    label("Empty", {0, 1300, 0}, {200, 100})->Get<eng::Label>()->Text.clear();
    platform.Null().SetScreenSize({1080, 2340});
    world.RunFrames(1, 1.f / 60);
    EXPECT_EQ(OffscreenWidgets(world, 1080, 2340), std::vector<std::string>{"Page/OverTheTop"});
    // Compared with a lower window than the one laid out, the label near the top is cut as well.
    EXPECT_EQ(Join(OffscreenWidgets(world, 1080, 2000)), "Page/Inside\nPage/OverTheTop\n");
}

}  // namespace
