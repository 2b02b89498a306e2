#pragma once
// For tests that boot the game: a data folder of their own and no services left from earlier tests.
// Usage: struct MyTest : AppFixture {}; ... app.Boot({BW_SHIPPED_DIR, data.string()});
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/Log.h"
#include "tests/support/AppServices.h"

struct AppFixture : ::testing::Test {
    std::filesystem::path data = std::filesystem::temp_directory_path() / ("bw_app_data_" + std::to_string(::getpid()));
    void SetUp() override {
        eng::Log::SetQuiet(true);
        ResetAppServices();
        std::filesystem::create_directories(data);
    }
    void TearDown() override {
        ResetAppServices();
        std::filesystem::remove_all(data);
    }
};
