// The game binary. Until the game's screens exist it shows a small engine demo: objects that
// tween, loop and react to clicks.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/anim/Tween.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/input/EventSystem.h"
#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/platform/sdl/SdlPlatform.h"
#include "engine/render/Camera2D.h"
#include "engine/scene/EngineComponents.h"
#include "engine/scene/World.h"
#include "engine/ui/Picture.h"
#include "game/common/TimerManager.h"

namespace {

// Shakes and recolours its square when clicked.
class ClickFlash : public eng::Component, public eng::PointerTarget {
public:
    void OnPointerClick(const eng::PointerEvent&) override {
        auto* pic = GetNode().Get<eng::Picture>();
        if (pic) pic->Tint = {eng::Random::Range(0.3f, 1.f), eng::Random::Range(0.3f, 1.f), eng::Random::Range(0.3f, 1.f), 1};
        eng::Tweens::ShakePosition(GetNode(), 0.4f, {30, 30, 0}, 20);
        ++clicks;
        eng::Log::Info("demo click " + GetNode().Name() + " " + std::to_string(clicks));
    }
    int clicks = 0;
};

eng::Node* Square(eng::World& w, const char* name, eng::Vec3 pos, float size, eng::Color c) {
    eng::Node* n = w.CreateNode(name);
    n->SetLocalPosition(pos);
    n->SetSize({size, size});
    n->Add<eng::Picture>().Tint = c;
    n->Add<ClickFlash>();
    return n;
}

void BuildDemo(eng::World& w, eng::Node& root) {
    eng::Node* cam = w.CreateNode("Camera", &root);
    cam->Add<eng::Camera2D>().Background = {0.96f, 0.91f, 0.80f, 1};
    eng::Node* page = w.CreateNode("Page", &root);
    page->SetSize({1000, 2200});
    page->Add<eng::Picture>().Tint = {1.f, 0.98f, 0.93f, 1};

    eng::Node* a = Square(w, "Chick", {-300, 600, 0}, 200, {1.f, 0.85f, 0.2f, 1});
    eng::Tweens::LocalMoveX(*a, 300, 1.2f).SetEase(eng::Ease::InOutSine).SetLoops(-1, eng::LoopType::Yoyo);
    eng::Node* b = Square(w, "Frog", {0, 0, 0}, 240, {0.35f, 0.75f, 0.3f, 1});
    eng::Tweens::Rotate(*b, 360, 3.f).SetEase(eng::Ease::Linear).SetLoops(-1, eng::LoopType::Restart);
    eng::Node* c = Square(w, "Bear", {0, -600, 0}, 200, {0.85f, 0.55f, 0.3f, 1});
    eng::Tweens::Scale(*c, 1.3f, 0.6f).SetEase(eng::Ease::OutSine).SetLoops(-1, eng::LoopType::Yoyo);
    eng::Tweens::Fade(*c, 0.5f, 0.6f).SetEase(eng::Ease::Linear).SetLoops(-1, eng::LoopType::Yoyo);
}

int Usage() {
    std::fprintf(stderr, "usage: brambleway [--headless [--frames N]]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool headless = false;
    int frames = 600;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--headless")) headless = true;
        else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::atoi(argv[++i]);
        else return Usage();
    }
    eng::RegisterEngineComponents();
    eng::World world;
    eng::Node* timers = world.CreateNode("TimerManager");
    timers->Add<TimerManager>();
    eng::EventSystem::Ensure(world);
    world.RegisterScene("Demo", BuildDemo);
    world.LoadSceneNow("Demo");

    if (headless) {
        eng::HeadlessPlatform platform;
        world.SetPlatform(&platform);
        world.RunFrames(frames, 1.f / 60);
        world.SetPlatform(nullptr);
        return 0;
    }
    eng::SdlPlatform platform;
    if (!platform.Open("Brambleway")) return 1;
    platform.Run(world);
    world.SetPlatform(nullptr);
    return 0;
}
