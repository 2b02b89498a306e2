// The day result popup through the screen manager: made from its template and opened, then
// destroyed (each opening after a lost day that hearts continue), against reopening the copy the
// manager keeps (each won day).
#include <benchmark/benchmark.h>

#include <any>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/support/AllocCounter.h"
#include "tests/support/SourceTemplates.h"
#include "engine/content/Template.h"
#include "engine/core/Log.h"
#include "engine/scene/EngineComponents.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "game/common/TimerManager.h"
#include "game/effects/EffectComponents.h"
#include "game/screens/ScreenComponents.h"
#include "game/ui/UILevelResultData.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIType.h"

namespace {

std::shared_ptr<const eng::Template> DayResultTemplate() {
    static std::shared_ptr<const eng::Template> t = [] {
        eng::RegisterEngineComponents();
        RegisterEffectComponents();
        RegisterScreenComponents();
        return SourceTemplate("ui", "UILevelResult");
    }();
    return t;
}

UILevelResultData WonDay() {
    UILevelResultData d;
    d.IsSucess = true;
    d.Level = 4;
    d.LeftChance = 3;
    d.Callback = [](int) {};
    return d;
}

size_t CountNodes(const eng::Node& n) {
    size_t c = 1;
    for (size_t i = 0; i < n.ChildCount(); ++i) c += CountNodes(*n.Child(i));
    return c;
}

// A world with the timer driver and a screen manager that knows only the day result.
struct DayResultWorld {
    eng::World world;
    const std::any data{WonDay()};
    DayResultWorld() {
        eng::Log::SetQuiet(true);
        world.PersistentRoot().AddChild("TimerManager")->Add<TimerManager>();
        UIManager::Create(world, {}, {DayResultTemplate()});
    }
};

void BM_DayResultMadeOpenedAndDestroyed(benchmark::State& state) {
    DayResultWorld w;
    eng::World& world = w.world;
    const std::any& data = w.data;
    size_t nodes = 0;
    const uint64_t before = AllocCount();
    for (auto _ : state) {
        UIBase* ui = UIManager::OpenUI(UIType::UILevelResult, CanvasType::CanvasTop, data, -1);
        nodes = ui ? CountNodes(ui->GetNode()) : 0;
        UIManager::DestroyUI(UIType::UILevelResult);
        world.Frame(1.f / 60);  // the destroyed copy goes at the frame's end
    }
    state.counters["nodes"] = double(nodes);
    state.counters["allocs"] = double(AllocCount() - before) / double(state.iterations());
}
BENCHMARK(BM_DayResultMadeOpenedAndDestroyed);

void BM_DayResultReopened(benchmark::State& state) {
    DayResultWorld w;
    eng::World& world = w.world;
    const std::any& data = w.data;
    UIManager::OpenUI(UIType::UILevelResult, CanvasType::CanvasTop, data, -1);
    world.Frame(1.f / 60);
    const uint64_t before = AllocCount();
    for (auto _ : state) {
        UIManager::OpenUI(UIType::UILevelResult, CanvasType::CanvasTop, data, -1);
        UIManager::CloseUI(UIType::UILevelResult);
        world.Frame(1.f / 60);
    }
    state.counters["allocs"] = double(AllocCount() - before) / double(state.iterations());
}
BENCHMARK(BM_DayResultReopened);

}  // namespace
