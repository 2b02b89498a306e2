// Steady-state costs of the frame loop's core services.
#include <benchmark/benchmark.h>

#include "tests/support/AllocCounter.h"
#include "engine/anim/Tween.h"
#include "engine/scene/World.h"
#include "game/common/TimerManager.h"

namespace {

// 10,000 pending timers advanced by one frame (update and late pass of the driver).
void BM_Timers10kOneFrame(benchmark::State& state) {
    TimerManager::ResetForTests();
    eng::World world;
    world.CreateNode("Timers")->Add<TimerManager>();
    for (int i = 0; i < 10000; ++i) {
        if (i % 2)
            TimerManager::SetTimeout(1e9f, [] {});
        else
            TimerManager::SetInterval(0, -1, 1e6f, false, nullptr, [] {});
    }
    world.RunFrames(3, 1.f / 60);  // joined, steady
    const uint64_t before = AllocCount();
    for (auto _ : state) world.Frame(1.f / 60);
    state.counters["allocs_per_frame"] = double(AllocCount() - before) / double(state.iterations());
    TimerManager::ResetForTests();
}
BENCHMARK(BM_Timers10kOneFrame);

// 1,000 endless tweens on 1,000 objects advanced by one frame.
void BM_Tweens1kOneFrame(benchmark::State& state) {
    eng::World world;
    for (int i = 0; i < 1000; ++i) {
        eng::Node* n = world.CreateNode("n");
        switch (i % 4) {
            case 0: eng::Tweens::LocalMove(*n, {100, 50, 0}, 0.5f).SetLoops(-1, eng::LoopType::Yoyo); break;
            case 1: eng::Tweens::Rotate(*n, 360, 1).SetEase(eng::Ease::Linear).SetLoops(-1); break;
            case 2: eng::Tweens::Scale(*n, 1.5f, 0.3f).SetEase(eng::Ease::OutSine).SetLoops(-1, eng::LoopType::Yoyo); break;
            default: eng::Tweens::Fade(*n, 0, 0.7f).SetEase(eng::Ease::InSine).SetLoops(-1, eng::LoopType::Yoyo); break;
        }
    }
    world.RunFrames(3, 1.f / 60);
    const uint64_t before = AllocCount();
    for (auto _ : state) world.Frame(1.f / 60);
    state.counters["allocs_per_frame"] = double(AllocCount() - before) / double(state.iterations());
}
BENCHMARK(BM_Tweens1kOneFrame);

// One frame of a 2,000-object tree that has no work to do (no components, no draw).
void BM_Tree2kIdleFrame(benchmark::State& state) {
    eng::World world;
    eng::Node* root = world.CreateNode("root");
    for (int i = 0; i < 40; ++i) {
        eng::Node* branch = root->AddChild("b");
        for (int j = 0; j < 49; ++j) branch->AddChild("cell");
    }
    world.RunFrames(2, 1.f / 60);
    const uint64_t before = AllocCount();
    for (auto _ : state) world.Frame(1.f / 60);
    state.counters["allocs_per_frame"] = double(AllocCount() - before) / double(state.iterations());
}
BENCHMARK(BM_Tree2kIdleFrame);

}  // namespace
