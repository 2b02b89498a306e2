// The settings beside sound and music: each set through the popup's own controls, kept across a
// restart of the game on the same data folder, and applied again by the new launch.
#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <string>

#include "engine/audio/AudioMixer.h"
#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/scene/World.h"
#include "engine/storage/SettingsStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/Slider.h"
#include "game/app/DesktopWindow.h"
#include "game/app/GameApp.h"
#include "game/board/Game.h"
#include "game/board/GameHint.h"
#include "game/common/PlayerSettings.h"
#include "game/effects/ReduceMotion.h"
#include "game/pieces/Unit.h"
#include "game/run/UserInfo.h"
#include "game/screens/UISetting.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIType.h"
#include "tests/game/app/AppFixture.h"

namespace {

constexpr float kDt = 1.f / 60;

struct SettingsRestart : AppFixture {
    eng::HeadlessPlatform platform;

    // One launch of the game on the test's data folder, ended (as a quit) when `body` returns.
    template <class F>
    void Launch(F&& body) {
        eng::World world;
        world.SetPlatform(&platform);
        {
            GameApp app(world);
            ASSERT_TRUE(app.Boot({BW_SHIPPED_DIR, data.string()})) << app.Error();
            world.Frame(kDt);
            body(world, app);
        }
        world.SetPlatform(nullptr);
        ResetAppServices();
    }
    static UISetting* OpenSettings(eng::World& world) {
        auto* s = dynamic_cast<UISetting*>(UIManager::OpenUI(UIType::UISettings, CanvasType::CanvasTop, std::any(false), -1));
        world.Frame(kDt);
        return s;
    }
    static eng::Node& At(UISetting& s, const char* path) {
        eng::Node* n = s.GetNode().Find(path);
        EXPECT_NE(n, nullptr) << path;
        return n ? *n : s.GetNode();
    }
    static std::string Text(const eng::Handle<eng::Label>& l) { return l.Get() ? l.Get()->Text : "?"; }
};

TEST_F(SettingsRestart, EverySettingIsKeptAndAppliedByTheNextLaunch) {
    Launch([&](eng::World& world, GameApp&) {
        // A first start: the defaults, and the popup shows them.
        EXPECT_EQ(PlayerSettings::HintDelay, 5);
        UISetting* s = OpenSettings(world);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->SliderMusic->Value, 100);
        EXPECT_EQ(Text(s->TextSoundVolume), "100%");
        EXPECT_FALSE(s->ToggleReduceMotion->IsOn);
        EXPECT_TRUE(At(*s, "Panel/HintDelay/Choices/Delay5/On").ActiveSelf());

        s->SliderSound->SetValue(35);
        s->SliderMusic->SetValue(60);
        s->ToggleReduceMotion->SetIsOn(true);
        s->ToggleLargeText->SetIsOn(true);
        EXPECT_FALSE(s->ToggleFullscreen->IsOn);
        s->ToggleFullscreen->SetIsOn(true);
        EXPECT_TRUE(platform.Fullscreen());  // at once
        world.Frame(kDt);
        At(*s, "Panel/HintDelay/Choices/Delay10").Get<eng::Button>()->Click();
        EXPECT_EQ(Text(s->TextSoundVolume), "35%");
        EXPECT_TRUE(At(*s, "Panel/HintDelay/Choices/Delay10/On").ActiveSelf());
        EXPECT_FALSE(At(*s, "Panel/HintDelay/Choices/Delay5/On").ActiveSelf());
        EXPECT_FLOAT_EQ(eng::AudioMixer::Volume(eng::AudioGroup::Music), 0.6f);  // at once
        UserInfo::GuideShowed();  // the next launch's day starts without the guide over it
    });
    EXPECT_EQ(PlayerSettings::HintDelay, 5);  // the quit left nothing in memory
    platform.SetFullscreen(false);            // a new process starts in a window

    Launch([&](eng::World& world, GameApp& app) {
        EXPECT_EQ(PlayerSettings::SoundVolume, 35);
        EXPECT_EQ(PlayerSettings::MusicVolume, 60);
        EXPECT_TRUE(ReduceMotion::IsOn());
        EXPECT_TRUE(PlayerSettings::IsLargeText);
        EXPECT_EQ(PlayerSettings::HintDelay, 10);
        EXPECT_FLOAT_EQ(eng::AudioMixer::Volume(eng::AudioGroup::Effects), 0.35f);
        EXPECT_FLOAT_EQ(eng::AudioMixer::Volume(eng::AudioGroup::Music), 0.6f);
        // Stored under their own keys, beside the existing ones.
        EXPECT_EQ(UserInfo::Store().GetInt("SoundVolume"), 35);
        EXPECT_EQ(UserInfo::Store().GetString("IsReduceMotion"), "True");

        UISetting* s = OpenSettings(world);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->SliderSound->Value, 35);
        EXPECT_EQ(Text(s->TextMusicVolume), "60%");
        EXPECT_TRUE(s->ToggleReduceMotion->IsOn);
        EXPECT_TRUE(s->ToggleLargeText->IsOn);
        EXPECT_FALSE(s->ToggleFullscreen->IsOn);  // the window is not fullscreen yet here
        UIManager::CloseUI(s);
        ASSERT_TRUE(app.Desktop());
        app.Desktop()->ApplyStored();  // as the windowed start does before its first frame
        EXPECT_TRUE(platform.Fullscreen());
        s = OpenSettings(world);
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->ToggleFullscreen->IsOn);
        EXPECT_TRUE(At(*s, "Panel/HintDelay/Choices/Delay10/On").ActiveSelf());
        UIManager::CloseUI(s);
        UIManager::CloseUI(UIType::UIStart);

        // The board: larger numbers on its pieces, and the hint after ten idle seconds, not five.
        eng::Handle<Game> g(app.StartDay(1));
        ASSERT_TRUE(g.Get());
        for (int i = 0; i < 600 && g->CurGameStatus != Game::GameStatus::Gaming; ++i) world.Frame(kDt);
        ASSERT_EQ(g->CurGameStatus, Game::GameStatus::Gaming);
        const Unit* u = g->GridUnits[0][0].Get();
        ASSERT_TRUE(u && u->TextNum.Get());
        EXPECT_FLOAT_EQ(u->TextNum->GetNode().LocalScale().x, PlayerSettings::LARGE_TEXT_SCALE);
        g->gameHint->ResetTimer();
        for (float t = 0; t < 9.5f; t += kDt) world.Frame(kDt);
        EXPECT_FALSE(g->gameHint->curMatch.IsActive());
        for (float t = 0; t < 1; t += kDt) world.Frame(kDt);
        EXPECT_TRUE(g->gameHint->curMatch.IsActive());

        // Switched off over the board, its pieces' numbers shrink back at once.
        auto* over = dynamic_cast<UISetting*>(UIManager::OpenUI(UIType::UISettings, CanvasType::CanvasTop, std::any(true), -1));
        ASSERT_TRUE(over);
        over->ToggleLargeText->SetIsOn(false);
        EXPECT_FLOAT_EQ(u->TextNum->GetNode().LocalScale().x, 1);
    });
}

TEST_F(SettingsRestart, ClearingTheDataReturnsEverySettingToItsDefault) {
    Launch([&](eng::World& world, GameApp&) {
        UISetting* s = OpenSettings(world);
        ASSERT_TRUE(s);
        s->SliderMusic->SetValue(20);
        s->ToggleReduceMotion->SetIsOn(true);
        At(*s, "Panel/HintDelay/Choices/Delay0").Get<eng::Button>()->Click();
        EXPECT_FALSE(PlayerSettings::IsHintOn());
        s->OnClearDataSure();
        EXPECT_EQ(PlayerSettings::MusicVolume, 100);
        EXPECT_FLOAT_EQ(eng::AudioMixer::Volume(eng::AudioGroup::Music), 1);
        EXPECT_FALSE(PlayerSettings::IsReduceMotion);
        EXPECT_EQ(PlayerSettings::HintDelay, 5);
        EXPECT_EQ(s->SliderMusic->Value, 100);  // shown at once
        EXPECT_TRUE(At(*s, "Panel/HintDelay/Choices/Delay5/On").ActiveSelf());
    });
}

TEST(PlayerSettingsStore, StoredValuesOutOfRangeReadAsTheNearestOrTheDefault) {
    struct Case {
        const char* what;
        int stored;
        int volume;     // MusicVolume read back
        int hintDelay;  // HintDelay read back when `stored` is the hint delay
    } const cases[] = {{"in range", 40, 40, 5}, {"too loud", 250, 100, 5}, {"negative", -3, 0, 5}, {"a delay", 3, 3, 3},
                       {"no such delay", 7, 7, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eng::MemorySettingsStore store;
        store.SetInt("MusicVolume", c.stored);
        store.SetInt("HintDelay", c.stored);
        store.SetString("IsLargeText", "yes");  // only "True" is true
        PlayerSettings::SetStore(&store);
        PlayerSettings::Load();
        EXPECT_EQ(PlayerSettings::MusicVolume, c.volume);
        EXPECT_EQ(PlayerSettings::HintDelay, c.hintDelay);
        EXPECT_FALSE(PlayerSettings::IsLargeText);
        EXPECT_EQ(store.GetInt("MusicVolume"), c.stored);  // reading never rewrites what is stored
        PlayerSettings::ResetForTests();
    }
}

}  // namespace
