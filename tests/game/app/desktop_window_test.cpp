/*
 * Checks that the desktop window pauses the game when it loses the focus or is minimised, lets a
 * key or click resume it, toggles fullscreen and remembers its place. Events are queued on a
 * headless platform and take effect in a frame that runs afterwards, so a test injects, runs
 * frames and then looks. A pause stops the world's clock, and timers and tweens with it, lowers
 * the master volume and shows an overlay under the persistent root. Fullscreen and placement go
 * through a settings store, from which a later window can restore them.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/anim/Tween.h"
#include "engine/audio/AudioDevice.h"
#include "engine/input/EventSystem.h"
#include "engine/input/Input.h"
#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/render/Camera2D.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/storage/SettingsStore.h"
#include "engine/ui/Label.h"
#include "game/app/DesktopWindow.h"
#include "game/app/GameApp.h"
#include "game/common/TimerManager.h"
#include "game/data/DataManager.h"
#include "tests/game/app/AppFixture.h"

namespace {

constexpr float kDt = 0.05f;  // 20 frames a second: the figures below stay whole

// Counts the key presses left for the rest of the frame, as a later reader of the keys would.
class KeyReader : public eng::Component {
public:
    int seen = 0;
    std::string_view TypeName() const override { return "KeyReader"; }

protected:
    // One press counts as two, since the fixture's Key injects a Down and an Up. Events taken out
    // of the frame before this runs are not counted.
    void Update() override { seen += int(eng::Input::KeyEvents().size()); }
};

struct DesktopWindowTest : ::testing::Test {
    eng::World world;
    eng::HeadlessPlatform platform;
    eng::MemorySettingsStore settings;
    DesktopWindow* desk = nullptr;

    void SetUp() override {
        // Input and the timer manager keep state outside the world, so what an earlier test left
        // is cleared before this world gets a timer manager of its own.
        eng::Input::Reset();
        TimerManager::ResetForTests();
        world.SetPlatform(&platform);
        world.CreateNode("Camera")->Add<eng::Camera2D>();
        eng::EventSystem::Ensure(world);
        world.PersistentRoot().AddChild("TimerManager")->Add<TimerManager>();
        desk = &DesktopWindow::Create(world, &settings);
    }
    void TearDown() override {
        world.SetPlatform(nullptr);
        TimerManager::ResetForTests();
        // The volume belongs to the current audio device and not to the world: a test that ends
        // while paused would hand its lowered volume to the next one.
        eng::AudioDevice::Current().SetMasterVolume(1);
    }
    void Window(eng::WindowEvent::Kind k) { platform.InjectWindow({k}); }
    void Key(const char* name, unsigned mods = 0) {
        platform.InjectKey({eng::KeyEvent::Kind::Down, name, mods, false});
        platform.InjectKey({eng::KeyEvent::Kind::Up, name, mods, false});
    }
    // The overlay counts as hidden when its node does not exist, and also when the node or one of
    // its parents is inactive.
    bool OverlayShown() {
        eng::Node* o = world.PersistentRoot().Find("DesktopWindow/Paused");
        return o && o->ActiveInHierarchy();
    }
};

TEST_F(DesktopWindowTest, LosingTheFocusStopsTimersAndTweensUntilItComesBackExactly) {
    int fired = 0;
    double firedAt = 0;
    // When the clock stops, 11 frames of 0.05 s have run, which is 0.55 s. The timer is therefore
    // still pending during the ten seconds away and comes due in the frames played after the
    // return.
    TimerManager::SetTimeout(1.0f, [&] {
        ++fired;
        firedAt = world.GetTime().time;
    });
    eng::Node* n = world.CreateNode("Mover");
    eng::Tweens::LocalMoveX(*n, 100, 2.0f).SetEase(eng::Ease::Linear);
    world.RunFrames(10, kDt);
    // The frame that hears of the loss has run its time already; from the next one on the clock stands.
    Window(eng::WindowEvent::Kind::FocusLost);
    world.RunFrames(1, kDt);
    // Taken after the frame that hears of the loss, because that frame still moves the clock and
    // the tween.
    const float xBefore = n->LocalPosition().x;
    const double timeBefore = world.GetTime().time;
    world.RunFrames(200, kDt);  // ten seconds away
    EXPECT_TRUE(desk->Paused());
    EXPECT_FALSE(desk->HasFocus());
    EXPECT_TRUE(OverlayShown());
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(n->LocalPosition().x, xBefore);
    EXPECT_EQ(world.GetTime().time, timeBefore);
    EXPECT_FLOAT_EQ(eng::AudioDevice::Current().MasterVolume(), DesktopWindow::PAUSED_VOLUME);

    Window(eng::WindowEvent::Kind::FocusGained);
    // The clock still stands when this frame begins, so the frame that hears of the return adds no
    // time. The play adds up to 10 + 1 + 0 + 19 = 30 frames.
    world.RunFrames(1, kDt);
    EXPECT_FALSE(desk->Paused());
    EXPECT_FALSE(OverlayShown());
    EXPECT_FLOAT_EQ(eng::AudioDevice::Current().MasterVolume(), 1);
    world.RunFrames(19, kDt);
    // Thirty frames of play in all, as if the pause had not been.
    EXPECT_NEAR(world.GetTime().time, 30 * kDt, 1e-6);
    // The tween trails the clock by one frame: 100 * (1.5 - 0.05) / 2 = 72.5.
    EXPECT_NEAR(n->LocalPosition().x, 100 * (30 * kDt - kDt) / 2.0f, 0.5f) << "the tween goes on from where it stood";
    EXPECT_EQ(fired, 1);
    EXPECT_LE(firedAt, 1.0 + 2 * kDt + 1e-6);
}

TEST_F(DesktopWindowTest, AKeyOrAClickBringsThePlayerBackAndGoesNoFurther) {
    auto& reader = world.CreateNode("Reader")->Add<KeyReader>();
    struct Case {
        const char* what;
        std::function<void()> comeBack;
    } cases[] = {
        {"minimised, then a key", [&] { Key("Space"); }},
        {"a click on the overlay", [&] {
             // Press and release are put into separate frames, so the click spans two frames,
             // unlike the key above, whose Down and Up arrive together.
             platform.Inject({eng::PointerEvent::Kind::Down, {540, 1170}, 0, 0});
             world.RunFrames(1, kDt);
             platform.Inject({eng::PointerEvent::Kind::Up, {540, 1170}, 0, 0});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window(eng::WindowEvent::Kind::Minimized);
        world.RunFrames(2, kDt);
        ASSERT_TRUE(desk->Paused());
        // Cleared once the pause has begun, so that the count covers the return alone. For the key
        // case both its Down and its Up must be withheld from the reader.
        reader.seen = 0;
        c.comeBack();
        world.RunFrames(1, kDt);
        EXPECT_FALSE(desk->Paused());
        EXPECT_FALSE(OverlayShown());
        EXPECT_EQ(reader.seen, 0) << "the key that resumed reaches nothing else";
    }
    // Not paused, keys go on to their readers.
    Key("Space");
    world.RunFrames(1, kDt);
    EXPECT_EQ(reader.seen, 2);
}

TEST_F(DesktopWindowTest, F11AndAltEnterToggleFullscreenAndTheChoiceIsStored) {
    Key("F11");
    world.RunFrames(1, kDt);
    EXPECT_TRUE(platform.Fullscreen());
    EXPECT_EQ(settings.GetInt(DesktopWindow::FULLSCREEN_KEY), 1);
    Key("Return");  // Enter alone is no toggle
    world.RunFrames(1, kDt);
    EXPECT_TRUE(platform.Fullscreen());
    Key("Return", eng::KeyEvent::Alt);
    world.RunFrames(1, kDt);
    EXPECT_FALSE(platform.Fullscreen());
    EXPECT_EQ(settings.GetInt(DesktopWindow::FULLSCREEN_KEY), 0);
    // Switched through the engine (the settings' switch), it is stored as well.
    platform.SetFullscreen(true);
    // The window finds the changed state while a frame runs, so the store is not up to date until
    // one has passed.
    world.RunFrames(1, kDt);
    EXPECT_EQ(settings.GetInt(DesktopWindow::FULLSCREEN_KEY), 1);

    // The next start applies it.
    eng::World next;
    eng::HeadlessPlatform nextPlatform;
    next.SetPlatform(&nextPlatform);
    // The settings store is what carries the choice from one world to the other. Applying it is a
    // separate call after Create, one the fixture's own window does not make.
    DesktopWindow::Create(next, &settings).ApplyStored();
    EXPECT_TRUE(nextPlatform.Fullscreen());
    next.SetPlatform(nullptr);
}

// A window that stands where it is told and can be dragged.
class MovableWindow : public eng::HeadlessPlatform {
public:
    // The test writes this field directly to act as the user dragging the window; moves made by
    // the program arrive through SetPlacement. A default value does not count as Known.
    eng::WindowPlacement at;
    eng::WindowPlacement Placement() const override { return at; }
    bool SetPlacement(const eng::WindowPlacement& p) override {
        at = p;
        return true;
    }
};

TEST(DesktopWindowPlacement, TheWindowIsPutBackWhereItWasAndStoredOnceItStandsStill) {
    eng::MemorySettingsStore settings;
    // The four numbers are x, y, width and height.
    settings.SetString(DesktopWindow::WINDOW_KEY, "30,40,500,900");
    eng::World world;
    MovableWindow window;
    world.SetPlatform(&window);
    DesktopWindow& desk = DesktopWindow::Create(world, &settings);
    desk.ApplyStored();
    EXPECT_EQ(window.at.x, 30);
    EXPECT_EQ(window.at.h, 900);
    world.RunFrames(DesktopWindow::STORE_AFTER_FRAMES * 2, kDt);
    EXPECT_EQ(settings.GetString(DesktopWindow::WINDOW_KEY), "30,40,500,900");

    // Dragged: nothing is written while it moves, the place it rests at is.
    for (int i = 0; i < 50; ++i) {
        // The place changes in each of these 50 frames, so the window does not stand still long
        // enough to be stored. The last step leaves x at 100 + 49 = 149.
        window.at.x = 100 + i;
        world.RunFrames(1, kDt);
    }
    EXPECT_EQ(settings.GetString(DesktopWindow::WINDOW_KEY), "30,40,500,900");
    world.RunFrames(DesktopWindow::STORE_AFTER_FRAMES + 1, kDt);
    EXPECT_EQ(settings.GetString(DesktopWindow::WINDOW_KEY), "149,40,500,900");

    // Resized and quit at once: the quit stores it.
    window.at.w = 640;
    // Store does not wait for still frames: no frame runs between the resize and the check.
    desk.Store();
    EXPECT_EQ(settings.GetString(DesktopWindow::WINDOW_KEY), "149,40,640,900");

    // A damaged value moves nothing.
    settings.SetString(DesktopWindow::WINDOW_KEY, "149,40,-5");
    // Reset to an unknown place first, so that a move made by ApplyStored would show. The stored
    // text has three numbers in place of four, and its width is negative.
    window.at = {};
    desk.ApplyStored();
    EXPECT_FALSE(window.at.Known());
    world.SetPlatform(nullptr);
}

using DesktopWindowAppTest = AppFixture;

// The overlay's texts come from the localisation table, in the display language.
TEST_F(DesktopWindowAppTest, ThePausedOverlaySpeaksTheDisplayLanguage) {
    eng::World world;
    eng::HeadlessPlatform platform;
    world.SetPlatform(&platform);
    {
        GameApp app(world);
        ASSERT_TRUE(app.Boot({BW_SHIPPED_DIR, data.string()})) << app.Error();
        ASSERT_TRUE(app.Desktop());
        // Looked up before the first pause, so the overlay has to exist once the boot is done. The
        // same label is then read for both languages.
        auto* label = world.PersistentRoot().Find("DesktopWindow/Paused/TextPaused")->Get<eng::Label>();
        for (auto [lang, text] : {std::pair{DataManager::Language::English, "Paused"},
                                  std::pair{DataManager::Language::ChineseSimplified, "已暂停"}}) {
            // The language changes while the game is not paused, so the label's text must have
            // been renewed by the time the overlay is up.
            DataManager::SetLanguage(lang);
            platform.InjectWindow({eng::WindowEvent::Kind::FocusLost});
            world.RunFrames(2, kDt);
            EXPECT_TRUE(app.Desktop()->Paused());
            EXPECT_EQ(label->Text, text);
            platform.InjectWindow({eng::WindowEvent::Kind::FocusGained});
            world.RunFrames(1, kDt);
        }
    }
    world.SetPlatform(nullptr);
}

}  // namespace
