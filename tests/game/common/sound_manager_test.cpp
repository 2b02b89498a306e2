/*
 * Drives SoundManager through its static calls and through events, and checks what reaches a
 * recording audio device. The fixture supplies clips from memory through an AudioClips source and
 * notes the names asked for. PlaySound and the switches act on two AudioSources, one for the music
 * and one shared by the effects, and the device records the play, stop and volume calls that
 * follow. The player, the events, the clip source and the current device are static state, so they
 * are reset around each test. Tests that begin with Ready() start with the music running and an
 * empty call list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioClips.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/scene/EngineComponents.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/storage/SettingsStore.h"
#include "game/common/EventManager.h"
#include "game/common/PlayerSettings.h"
#include "game/common/SoundManager.h"
#include "tests/engine/audio/AudioFixtures.h"

using ST = SoundManager::SoundType;

namespace {

constexpr float kDt = 1.f / 60;

// Holds the world, the device and the clip names that a test looks at. The world is declared
// before the device and so is destroyed after it; by then TearDown has unset the current device,
// so the sources going down with the world do not find a destroyed one there.
struct SoundManagerTest : ::testing::Test {
    eng::World world;
    audiotest::RecordingDevice device;
    std::vector<std::string> requested;  // names asked of the "sound" package, in order

    void SetUp() override {
        eng::RegisterEngineComponents();
        eng::Registry::Register<SoundManager>("SoundManager");
        EventManager::ResetForTests();
        SoundManager::ResetForTests();
        eng::AudioDevice::SetCurrent(&device);
        // The lambda keeps this, so TearDown must remove it before the fixture goes. The music
        // lasts 2 s and an effect 0.5 s, lengths the tests count on when they let time pass. A tag
        // other than "sound" is turned down and not noted.
        eng::AudioClips::SetSource([this](std::string_view tag, std::string_view name, std::vector<uint8_t>& out) {
            if (tag != "sound") return false;
            requested.emplace_back(name);
            out = audiotest::WavOfSeconds(name == "Bgm" ? 2.f : 0.5f);
            return true;
        });
    }
    void TearDown() override {
        EventManager::ResetForTests();
        SoundManager::ResetForTests();
        // Volumes chosen in one test would otherwise scale the levels that the next one measures.
        PlayerSettings::ResetForTests();
        eng::AudioClips::SetSource(nullptr);
        eng::AudioDevice::SetCurrent(nullptr);
    }

    // Brings the player to a steady state: made, its effect clips loaded, one frame run. Clearing
    // the calls drops the music's own start, so later lists hold just what the test causes; the
    // music itself plays on.
    SoundManager& Ready() {
        SoundManager& sm = SoundManager::Create(world);
        EXPECT_EQ(SoundManager::ReloadClips(), SoundManager::SOUND_TYPE_COUNT);
        world.Frame(kDt);
        device.calls.clear();
        return sm;
    }
    eng::AudioSource& Fx() { return *SoundManager::Instance()->AsSound.Get(); }
    eng::AudioSource& Bgm() { return *SoundManager::Instance()->AsBgm.Get(); }
};

TEST_F(SoundManagerTest, EffectsAreOneClipPerTypeNamedAfterItAndMusicLoops) {
    SoundManager& sm = SoundManager::Create(world);
    EXPECT_EQ(requested, std::vector<std::string>{"Bgm"});  // the music source plays when shown
    ASSERT_EQ(device.calls.size(), 1u);
    EXPECT_TRUE(device.calls[0].loop);
    SoundManager::ReloadClips();
    // Bgm stands once in the list: ReloadClips asks for the effects and not again for the music
    // already loaded. The effects come in the order of AcSounds, which is indexed by type.
    EXPECT_EQ(requested, (std::vector<std::string>{"Bgm", "Btn", "PageFlip", "UnitSelect", "UnitClear", "GameWin",
                                                   "GameOver", "GameTargetStrike", "GameFight", "GameSkillRabbit",
                                                   "TurnTable", "GameSkillChick", "GameSkillFrog", "GameSkillBear",
                                                   "UnitRefuse"}));
    EXPECT_EQ(sm.AcSounds[size_t(ST::GameSkillBear)].Text(), "sound:GameSkillBear");
    // Three seconds is past the end of the 2 s track, so it is the loop that keeps it playing.
    world.RunFor(3.f, kDt);
    EXPECT_TRUE(Bgm().IsPlaying());
    EXPECT_FALSE(Fx().IsPlaying());
    EXPECT_EQ(device.Plays(), std::vector<std::string>{"Bgm"});  // a playing track is not restarted
}

TEST_F(SoundManagerTest, MusicShownBeforeItsContentStartsWhenTheContentIsReady) {
    bool ready = false;
    // Replaces the fixture's source with one that has nothing to give until ready turns true.
    eng::AudioClips::SetSource([&](std::string_view, std::string_view, std::vector<uint8_t>& out) {
        if (!ready) return false;
        out = audiotest::WavOfSeconds(1.f);
        return true;
    });
    SoundManager::Create(world);
    world.Frame(kDt);
    EXPECT_FALSE(Bgm().IsPlaying());
    ready = true;
    // The event itself starts the music: no frame runs between it and the check.
    EventManager::SendEvent(EventName::AssetPackInited);
    EXPECT_TRUE(Bgm().IsPlaying());
    EXPECT_EQ(device.Plays(), std::vector<std::string>{"Bgm"});

    // New content: clips are read again, and the next effect plays the new one.
    SoundManager::PlaySound(ST::Btn, 1.0f);
    // Kept to compare the clip objects; both are named Btn, so the name would not tell them apart.
    const auto oldBtn = Fx().GetClip();
    EventManager::SendEvent(EventName::AssetPackRefreshed);
    SoundManager::PlaySound(ST::Btn, 1.0f);
    EXPECT_NE(Fx().GetClip(), oldBtn);
    EXPECT_EQ(device.Plays(), (std::vector<std::string>{"Bgm", "Btn", "Btn"}));
}

TEST_F(SoundManagerTest, APlayerMadeFromATemplateWorksTheSame) {
    auto t = eng::Template::Parse(R"(<template>
  <node name="SoundManager">
    <SoundManager AsBgm="Bgm:AudioSource" AsSound="Sound:AudioSource"
      AcSounds="sound:Btn; sound:PageFlip; sound:UnitSelect; sound:UnitClear; sound:GameWin; sound:GameOver;
                sound:GameTargetStrike; sound:GameFight; sound:GameSkillRabbit; sound:TurnTable;
                sound:GameSkillChick; sound:GameSkillFrog; sound:GameSkillBear; sound:UnitRefuse"/>
    <node name="Bgm"><AudioSource Clip="sound:Bgm" Loop="true" Volume="0.5"/></node>
    <node name="Sound"><AudioSource PlayOnShow="false"/></node>
  </node>
</template>)", "SoundManager.tmpl", "common");
    eng::LogCapture cap;
    ASSERT_TRUE(eng::Templates::Instantiate(*t, nullptr));
    EXPECT_TRUE(cap.Errors().empty()) << cap.Errors()[0];
    ASSERT_TRUE(SoundManager::Instance());
    ASSERT_EQ(SoundManager::Instance()->AcSounds.size(), size_t(SoundManager::SOUND_TYPE_COUNT));
    // The single call is the music's: the Sound node has PlayOnShow="false", while Bgm starts as
    // it is shown.
    ASSERT_EQ(device.calls.size(), 1u);
    EXPECT_EQ(device.calls[0].clip, "Bgm");
    EXPECT_FLOAT_EQ(device.calls[0].volume, 0.5f);
    // Types 9 and 11, counted from 0, must find the tenth and twelfth entries of the template's
    // AcSounds; a list out of step with SoundType would play other names.
    SoundManager::PlaySound(ST::TurnTable, 1.0f);
    SoundManager::PlaySound(ST::GameSkillFrog, 1.0f);
    EXPECT_EQ(device.Plays(), (std::vector<std::string>{"Bgm", "TurnTable", "GameSkillFrog"}));
}

TEST_F(SoundManagerTest, ANewEffectCutsOffTheOneStillPlaying) {
    Ready();
    SoundManager::PlaySound(ST::UnitSelect, 1.0f);
    SoundManager::PlaySound(ST::GameTargetStrike, 0.7f);  // same frame: only this one is heard
    world.Frame(kDt);
    // The three calls are the play of UnitSelect, its stop and the play of GameTargetStrike. Both
    // effects share one source, so the first voice ends before the second begins, and the frame
    // that follows adds no call.
    ASSERT_EQ(device.calls.size(), 3u);
    EXPECT_EQ(device.calls[1].what, "stop");
    EXPECT_EQ(device.calls[1].voice, device.calls[0].voice);
    EXPECT_EQ(device.calls[2].clip, "GameTargetStrike");
    EXPECT_FLOAT_EQ(device.calls[2].volume, 0.7f);
    EXPECT_EQ(Fx().GetClip()->Name(), "GameTargetStrike");
    EXPECT_TRUE(Bgm().IsPlaying());  // the music has its own source

    // The same effect again starts from the beginning.
    world.RunFor(0.2f, kDt);
    // At 0.2 s the 0.5 s clip is still playing, so a time of 0 below shows a restart and not a
    // finished clip.
    SoundManager::PlaySound(ST::GameTargetStrike, 1.0f);
    EXPECT_NEAR(Fx().PlaybackTime(), 0.f, 1e-6);
    SoundManager::StopSound();
    EXPECT_FALSE(Fx().IsPlaying());
    EXPECT_EQ(device.live.size(), 1u);  // only the music
}

TEST_F(SoundManagerTest, EffectsSwitchedOffPlayNothingAndAreNotReplayedWhenSwitchedOn) {
    Ready();
    SoundManager::PlaySound(ST::Btn, 1.0f);
    SoundManager::SetSoundEnabled(false);  // stops the click
    EXPECT_FALSE(Fx().IsPlaying());
    SoundManager::PlaySound(ST::GameWin, 1.0f);
    // The frames before and after switching on give a held-back GameWin its chance to sound; the
    // list must still end at Btn.
    world.Frame(kDt);
    SoundManager::SetSoundEnabled(true);
    world.Frame(kDt);
    EXPECT_EQ(device.Plays(), std::vector<std::string>{"Btn"});
    EXPECT_FALSE(Fx().IsPlaying());
    SoundManager::PlaySound(ST::GameOver, 1.0f);
    EXPECT_EQ(device.Plays(), (std::vector<std::string>{"Btn", "GameOver"}));
    EXPECT_TRUE(Bgm().IsPlaying());
}

TEST_F(SoundManagerTest, PlayersVolumesReachTheDeviceAtOnceAndTheSwitchesStillSilence) {
    eng::MemorySettingsStore store;
    PlayerSettings::SetStore(&store);
    Ready();
    ASSERT_TRUE(Bgm().IsPlaying());
    // The voice number shows below that the running track was adjusted and not started anew.
    const uint32_t music = Bgm().Voice();

    PlayerSettings::SetMusicVolume(50);  // the music's own 0.6, halved, within the frame
    world.Frame(kDt);
    ASSERT_FALSE(device.calls.empty());
    EXPECT_EQ(device.calls.back().what, "volume");
    EXPECT_EQ(device.calls.back().voice, music);
    EXPECT_FLOAT_EQ(device.calls.back().volume, 0.3f);
    EXPECT_TRUE(Bgm().IsPlaying());

    PlayerSettings::SetSoundVolume(40);
    SoundManager::PlaySound(ST::GameTargetStrike, 0.7f);
    EXPECT_EQ(device.calls.back().what, "play");
    // 0.7 asked for by the call times the player's 40 percent gives 0.28.
    EXPECT_FLOAT_EQ(device.calls.back().volume, 0.28f);
    world.Frame(kDt);
    EXPECT_EQ(device.calls.back().what, "play");  // the music was not touched again

    // Off silences whatever the volume; back on, the volume is the one chosen.
    PlayerSettings::SetSoundVolume(100);
    SoundManager::SetSoundEnabled(false);
    SoundManager::PlaySound(ST::Btn, 1.0f);
    EXPECT_FALSE(Fx().IsPlaying());
    SoundManager::SetBgmEnabled(false);
    EXPECT_FALSE(Bgm().IsPlaying());
    SoundManager::SetBgmEnabled(true);
    // The music comes back at 0.6 times 50 percent, so switching it off and on leaves the chosen
    // volume alone.
    EXPECT_FLOAT_EQ(device.calls.back().volume, 0.3f);

    PlayerSettings::SetMusicVolume(0);  // silent but still playing, to come back where it is
    world.Frame(kDt);
    EXPECT_FLOAT_EQ(device.calls.back().volume, 0.f);
    EXPECT_TRUE(Bgm().IsPlaying());
    // Sound is still switched off here, yet its stored volume is 100: the switches and the volumes
    // are kept apart.
    EXPECT_EQ(store.GetInt("MusicVolume"), 0);
    EXPECT_EQ(store.GetInt("SoundVolume"), 100);
}

TEST_F(SoundManagerTest, MusicSwitchStopsItAndStartsItAgainFromTheTop) {
    Ready();
    // Moves the track away from its start, so that the time of 0 after switching back on means a
    // restart and not a resume.
    world.RunFor(0.5f, kDt);
    SoundManager::SetBgmEnabled(false);
    EXPECT_FALSE(Bgm().IsPlaying());
    EXPECT_TRUE(device.live.empty());
    SoundManager::PlaySound(ST::Btn, 1.0f);  // effects are not affected
    EXPECT_TRUE(Fx().IsPlaying());
    SoundManager::SetBgmEnabled(true);
    EXPECT_TRUE(Bgm().IsPlaying());
    EXPECT_NEAR(Bgm().PlaybackTime(), 0.f, 1e-6);
    EXPECT_EQ(device.Plays(), (std::vector<std::string>{"Btn", "Bgm"}));
}

TEST_F(SoundManagerTest, SwitchesSetBeforeThePlayerExistsApplyWhenItIsFound) {
    eng::LogCapture cap;
    SoundManager::SetSoundEnabled(false);
    SoundManager::SetBgmEnabled(false);
    SoundManager::PlaySound(ST::Btn, 1.0f);  // no player: silent, one plain line, no error
    SoundManager::PlaySound(ST::Btn, 1.0f);
    EXPECT_TRUE(cap.Errors().empty());
    // Two PlaySound calls give one line, so the missing player is mentioned once; the switches add
    // no line.
    EXPECT_EQ(cap.Lines().size(), 1u);

    SoundManager::Create(world);
    world.Frame(kDt);
    EXPECT_FALSE(Bgm().IsPlaying());
    EXPECT_FALSE(Fx().Enabled());
    SoundManager::PlaySound(ST::Btn, 1.0f);
    EXPECT_TRUE(device.Plays().empty());
    SoundManager::SetBgmEnabled(true);
    EXPECT_EQ(device.Plays(), std::vector<std::string>{"Bgm"});
}

TEST_F(SoundManagerTest, ThePlayerSurvivesSceneChanges) {
    world.RegisterScene("Start", [](eng::World&, eng::Node&) {});
    world.RegisterScene("Main", [](eng::World&, eng::Node&) {});
    world.LoadSceneNow("Start");
    SoundManager& sm = Ready();
    world.LoadSceneNow("Main");
    world.Frame(kDt);
    EXPECT_EQ(SoundManager::Instance(), &sm);
    EXPECT_TRUE(Bgm().IsPlaying());
    SoundManager::PlaySound(ST::PageFlip, 1.0f);
    // A music restart caused by the scene change would show here as Bgm, since Ready() cleared the
    // list before it.
    EXPECT_EQ(device.Plays(), std::vector<std::string>{"PageFlip"});
}

TEST_F(SoundManagerTest, AMissingClipIsReportedAndPlaysNothing) {
    eng::AudioClips::SetSource([](std::string_view, std::string_view name, std::vector<uint8_t>& out) {
        if (name == "GameFight") return false;
        out = audiotest::WavOfSeconds(0.5f);
        return true;
    });
    SoundManager::Create(world);
    eng::LogCapture cap;
    EXPECT_EQ(SoundManager::ReloadClips(), SoundManager::SOUND_TYPE_COUNT - 1);
    EXPECT_TRUE(cap.Contains("AudioClips Get error: sound:GameFight"));
    device.calls.clear();
    // PlaySound tries the missing clip again and reports it anew; without clearing, the line left
    // by ReloadClips would satisfy the check.
    cap.Clear();
    SoundManager::PlaySound(ST::GameFight, 1.0f);
    EXPECT_TRUE(cap.Contains("AudioClips Get error: sound:GameFight"));
    SoundManager::PlaySound(ST(99), 1.0f);
    EXPECT_TRUE(cap.Contains("SoundManager PlaySound error: no clip for 99"));
    EXPECT_TRUE(device.calls.empty());

    // An effect whose slot was left empty is reported and still cuts off the one playing.
    SoundManager::Instance()->AcSounds[size_t(ST::UnitClear)] = {};
    SoundManager::PlaySound(ST::Btn, 1.0f);
    ASSERT_TRUE(Fx().IsPlaying());
    SoundManager::PlaySound(ST::UnitClear, 1.0f);
    EXPECT_TRUE(cap.Contains("SoundManager PlaySound error: no clip for 3 UnitClear"));
    EXPECT_FALSE(Fx().IsPlaying());
    EXPECT_EQ(device.Plays(), std::vector<std::string>{"Btn"});
}

}  // namespace

namespace {

// The sound card arrives after the start: the music moves over to it, effects wait for their next play.
TEST_F(SoundManagerTest, MusicMovesToAnAudioDeviceThatArrivesLater) {
    Ready();
    world.RunFor(0.5f, kDt);
    EXPECT_TRUE(Bgm().IsPlaying());
    audiotest::RecordingDevice card;
    eng::AudioDevice::SetCurrent(&card);
    // The new device must be current before this call, which starts the music on it.
    SoundManager::OnAudioDeviceChanged();
    ASSERT_EQ(card.Plays(), std::vector<std::string>{"Bgm"});
    EXPECT_TRUE(card.calls[0].loop);
    EXPECT_TRUE(Bgm().IsPlaying());
    SoundManager::PlaySound(ST::Btn, 1.0f);
    EXPECT_EQ(card.Plays(), (std::vector<std::string>{"Bgm", "Btn"}));

    // Music switched off stays off on the new device.
    SoundManager::SetBgmEnabled(false);
    audiotest::RecordingDevice another;
    eng::AudioDevice::SetCurrent(&another);
    SoundManager::OnAudioDeviceChanged();
    EXPECT_TRUE(another.Plays().empty());
    // card and another are destroyed when the test body ends, before TearDown, so the current
    // device is set back to the fixture's, which lives longer.
    eng::AudioDevice::SetCurrent(&device);
}

}  // namespace
