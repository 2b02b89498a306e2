#pragma once
// A booted game on a throwaway data folder, for the allocation tests: the shipped day 1 on seed 1,
// open to moves, with the backend's login and sync over, so that their work on its own thread
// never lands in what a test counts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/scene/World.h"
#include "game/app/GameApp.h"
#include "game/board/Game.h"
#include "game/online/BackendManager.h"
#include "game/run/ReplayRecorder.h"
#include "tests/support/AppServices.h"

inline bool OpenToMoves(const Game* b) {
    return b && b->CurGameStatus == Game::GameStatus::Gaming && b->CurCtrlStatus == Game::ControlStatus::Enable;
}

class BootedDay {
public:
    explicit BootedDay(const char* folderPrefix)
        : data(std::filesystem::temp_directory_path() / (folderPrefix + std::to_string(::getpid()))) {}

    std::filesystem::path data;
    eng::World world;
    eng::HeadlessPlatform headless;
    std::unique_ptr<GameApp> app;

    void Open(bool drawing) {
        eng::Log::SetQuiet(true);
        ResetAppServices();
        headless.drawEnabled = drawing;
        world.SetPlatform(&headless);
        app = std::make_unique<GameApp>(world);
    }
    void Close() {
        app.reset();
        world.SetPlatform(nullptr);
        ResetAppServices();
        std::error_code ec;
        std::filesystem::remove_all(data, ec);
    }

    // Day 1 open to moves after `settleFrames` more frames, the backend quiet; empty on failure
    // (with the test's failure recorded).
    eng::Handle<Game> StartDay1(int settleFrames) {
        if (!app->Boot({BW_SHIPPED_DIR, data.string()})) {
            ADD_FAILURE() << "the game did not boot";
            return {};
        }
        eng::Random::Seed(1);
        eng::Handle<Game> day(app->StartDay(1));
        for (int i = 0; i < 600 && !OpenToMoves(day.Get()); ++i) world.Frame(1.f / 60);
        if (!OpenToMoves(day.Get())) {
            ADD_FAILURE() << "day 1 did not open to moves";
            return {};
        }
        world.RunFrames(settleFrames, 1.f / 60);
        // The backend answers on its own thread in wall time: its login and the profile sync that
        // follows are over before counting, or their work would land in the counted frames.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((!BackendManager::IsLoggedIn() || BackendManager::PendingReplies() > 0) && std::chrono::steady_clock::now() < until) {
            world.Frame(1.f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!BackendManager::IsLoggedIn() || BackendManager::PendingReplies() > 0) {
            ADD_FAILURE() << "the backend's login and sync did not end";
            return {};
        }
        // The day's log header is on disk: the writer's first file is not the counted frames' work.
        ReplayRecorder::Flush();
        return day;
    }
};
