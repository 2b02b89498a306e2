/*
 * Drives an AudioSource on a scene node frame by frame and checks the device calls it makes, then
 * plays clips through the mixer that SdlAudio::Open returns. In the fixture tests a recording
 * device is the current AudioDevice, so a play, stop or volume change becomes an entry in its call
 * list. The source keeps its own playback clock, which the tests advance by running world frames.
 * The current device and the clip source are process-wide, so TearDown clears both. The SDL tests
 * choose the driver through an environment variable, which must be set before Open runs.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioClips.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/platform/sdl/SdlAudio.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "tests/engine/audio/AudioFixtures.h"

using namespace eng;

namespace {

// Frame counts below follow from this step: five frames make up the 0.1 s of the short clips.
constexpr float kDt = 0.02f;

// The clip is built from WAV bytes in memory, so no sound file is needed; the name is what Plays()
// later reports.
std::shared_ptr<AudioClip> Clip(const char* name, float seconds) {
    return AudioClip::FromBytes("sound", name, audiotest::WavOfSeconds(seconds));
}

struct AudioSourceTest : ::testing::Test {
    World world;
    audiotest::RecordingDevice device;
    Node* node = nullptr;
    AudioSource* src = nullptr;

    void SetUp() override {
        // The device is registered by address and belongs to the fixture, so TearDown must
        // unregister it before the fixture is destroyed.
        AudioDevice::SetCurrent(&device);
        node = world.CreateNode("Sfx");
        src = &node->Add<AudioSource>();
        // Off, so that enabling the source or showing its node adds no play call to the ones a
        // test counts.
        src->PlayOnShow = false;
    }
    void TearDown() override {
        AudioDevice::SetCurrent(nullptr);
        AudioClips::SetSource(nullptr);
    }
};

TEST_F(AudioSourceTest, PlayingFollowsTheRealClockToTheClipsEnd) {
    src->SetClip(Clip("Btn", 0.1f));
    world.GetTime().timeScale = 0.25f;  // sound runs on real time
    world.Frame(kDt);
    src->Play();
    EXPECT_TRUE(src->IsPlaying());
    EXPECT_EQ(device.Plays(), std::vector<std::string>{"Btn"});
    world.RunFrames(2, kDt);
    // Two frames of 0.02 s give 0.04 s, while time scaled by 0.25 would give only 0.01 s. The
    // frame run before Play does not count.
    EXPECT_NEAR(src->PlaybackTime(), 0.04f, 1e-4);
    world.RunFrames(2, kDt);
    EXPECT_TRUE(src->IsPlaying());
    world.RunFrames(2, kDt);  // 0.12 s > 0.1 s
    EXPECT_FALSE(src->IsPlaying());
    EXPECT_EQ(src->PlaybackTime(), 0.f);
    // Ending by itself does not cut the device short.
    for (auto& c : device.calls) EXPECT_NE(c.what, "stop");
}

TEST_F(AudioSourceTest, LoopingKeepsPlayingAndItsTimeWraps) {
    src->SetClip(Clip("Music", 0.1f));
    src->Loop = true;
    src->Play();
    // Seven frames are 0.14 s, which wraps past the 0.1 s clip to 0.04 s. The single device call
    // shows that looping is left to the device: the source does not play the clip again at the
    // wrap.
    world.RunFrames(7, kDt);
    EXPECT_TRUE(src->IsPlaying());
    EXPECT_NEAR(src->PlaybackTime(), 0.04f, 1e-4);
    ASSERT_EQ(device.calls.size(), 1u);
    EXPECT_TRUE(device.calls[0].loop);
}

TEST_F(AudioSourceTest, PlayRestartsAndStopEndsTheVoice) {
    src->SetClip(Clip("Btn", 1.f));
    src->Play();
    // Kept so that the stop sent by the second Play can be matched to the voice it replaces.
    const uint32_t first = src->Voice();
    world.RunFrames(3, kDt);
    src->Play();
    EXPECT_NEAR(src->PlaybackTime(), 0.f, 1e-6);
    // The order is play, stop, play: the old voice ends before the new one starts, so one source
    // never has two voices live here.
    ASSERT_EQ(device.calls.size(), 3u);
    EXPECT_EQ(device.calls[1].what, "stop");
    EXPECT_EQ(device.calls[1].voice, first);
    EXPECT_EQ(device.live.size(), 1u);
    src->Stop();
    EXPECT_FALSE(src->IsPlaying());
    EXPECT_TRUE(device.live.empty());
}

TEST_F(AudioSourceTest, HiddenOrDisabledSourcesAreSilentAndShowingPlaysOnShowSources) {
    src->SetClip(Clip("Btn", 1.f));
    src->SetEnabled(false);
    // Play on a disabled source is dropped, not put off: enabling it below still makes no device
    // call.
    src->Play();
    EXPECT_FALSE(src->IsPlaying());
    EXPECT_TRUE(device.calls.empty());

    src->SetEnabled(true);  // not a play-on-show source: nothing starts
    EXPECT_TRUE(device.calls.empty());
    src->Play();
    node->SetActive(false);  // hiding stops it
    EXPECT_FALSE(src->IsPlaying());
    EXPECT_TRUE(device.live.empty());

    src->PlayOnShow = true;
    node->SetActive(true);
    EXPECT_TRUE(src->IsPlaying());
    // The first entry came from the explicit Play, the second from showing the node.
    EXPECT_EQ(device.Plays(), (std::vector<std::string>{"Btn", "Btn"}));
}

TEST_F(AudioSourceTest, VolumeChangesReachThePlayingVoiceClamped) {
    src->SetClip(Clip("Btn", 1.f));
    src->Volume = 0.7f;
    src->Play();
    EXPECT_FLOAT_EQ(device.calls[0].volume, 0.7f);
    world.Frame(kDt);  // unchanged volume: no call
    EXPECT_EQ(device.calls.size(), 1u);
    // Volume is a plain field, so the change reaches the device when the next frame runs, and 3
    // arrives there as 1.
    src->Volume = 3;
    world.Frame(kDt);
    ASSERT_EQ(device.calls.size(), 2u);
    EXPECT_EQ(device.calls[1].what, "volume");
    EXPECT_FLOAT_EQ(device.calls[1].volume, 1.f);
}

TEST_F(AudioSourceTest, ClipReferencesResolveThroughTheClipSourceAndFollowChanges) {
    AudioClips::SetSource([](std::string_view tag, std::string_view name, std::vector<uint8_t>& out) {
        // Returning false reports that there is no such clip. The two lengths differ, so 0.1 s
        // below can only be Btn.
        if (tag != "sound" || (name != "Btn" && name != "PageFlip")) return false;
        out = audiotest::WavOfSeconds(name == "Btn" ? 0.1f : 0.3f);
        return true;
    });
    src->Clip = AssetRef::Parse("sound:Btn");
    src->Play();
    ASSERT_TRUE(src->GetClip());
    EXPECT_FLOAT_EQ(src->GetClip()->Length(), 0.1f);
    src->Clip = AssetRef::Parse("sound:PageFlip");
    // Play resolves the changed reference again instead of reusing the clip it already holds.
    src->Play();
    EXPECT_EQ(device.Plays(), (std::vector<std::string>{"Btn", "PageFlip"}));

    LogCapture cap;
    src->Clip = AssetRef::Parse("sound:Nothing");
    src->Play();  // an unknown clip plays nothing
    EXPECT_FALSE(src->IsPlaying());
    EXPECT_TRUE(cap.Contains("AudioClips Get error: sound:Nothing"));
    EXPECT_EQ(device.Plays().size(), 2u);
}

TEST_F(AudioSourceTest, WithoutADeviceSourcesStillKeepTheirState) {
    AudioDevice::SetCurrent(nullptr);
    EXPECT_TRUE(AudioDevice::Current().IsNull());
    src->SetClip(Clip("Btn", 0.1f));
    src->Play();
    EXPECT_TRUE(src->IsPlaying());
    EXPECT_NE(src->Voice(), 0u);
    // Six frames are 0.12 s, so the source ends the 0.1 s clip by its own clock, without a device
    // to report the end.
    world.RunFrames(6, kDt);
    EXPECT_FALSE(src->IsPlaying());

    // A voice started on a device that has since been replaced is not sent to the new one.
    src->Play();
    AudioDevice::SetCurrent(&device);
    src->Stop();
    EXPECT_TRUE(device.calls.empty());
}

// The real mixer on SDL's dummy driver (no sound card needed), and the fallback when no driver opens.
TEST(SdlAudioTest, OpensOrFallsBackToTheNullDeviceWithOneLine) {
    {
        // A driver name SDL does not know makes opening fail. The inner scope ends this log
        // capture before the second Open.
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        LogCapture cap;
        auto dev = SdlAudio::Open();
        ASSERT_TRUE(dev);
        EXPECT_TRUE(dev->IsNull());
        EXPECT_EQ(cap.Lines().size(), 1u);
        EXPECT_TRUE(cap.Contains("Audio off"));
        EXPECT_TRUE(cap.Errors().empty());
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto dev = SdlAudio::Open();
    // Unset before the first assertion, so that a failure or a skip cannot leave the variable
    // behind for later tests.
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_TRUE(dev);
    if (dev->IsNull()) GTEST_SKIP() << "SDL has no dummy audio driver here";
    EXPECT_EQ(dev->Name(), "SDL_mixer");
    auto clip = Clip("Btn", 2.f);
    const uint32_t a = dev->Play(*clip, 0.5f, false);
    const uint32_t b = dev->Play(*clip, 1.f, true);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(dev->IsPlaying(a));
    EXPECT_TRUE(dev->IsPlaying(b));
    dev->Stop(a);
    EXPECT_FALSE(dev->IsPlaying(a));
    EXPECT_TRUE(dev->IsPlaying(b));
    // A voice id stays dead after its channel is reused.
    const uint32_t c = dev->Play(*clip, 1.f, false);
    dev->Stop(a);
    EXPECT_TRUE(dev->IsPlaying(c));

    LogCapture cap;
    dev->Stop(b);
    dev->Stop(c);
    dev.reset();  // the clip outlives the device: its chunk was freed with the mixer
    EXPECT_TRUE(cap.Errors().empty());
}

// Long looping clips are music: they stream beside the effects, one at a time, and answer to
// stop and volume like any voice.
TEST(SdlAudioTest, MusicStreamsOneAtATimeBesideTheEffects) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto dev = SdlAudio::Open();
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_TRUE(dev);
    if (dev->IsNull()) GTEST_SKIP() << "SDL has no dummy audio driver here";
    // Capturing starts after Open, so the error check at the end covers only playback and
    // teardown.
    LogCapture cap;
    auto music = Clip("Bgm", 8.f), other = Clip("Bgm2", 6.f), fx = Clip("Btn", 2.f);
    const uint32_t m = dev->Play(*music, 0.6f, true);
    const uint32_t e = dev->Play(*fx, 1.f, false);
    ASSERT_NE(m, 0u);
    ASSERT_NE(e, 0u);
    EXPECT_NE(m, e);
    EXPECT_TRUE(dev->IsPlaying(m));
    EXPECT_TRUE(dev->IsPlaying(e));
    // Nothing reads the volume back; the check is that no error has been logged by the end.
    dev->SetVolume(m, 0.2f);
    const uint32_t m2 = dev->Play(*other, 0.6f, true);  // takes the music's place
    EXPECT_FALSE(dev->IsPlaying(m));
    EXPECT_TRUE(dev->IsPlaying(m2));
    dev->Stop(m);  // a replaced music voice stops nothing
    EXPECT_TRUE(dev->IsPlaying(m2));
    dev->Stop(e);
    EXPECT_TRUE(dev->IsPlaying(m2));
    dev->Stop(m2);
    EXPECT_FALSE(dev->IsPlaying(m2));
    // The same clip can be streamed again after its earlier voice was replaced.
    const uint32_t again = dev->Play(*music, 0.6f, true);
    EXPECT_TRUE(dev->IsPlaying(again));
    dev.reset();  // while streaming
    // The streamed message is evaluated only on failure, when Errors() has at least one entry to
    // index.
    EXPECT_TRUE(cap.Errors().empty()) << cap.Errors()[0];
}

}  // namespace
