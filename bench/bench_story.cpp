// The run's story page: laying out its rich-text story (the long Chinese form, as the typewriter
// forces it), and writing its screenshot as a PNG from the offscreen frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/platform/sdl/SoftwarePlatform.h"
#include "engine/scene/EngineComponents.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/ui/Label.h"
#include "engine/ui/Picture.h"
#include "game/data/DataManager.h"
#include "game/data/MemoryTableSource.h"
#include "game/screens/UIResult.h"
#include "tests/support/ShippedTexts.h"

namespace {

// The story as the shipped text table words it; the other tables stay as they were.
std::string LongStory(bool english) {
    MemoryTableSource texts;
    texts.Set("Localization", ShippedLocalization());
    // The source is a local object and the default source is global, so it is reset to null as
    // soon as the table is read; left set, it would dangle once this function returns.
    DataManager::SetDefaultSource(&texts);
    DataManager::InitLocalzation();
    DataManager::SetDefaultSource(nullptr);
    DataManager::SetLanguage(english ? DataManager::Language::English : DataManager::Language::ChineseSimplified);
    std::vector<std::string> places;
    for (int i = 0; i < 11; ++i) places.push_back(english ? "Place" + std::to_string(i) : "森林" + std::to_string(i));
    std::string story = UIResult::StoryText(42, 98765, 1450, places);
    // The language is global too, so it goes back to English whichever form was asked for. The
    // story has to be built before this, while the wanted language is still set.
    DataManager::SetLanguage(DataManager::Language::English);
    return story;
}

void BM_StoryLayout(benchmark::State& state) {
    eng::Log::SetQuiet(true);
    eng::RegisterEngineComponents();
    eng::World world;
    eng::Node* n = world.CreateNode("Story");
    n->SetSize({860, 600});
    auto& label = n->Add<eng::Label>();
    label.FontSize = 52;
    label.Alignment = eng::TextAlign::UpperLeft;
    // The text is built and set once, outside the loop, so the timed part is the layout alone. Arg
    // 0 gives the Chinese story, any other value the English one.
    label.Text = LongStory(state.range(0) != 0);
    for (auto _ : state) {
        label.ForceLayout();
        benchmark::DoNotOptimize(label.CharacterCount());
    }
    state.SetLabel(state.range(0) ? "English" : "Chinese");
}
BENCHMARK(BM_StoryLayout)->Arg(0)->Arg(1);

// A single frame before the loop draws the page, so each pass times only the saving of what is
// already drawn. Every pass writes to the same path, and the file is removed at the end.
void BM_SharePng(benchmark::State& state) {
    eng::Log::SetQuiet(true);
    eng::RegisterEngineComponents();
    eng::World world;
    eng::SoftwarePlatform platform({540, 1170});
    if (!platform.Ok()) {
        state.SkipWithError("no software renderer");
        return;
    }
    world.SetPlatform(&platform);
    eng::Node* page = world.CreateNode("Page");
    page->SetSize({1080, 2340});
    page->Add<eng::Picture>().Tint = eng::Color::Rgba8(243, 230, 200, 255);
    eng::Node* story = page->AddChild("Story");
    story->SetSize({860, 600});
    story->Add<eng::Label>().Text = LongStory(true);
    world.Frame(1.f / 60);
    const std::string path = (std::filesystem::temp_directory_path() / "bw_bench_share.png").string();
    for (auto _ : state) benchmark::DoNotOptimize(platform.SaveScreenshot(path));
    // The platform was declared after the world and is destroyed before it, so the world must let
    // go of the pointer first.
    world.SetPlatform(nullptr);
    std::filesystem::remove(path);
}
BENCHMARK(BM_SharePng)->Unit(benchmark::kMillisecond);

}  // namespace
