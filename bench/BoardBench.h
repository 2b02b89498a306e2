#pragma once
// The shipped board on a headless platform with the shipped tables, piece, effect and board
// templates, and boards drawn the way the refill draws pieces; shared by the board benchmarks.
#include <benchmark/benchmark.h>
#include <array>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include "tests/support/AllocCounter.h"
#include "tests/support/SourceTemplates.h"
#include "engine/content/Template.h"
#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/render/Camera2D.h"
#include "engine/render/SceneDrawer.h"
#include "engine/scene/EngineComponents.h"
#include "engine/scene/World.h"
#include "game/board/BoardComponents.h"
#include "game/board/Game.h"
#include "game/common/EventManager.h"
#include "game/common/SoundManager.h"
#include "game/common/TimerManager.h"
#include "game/data/DataManager.h"
#include "game/data/FileTableSource.h"
#include "game/effects/EffectComponents.h"
#include "game/effects/FxPool.h"
#include "game/pieces/PieceComponents.h"
#include "game/pieces/Unit.h"
#include "game/pieces/UnitTemplateSource.h"
#include "game/pieces/UnitsPool.h"
#include "game/pieces/UnitsPropPool.h"
#include "game/run/GameController.h"
#include "game/story/StoryComponents.h"

namespace {

struct FileUnitTemplates : IUnitTemplateSource {
    std::shared_ptr<const UnitTemplate> GetTemplate(const std::string& tag, const std::string& name) override {
        std::shared_ptr<const eng::Template> keep = SourceTemplate(tag, name);
        if (!keep) return nullptr;
        return std::make_shared<UnitTemplate>(
            UnitTemplate{name, [keep](eng::Node& parent) { return eng::Templates::Instantiate(*keep, &parent); }});
    }
    void Unload(const std::string&) override {}
};

struct FileFxTemplates : IFxTemplateSource {
    std::shared_ptr<const eng::Template> GetTemplate(const std::string& tag, const std::string& name) override {
        return SourceTemplate(tag, name);
    }
    void Unload(const std::string&) override {}
};

struct BoardBench {
    eng::HeadlessPlatform platform;
    eng::World world;
    FileTableSource tables{BW_SOURCE_DIR "/content/data"};
    FileUnitTemplates units;
    FileFxTemplates fx;
    eng::Templates::Resolver previous;
    GameController* gc = nullptr;
    Game* g = nullptr;

    BoardBench() {
        eng::Log::SetQuiet(true);
        eng::RegisterEngineComponents();
        RegisterPieceComponents();
        RegisterBoardComponents();
        RegisterStoryComponents();
        RegisterEffectComponents();
        EventManager::ResetForTests();
        TimerManager::ResetForTests();
        GameController::ResetForTests();
        if (!DataManager::Init(tables)) return;
        previous = eng::Templates::GetResolver();
        eng::Templates::SetResolver(SourceTemplate);
        UnitTemplates::SetSource(&units);
        FxPool::SetTemplateSource(&fx);
        world.SetPlatform(&platform);
        world.CreateNode("Camera")->Add<eng::Camera2D>();
        world.CreateNode("Timers")->Add<TimerManager>();
        SoundManager::Create(world);  // as the game has it: a clear asks for its sound
        world.CreateNode("UnitsPool")->Add<UnitsPool>().InitPool(nullptr);
        world.CreateNode("UnitsPropPool")->Add<UnitsPropPool>().InitPool(nullptr);
        world.CreateNode("FxPool")->Add<FxPool>().InitPool(nullptr);
        gc = &world.CreateNode("GameController")->Add<GameController>();
        world.Frame(1.f / 60);
        g = gc->StartRunAtDay(1, 1);  // the meadow: no props
        for (int k = 0; k < 180 && g && g->CurGameStatus != Game::GameStatus::Gaming; ++k) world.Frame(1.f / 60);
        if (g && g->CurGameStatus != Game::GameStatus::Gaming) g = nullptr;
    }
    ~BoardBench() {
        if (gc) gc->ClearGame();
        world.Frame(1.f / 60);
        world.SetPlatform(nullptr);
        FxPool::SetTemplateSource(nullptr);
        UnitTemplates::SetSource(nullptr);
        eng::Templates::SetResolver(previous);
        GameController::ResetForTests();
        TimerManager::ResetForTests();
        EventManager::ResetForTests();
        DataManager::ResetForTests();
    }

    // Gives the kinds of `board` (row-major, values of UnitType) to the pieces in place: the same
    // 49 pieces serve every board, so the set-up costs nothing measurable.
    void SetKinds(const std::array<UnitType, 49>& board) {
        for (int k = 0; k < 49; ++k)
            if (Unit* u = g->GridUnits[k / 7][k % 7].Get()) u->Type = board[size_t(k)];
    }
    // Every piece back, then a fresh piece of each listed kind on each cell, at rest.
    void Place(const std::array<UnitType, 49>& board) {
        g->ReturnUnitsToPool();
        for (int k = 0; k < 49; ++k) {
            Unit* u = UnitsPool::Instance->GetObj(board[size_t(k)]);
            const eng::Vec3 at = g->PutOnBoard(k / 7, k % 7, *u);
            u->GetNode().SetOpacity(1);
            u->SetPos(k / 7, k % 7, at, false);
        }
    }
    bool AtRest() const {
        if (g->CurCtrlStatus != Game::ControlStatus::Enable) return false;
        for (const auto& row : g->GridUnits)
            for (const auto& cell : row)
                if (!cell.Get() || cell.Get()->IsMoving) return false;
        return TimerManager::ActiveCount() == 0 && TimerManager::WaitingAddCount() == 0;
    }
};

// Boards drawn the way the refill draws pieces (no regard to neighbours), so most hold lines.
std::vector<std::array<UnitType, 49>> SeededBoards(int n) {
    std::vector<std::array<UnitType, 49>> out(static_cast<size_t>(n));
    for (int b = 0; b < n; ++b) {
        eng::Random::Seed(uint32_t(1000 + b));
        for (auto& t : out[size_t(b)]) t = UnitType(eng::Random::Range(0, 4));
    }
    return out;
}

}  // namespace
