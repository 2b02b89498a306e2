#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/input/Input.h"
#include "engine/platform/sdl/SdlPlatform.h"
#include "engine/platform/sdl/SoftwarePlatform.h"
#include "engine/render/Camera2D.h"
#include "engine/render/Renderer.h"
#include "engine/scene/World.h"
#include "engine/ui/Picture.h"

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
