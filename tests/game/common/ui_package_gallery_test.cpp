// The gallery template as shipped in the "ui" package: it loads without a single error, its
// controls reach the gallery's operations, and it draws.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/content/DeviceInfo.h"
#include "engine/core/Log.h"
#include "engine/input/EventSystem.h"
#include "engine/platform/sdl/SoftwarePlatform.h"
#include "engine/render/Camera2D.h"
#include "engine/scene/EngineComponents.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/Picture.h"
#include "game/app/Gallery.h"
#include "game/common/AssetPackManager.h"
#include "game/common/EventManager.h"
#include "game/common/PathManager.h"
#include "game/common/SoundManager.h"
#include "tests/engine/content/ZipFixture.h"

namespace {

class GalleryTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Log::SetQuiet(true);
        eng::RegisterEngineComponents();
        RegisterContentServiceComponents();
        RegisterGalleryComponents();
        eng::Registry::Register<SoundManager>("SoundManager");
        EventManager::ResetForTests();
        AssetPackManager::ResetForTests();
        SoundManager::ResetForTests();
        eng::DeviceInfo::ResetForTests();
        if (!std::filesystem::exists(PathManager::DirAndroid() + "/ui.pack")) GTEST_SKIP() << "no shipped content in " << PathManager::DirAndroid();
        ASSERT_TRUE(platform.Ok());
        world.SetPlatform(&platform);
        world.PersistentRoot().AddChild("AssetPackManager")->Add<AssetPackManager>();
        SoundManager::Create(world);
        world.CreateNode("Camera")->Add<eng::Camera2D>();
        eng::EventSystem::Ensure(world);
    }
    void TearDown() override {
        world.SetPlatform(nullptr);
        AssetPackManager::ResetForTests();
        SoundManager::ResetForTests();
        EventManager::ResetForTests();
    }

    // Canvas units (1080 x 2340, centred) to pixels of the half-size screen.
    static eng::Vec2 Screen(eng::Vec2 canvas) { return {270 + canvas.x * 0.5f, 585 + canvas.y * 0.5f}; }
    void Click(eng::Vec2 canvas) {
        platform.Inject({eng::PointerEvent::Kind::Down, Screen(canvas), 0, 0});
        world.Frame(1.f / 60);
        platform.Inject({eng::PointerEvent::Kind::Up, Screen(canvas), 0, 0});
        world.Frame(1.f / 60);
    }

    eng::SoftwarePlatform platform{{540, 1170}};
    eng::World world;
};

TEST_F(GalleryTest, LoadsCleanlyAndItsControlsWork) {
    eng::LogCapture cap;
    eng::Node* g = Gallery::Show(world.SceneRoot());
    ASSERT_NE(g, nullptr);
    world.RunFrames(2, 1.f / 60);
    EXPECT_TRUE(cap.Errors().empty()) << cap.Errors()[0];
    auto* gallery = g->Get<Gallery>();
    ASSERT_NE(gallery, nullptr);

    // Every reference of the gallery's component resolved.
    EXPECT_TRUE(gallery->TextTyped && gallery->TextName && gallery->TextSound && gallery->Emitter && gallery->ContactTarget &&
                gallery->TextContacts);

    // The typewriter reveals the rich text (markup not counted) a little at a time.
    eng::Label* typed = gallery->TextTyped.Get();
    const int shown = typed->MaxVisibleCharacters;
    world.RunFrames(10, 1.f / 60);
    EXPECT_GT(typed->MaxVisibleCharacters, shown);
    EXPECT_LT(typed->MaxVisibleCharacters, typed->CharacterCount());

    // A sound button, pressed with the pointer.
    Click({-125, 320});  // "Win"
    EXPECT_EQ(gallery->TextSound->Text, "Sound: GameWin");
    Click({375, 320});  // the disabled one does nothing
    EXPECT_EQ(gallery->TextSound->Text, "Sound: GameWin");

    // The switch.
    auto* toggle = g->Find("Inputs/Sound")->Get<eng::Toggle>();
    Click({-330, 110});
    EXPECT_FALSE(toggle->IsOn);
    EXPECT_EQ(gallery->TextSound->Text, "Sound off");
    EXPECT_FALSE(g->Find("Inputs/Sound/Box/Checkmark")->ActiveSelf());

    // The text field greets the name typed in.
    Click({180, 110});
    platform.InjectText({eng::TextEvent::Kind::Commit, "小熊", 0});
    world.Frame(1.f / 60);
    EXPECT_EQ(gallery->TextName->Text, "Hello, 小熊!");

    // The burst flies into the counting label.
    EXPECT_EQ(gallery->TextContacts->Text, "Contacts: 0");
    Click({-330, -950});
    world.RunFor(4.f, 1.f / 60);
    EXPECT_GT(gallery->Contacts(), 12);  // most of the 24 particles arrive
    EXPECT_EQ(gallery->TextContacts->Text, "Contacts: " + std::to_string(gallery->Contacts()));
    EXPECT_TRUE(gallery->Emitter->IsStopped());

    // It draws: sample points of the page, a button, the target panel's border and the list's rows.
    // Into a folder of this run's own: test runs of other build trees go on at the same time.
    fixture::TempDir dir;
    ASSERT_TRUE(platform.SaveScreenshot(dir / "gallery.png"));
    EXPECT_GT(std::filesystem::file_size(dir / "gallery.png"), 1000u);
    struct Sample {
        const char* what;
        eng::Vec2 canvas;
        bool (*ok)(eng::Color);
    };
    const Sample samples[] = {
        {"paper page", {-500, 0}, [](eng::Color c) { return c.r > 0.8f && c.g > 0.7f && c.b > 0.6f && c.r > c.b; }},
        {"green button", {-375, 300}, [](eng::Color c) { return c.g > c.r + 0.2f && c.g > c.b + 0.2f; }},
        {"blue target panel", {260 + 150, -730}, [](eng::Color c) { return c.b > c.r + 0.08f; }},
        {"purple burst button", {-330, -980}, [](eng::Color c) { return c.b > c.g + 0.15f && c.r > c.g + 0.1f; }},
        {"first list row", {300, -160}, [](eng::Color c) { return c.r > 0.9f && c.g > 0.85f && c.b > 0.7f; }},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.what);
        const eng::Vec2 p = Screen(s.canvas);
        const eng::Color c = platform.Pixel(int(p.x), int(p.y));
        EXPECT_TRUE(s.ok(c)) << c.r << " " << c.g << " " << c.b;
    }
}

}  // namespace
