/*
 * Checks a component that plays its node's audio source a set time after the node is shown. The
 * fixture builds a hidden node with a half-second clip and a 0.3 s delay, and a recording device
 * takes the place of real output. The tests show and hide the node, run frames of fixed length and
 * read the recorded plays. The wait follows scaled game time, starts over with a new showing and
 * takes no notice of the effects switch.
 */
#include <gtest/gtest.h>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "game/common/DelayPlayAudio.h"
#include "game/common/SoundManager.h"
#include "tests/engine/audio/AudioFixtures.h"

namespace {

constexpr float kDt = 0.05f;

struct DelayPlayAudioTest : ::testing::Test {
    eng::World world;
    audiotest::RecordingDevice device;
    eng::Node* node = nullptr;
    eng::AudioSource* src = nullptr;

    void SetUp() override {
        SoundManager::ResetForTests();
        eng::AudioDevice::SetCurrent(&device);
        node = world.CreateNode("Star");
        // Hidden before the components are added, so the test's own SetActive(true) is the first
        // showing and starts the wait.
        node->SetActive(false);
        src = &node->Add<eng::AudioSource>();
        // Otherwise the source would start by itself on showing, and the play could not be put
        // down to the delay.
        src->PlayOnShow = false;
        src->SetClip(eng::AudioClip::FromBytes("sound", "Sparkle", audiotest::WavOfSeconds(0.5f)));
        node->Add<DelayPlayAudio>().delay = 0.3f;
    }
    void TearDown() override {
        // The device is destroyed before the world, as members go in reverse order, so the global
        // pointer is cleared first.
        eng::AudioDevice::SetCurrent(nullptr);
        SoundManager::ResetForTests();
    }
};

TEST_F(DelayPlayAudioTest, PlaysItsSourceTheDelayAfterEachShowingInGameTime) {
    node->SetActive(true);
    world.RunFrames(5, kDt);  // 0.25 s
    EXPECT_TRUE(device.calls.empty());
    world.RunFrames(2, kDt);
    EXPECT_EQ(device.Plays(), std::vector<std::string>{"Sparkle"});

    node->SetActive(false);
    world.GetTime().timeScale = 0.5f;  // the wait counts game time
    node->SetActive(true);
    // Ten frames of 0.05 s at half speed make 0.25 s, short of 0.3. Three more bring it to 0.325
    // and the second play.
    world.RunFrames(10, kDt);  // 0.25 game seconds
    EXPECT_EQ(device.Plays().size(), 1u);
    world.RunFrames(3, kDt);
    EXPECT_EQ(device.Plays().size(), 2u);
}

TEST_F(DelayPlayAudioTest, ShowingAgainBeforeTheDelayRestartsTheWait) {
    node->SetActive(true);
    world.RunFrames(4, kDt);  // 0.2 s
    node->SetActive(false);
    world.Frame(kDt);
    node->SetActive(true);
    world.RunFrames(4, kDt);  // 0.2 s since the second showing, 0.45 s since the first
    EXPECT_TRUE(device.calls.empty());
    world.RunFrames(3, kDt);
    EXPECT_EQ(device.Plays(), std::vector<std::string>{"Sparkle"});
}

TEST_F(DelayPlayAudioTest, TheSoundSwitchDoesNotSilenceIt) {
    SoundManager::SetSoundEnabled(false);
    node->SetActive(true);
    world.RunFrames(8, kDt);
    EXPECT_EQ(device.Plays(), std::vector<std::string>{"Sparkle"});
}

}  // namespace
