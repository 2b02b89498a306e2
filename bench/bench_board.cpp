#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "tests/support/AllocCounter.h"
#include "tests/support/SourceTemplates.h"
#include "engine/anim/Animator.h"
#include "engine/content/Template.h"
#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/scene/EngineComponents.h"
#include "engine/scene/World.h"
#include "engine/ui/Label.h"
#include "engine/ui/Picture.h"
#include "game/board/BoardComponents.h"
#include "game/board/Game.h"
#include "game/common/EventManager.h"
#include "game/common/TimerManager.h"
#include "game/data/DataManager.h"
#include "game/data/FileTableSource.h"
#include "game/pieces/PieceComponents.h"
#include "game/pieces/Unit.h"
#include "game/pieces/UnitTemplateSource.h"
#include "game/pieces/UnitsPool.h"
#include "game/pieces/UnitsPropPool.h"
#include "game/run/GameController.h"

// Preparing a day's board (scene, counters, snapshot) and laying out its 49 pieces from filled
// pools, with the shipped tables and the shipped piece templates. The lay-out must not touch the
// heap: "allocs" counts allocations inside the 49 piece creations of one lay-out.
namespace {

// The piece templates of package "unit", read from the content sources.
struct FileUnitTemplates : IUnitTemplateSource {
    std::shared_ptr<const UnitTemplate> GetTemplate(const std::string& tag, const std::string& name) override {
        std::shared_ptr<const eng::Template> keep = SourceTemplate(tag, name);
        if (!keep) return nullptr;
        return std::make_shared<UnitTemplate>(
            UnitTemplate{name, [keep](eng::Node& parent) { return eng::Templates::Instantiate(*keep, &parent); }});
    }
    void Unload(const std::string&) override {}
};

Game* MakeBoard(eng::Node& layer) {
    eng::World::ConstructionScope scope(layer.GetWorld());
    eng::Node* root = layer.AddChild("Game");
    eng::Node* grid = root->AddChild("TsGrid");
    for (int i = 0; i < 49; ++i)
        grid->AddChild("cell_" + std::to_string(i))
            ->SetLocalPosition({-540.f + 180.f * float(i % 7), 540.f - 180.f * float(i / 7), 0});
    Game& g = root->Add<Game>();
    UITypeFromText("UIGame", g.type);  // by name, as its template writes it
    g.TsGrid = grid->Self();
    g.TsUnits = root->AddChild("TsUnits")->Self();
    g.TextDay = eng::Handle<eng::Label>(&root->AddChild("TextDay")->Add<eng::Label>());
    g.TextChance = eng::Handle<eng::Label>(&root->AddChild("TextChance")->Add<eng::Label>());
    g.TextTarget = eng::Handle<eng::Label>(&root->AddChild("TextTarget")->Add<eng::Label>());
    g.TextScore = eng::Handle<eng::Label>(&root->AddChild("TextScore")->Add<eng::Label>());
    g.TextCoin = eng::Handle<eng::Label>(&root->AddChild("TextCoin")->Add<eng::Label>());
    g.ImgSceneBg = eng::Handle<eng::Picture>(&root->AddChild("ImgSceneBg")->Add<eng::Picture>());
    g.Progress = eng::Handle<eng::Picture>(&root->AddChild("Progress")->Add<eng::Picture>());
    return &g;
}

struct BoardBench {
    eng::World world;
    FileTableSource tables{BW_SOURCE_DIR "/content/data"};
    FileUnitTemplates templates;
    GameController* gc = nullptr;
    bool ok = false;

    BoardBench() {
        eng::Log::SetQuiet(true);
        eng::RegisterEngineComponents();
        RegisterPieceComponents();
        RegisterBoardComponents();
        EventManager::ResetForTests();
        TimerManager::ResetForTests();
        GameController::ResetForTests();
        if (!DataManager::Init(tables)) return;
        UnitTemplates::SetSource(&templates);
        world.CreateNode("Timers")->Add<TimerManager>();
        world.CreateNode("UnitsPool")->Add<UnitsPool>().InitPool(nullptr);
        world.CreateNode("UnitsPropPool")->Add<UnitsPropPool>().InitPool(nullptr);
        gc = &world.CreateNode("GameController")->Add<GameController>();
        gc->SetBoardFactory([](eng::Node& layer) { return MakeBoard(layer); });
        world.Frame(1.f / 60);
        ok = UnitsPool::Instance && UnitsPool::Instance->GetLength() == 4;
    }
    ~BoardBench() {
        if (gc) gc->ClearGame();
        world.Frame(1.f / 60);
        UnitTemplates::SetSource(nullptr);
        GameController::ResetForTests();
        TimerManager::ResetForTests();
        EventManager::ResetForTests();
        DataManager::ResetForTests();
    }

    // A board of day `day` on scene `scene`, shown and laid out.
    Game* Show(int day, int scene) {
        Game* g = gc->StartRunAtDay(day, scene);
        world.RunFrames(2, 1.f / 60);
        return g;
    }
    // Puts every piece of the board back and lets their fades end (outside the measured part).
    void Clear(Game& g) {
        for (auto& row : g.GridUnits)
            for (auto& cell : row) {
                if (Unit* u = cell.Get()) u->ReturnToPool();
                cell.Reset();
            }
        g.CurPropNum = 0;
        world.Frame(0.3f);
    }
};

void BM_BoardReadyDay(benchmark::State& state) {
    BoardBench b;
    if (!b.ok) {
        state.SkipWithError("tables or piece templates missing");
        return;
    }
    b.gc->passedLevels = {1, 2, 3, 4};
    for (auto _ : state) {
        b.gc->CurLevel = 4;
        b.gc->passedLevels.resize(4);
        b.gc->ReadyNewGamePanel(true);
        Game* g = b.gc->PreparedGame();
        benchmark::DoNotOptimize(g);
        state.PauseTiming();
        if (g) g->GetNode().DestroyImmediate();
        b.gc->NextGame.Reset();
        b.world.Frame(0.5f);  // the progress bar's tween ends
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BoardReadyDay)->Unit(benchmark::kMicrosecond);

// Lay-out of all 49 cells as the lay-out routine does it. Arg 0: a scene without props (day 1,
// meadow); arg 1: day 26 on the snowfield, whose ice props run their on-create function through
// a one-frame timer (the timer service allocates per timer, at most PropMaxCount a lay-out).
void BM_BoardLayOut(benchmark::State& state) {
    BoardBench b;
    if (!b.ok) {
        state.SkipWithError("tables or piece templates missing");
        return;
    }
    const bool props = state.range(0) == 1;
    eng::Random::Seed(11);
    Game* g = props ? b.Show(26, 10) : b.Show(1, 1);
    if (!g) {
        state.SkipWithError("no board");
        return;
    }
    b.Clear(*g);
    // Warm-up: the first lay-outs of a world grow the tween pool, and each piece's first hand-out
    // adds its animation parameters; five lay-outs use every pooled piece once.
    const uint64_t warmBefore = AllocCount();
    for (int k = 0; k < 5; ++k) {
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 7; ++j) g->CreateUnit(i, j, false, false, -1);
        b.Clear(*g);
    }
    const uint64_t warm = AllocCount() - warmBefore;
    uint64_t allocs = 0;
    int64_t layouts = 0;
    for (auto _ : state) {
        const uint64_t before = AllocCount();
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 7; ++j) g->CreateUnit(i, j, false, false, -1);
        allocs += AllocCount() - before;
        ++layouts;
        state.PauseTiming();
        b.Clear(*g);
        state.ResumeTiming();
    }
    state.counters["allocs"] = benchmark::Counter(double(allocs) / double(layouts ? layouts : 1));
    state.counters["props"] = benchmark::Counter(double(g->CurSceneInfo.PropMaxCount));
    state.counters["warmup_allocs"] = benchmark::Counter(double(warm));
}
BENCHMARK(BM_BoardLayOut)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
