/*
 * Boots the whole game on a headless platform and checks which screens can be opened and how
 * adverts behave with the shipped configuration and with one that turns them off. Each test gives
 * the world a platform, runs the app in an inner block, and detaches the platform after the app is
 * gone.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/Log.h"
#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/scene/World.h"
#include "game/app/GameApp.h"
#include "game/online/AdsManager.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIType.h"
#include "tests/game/app/AppFixture.h"

namespace fs = std::filesystem;

namespace {

// The started game's screens and adverts, with and without a configuration that turns adverts off.
using GameServices = AppFixture;

TEST_F(GameServices, TheShippedScreensOpenAndLaterOnesAreRefused) {
    eng::World world;
    eng::HeadlessPlatform platform;
    world.SetPlatform(&platform);
    {
        // The inner block destroys the app while world and platform still exist.
        GameApp app(world);
        ASSERT_TRUE(app.Boot({BW_SHIPPED_DIR, data.string()})) << app.Error();
        EXPECT_NE(UIManager::GetUISource(UIType::UILevelResult), nullptr);
        EXPECT_NE(UIManager::GetUISource(UIType::UIContinue), nullptr);
        // Starts after the boot, so the error list below holds only what the screen requests log:
        // nothing for the rank screen, one line for the refused shop.
        eng::LogCapture cap;
        EXPECT_NE(UIManager::GetUISource(UIType::UIRank), nullptr);
        EXPECT_EQ(UIManager::OpenUI(UIType::UIShop, CanvasType::CanvasTop), nullptr);
        EXPECT_EQ(cap.Errors(), std::vector<std::string>{"UIManager OpenUI error:UIShop"});
        ASSERT_NE(AdsManager::Instance, nullptr);
        EXPECT_TRUE(AdsManager::Instance->Service()->IsSupported());
    }
    // The platform is declared after the world and so destroyed before it; without this the world
    // would keep a dangling pointer.
    world.SetPlatform(nullptr);
}

TEST_F(GameServices, AConfigurationWithoutAdvertsTakesTheNotSupportedPath) {
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Boot reads it.
    std::ofstream(data / "GameConfig.xml") << "<GameConfig><Ads Enabled=\"false\" GameId=\"7654321\"/></GameConfig>\n";
    eng::World world;
    eng::HeadlessPlatform platform;
    world.SetPlatform(&platform);
    {
        // Made before the app, because the message about missing support is logged during the
        // boot.
        eng::LogCapture cap;
        GameApp app(world);
        ASSERT_TRUE(app.Boot({BW_SHIPPED_DIR, data.string()})) << app.Error();
        EXPECT_TRUE(cap.Contains("ads not support!"));
        EXPECT_EQ(AdsManager::AdsGameIDs, "7654321");
        int paid = 0, goneOn = 0;
        AdsManager::Instance->PlayAds([&] { ++paid; }, true);
        AdsManager::Instance->PlayAds([&] { ++goneOn; }, false);
        // One second of frames, enough to show that the rewarded request is not paid later either.
        world.RunFrames(60, 1.f / 60);
        EXPECT_EQ(paid, 0);
        EXPECT_EQ(goneOn, 1);
        EXPECT_TRUE(cap.Contains("ads not isSupported:False"));
    }
    world.SetPlatform(nullptr);
    // The id is static and would carry over into later tests, so the usual value is put back.
    AdsManager::AdsGameIDs = "3170347";
    // Both offers reached the analytics file.
    std::ifstream in(data / "analytics.jsonl");
    int offers = 0;
    // Adds 1 for each line that holds the event, so other analytics lines do not matter.
    for (std::string l; std::getline(in, l);) offers += l.find("\"event\":\"ad_offer\"") != std::string::npos;
    EXPECT_EQ(offers, 2);
}

}  // namespace
