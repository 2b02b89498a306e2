#pragma once
// A headless world with the sound player (on a recording device), the screen manager and its
// three layers, and screen templates written in the test.
#include <gtest/gtest.h>

#include <any>
#include <fstream>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClips.h"
#include "engine/audio/AudioDevice.h"
#include "engine/content/Template.h"
#include "engine/core/Log.h"
#include "engine/scene/EngineComponents.h"
#include "engine/scene/World.h"
#include "game/common/EventManager.h"
#include "game/common/SoundManager.h"
#include "game/common/TimerManager.h"
#include "game/screens/ScreenComponents.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIPopupBase.h"
#include "tests/engine/audio/AudioFixtures.h"
#include "game/data/DataManager.h"
#include "game/data/MemoryTableSource.h"
#include "tests/support/ShippedTexts.h"
#include "tests/support/SourceTemplates.h"

namespace uitest {

inline constexpr float kDt = 1.f / 60;

using ::SourceTemplate;  // the shipped templates from the content sources

struct UIWorld : ::testing::Test {
    eng::World world;
    audiotest::RecordingDevice device;
    MemoryTableSource texts;  // the shipped localized texts, so that screens read what a player reads

    void SetUp() override {
        texts.Set("Localization", ShippedLocalization());
        DataManager::ResetForTests();
        DataManager::SetDefaultSource(&texts);
        DataManager::InitLocalzation();
        DataManager::SetDefaultSource(nullptr);
        eng::RegisterEngineComponents();
        RegisterScreenComponents();
        eng::Registry::Register<TimerManager>("TimerManager");
        EventManager::ResetForTests();
        SoundManager::ResetForTests();
        TimerManager::ResetForTests();
        eng::AudioDevice::SetCurrent(&device);
        eng::AudioClips::SetSource([](std::string_view tag, std::string_view, std::vector<uint8_t>& out) {
            if (tag != "sound") return false;
            out = audiotest::WavOfSeconds(0.2f);
            return true;
        });
        world.PersistentRoot().AddChild("TimerManager")->Add<TimerManager>();
        SoundManager::Create(world);
        SoundManager::ReloadClips();
    }
    void TearDown() override {
        DataManager::ResetForTests();
        EventManager::ResetForTests();
        SoundManager::ResetForTests();
        TimerManager::ResetForTests();
        eng::AudioClips::SetSource(nullptr);
        eng::AudioDevice::SetCurrent(nullptr);
    }

    static std::shared_ptr<const eng::Template> Tmpl(const std::string& xml, const std::string& name) {
        return eng::Template::Parse(xml, name + ".tmpl", "ui");
    }
    // The manager with these templates given with the application.
    UIManager& Manager(std::vector<std::shared_ptr<const eng::Template>> uis) {
        // One frame lets the new manager start. The device's record is cleared after it, so a test
        // sees just the sounds it causes itself.
        UIManager& m = UIManager::Create(world, {}, std::move(uis));
        world.Frame(kDt);
        device.calls.clear();
        return m;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Frame(kDt);
    }
};

}  // namespace uitest
