#pragma once
// A headless world with the effect pool filled from the shipped effect templates (read from the content
// sources), a target counter with its collider and contact relay, and a sink for the relayed calls.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/content/Template.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/render/Collider2D.h"
#include "engine/scene/EngineComponents.h"
#include "engine/scene/World.h"
#include "game/common/EventManager.h"
#include "game/common/VersionManager.h"
#include "game/effects/ContactEventDispatch.h"
#include "game/effects/EffectComponents.h"
#include "game/effects/FxPool.h"
#include "game/effects/GameFxManager.h"
#include "game/effects/ParticleMoveToTarget.h"

namespace fxtest {

inline constexpr float kDt = 1.f / 60;

// The templates of package "fx" as the content sources hold them.
struct FileFxTemplates : IFxTemplateSource {
    std::map<std::string, std::shared_ptr<const eng::Template>> cache;
    int unloads = 0;
    std::shared_ptr<const eng::Template> GetTemplate(const std::string& tag, const std::string& name) override {
        auto& t = cache[name];
        if (!t) {
            std::ifstream in(std::string(BW_SOURCE_DIR "/content/templates/") + tag + "/" + name + ".tmpl");
            if (!in) return nullptr;
            std::stringstream ss;
            ss << in.rdbuf();
            t = eng::Template::Parse(ss.str(), name + ".tmpl", tag);
        }
        return t;
    }
    void Unload(const std::string&) override { ++unloads; }
};

// Hears what the relays deliver, as the board does.
class EventSink : public eng::Component {
public:
    std::vector<std::string> contacts;
    std::vector<std::string> aniEvents;
    std::vector<int64_t> contactFrames;
    void OnContactEnterEvent(std::string_view type) {
        contacts.emplace_back(type);
        contactFrames.push_back(GetWorld().GetTime().frameCount);
    }
    void OnAniEvent(std::string_view type) { aniEvents.emplace_back(type); }
    std::string_view TypeName() const override { return "EventSink"; }
    static void Fields(eng::FieldTable<EventSink>& f) {
        f.Op("OnContactEnterEvent", &EventSink::OnContactEnterEvent);
        f.Op("OnAniEvent", &EventSink::OnAniEvent);
    }
};

struct FxWorld : ::testing::Test {
    eng::World world;
    FileFxTemplates templates;
    FxPool* pool = nullptr;
    EventSink* sink = nullptr;   // on the "Board" object, an ancestor of the counter and the effect layer
    eng::Node* board = nullptr;
    eng::Node* fxLayer = nullptr;
    eng::Node* counter = nullptr;  // the target counter: collider with tag TargetUI and its relay
    ContactEventDispatch* relay = nullptr;
    int overEvents = 0;


    void SetUp() override {
        eng::Log::SetQuiet(true);
        eng::Random::Seed(11);
        eng::RegisterEngineComponents();
        RegisterEffectComponents();
        eng::Registry::Register<EventSink>("EventSink");
        EventManager::ResetForTests();
        VersionManager::ResetForTests();
        FxPool::SetTemplateSource(&templates);
        pool = &world.CreateNode("FxPool")->Add<FxPool>();
        pool->InitPool(nullptr);
        board = world.CreateNode("Board");
        sink = &board->Add<EventSink>();
        fxLayer = board->AddChild("FxParent");
        counter = board->AddChild("Top")->AddChild("TextTarget");
        counter->SetTag("TargetUI");
        counter->SetSize({150, 100});
        counter->SetLocalPosition({0, 900, 0});
        counter->Add<eng::Collider2D>();
        relay = &counter->Add<ContactEventDispatch>();
        relay->CurType = ContactEventDispatch::COLLISION_EVENT_TYPE::TargetReduce;
        relay->Tag = "FxTarget";
        EventManager::AddEventListener(EventName::ParticleMoveToTargetOver, CommonEvent(this, 1, [this](void*) {
                                           ++overEvents;
                                       }));
        world.Frame(kDt);
    }
    void TearDown() override {
        FxPool::SetTemplateSource(nullptr);
        EventManager::ResetForTests();
    }

    // A disappear flight of n particles from `from` to the counter, shown.
    eng::Node* Fly(eng::Vec3 from, int n, eng::Color c = {0, 1, 0, 1}) {
        eng::Node* fx = pool->GetFx(FxPool::FxType::FxUnitDisappear, fxLayer);
        EXPECT_NE(fx, nullptr);
        if (!fx) return nullptr;
        fx->SetWorldPosition(from);
        fx->Get<ParticleMoveToTarget>()->Init(counter, n, true, c);
        fx->SetActive(true);
        return fx;
    }
    // Runs frames until no flight is left (or the limit); returns the game seconds it took.
    float RunUntilOver(float limit = 10) {
        GameFxManager watch(fxLayer);
        float t = 0;
        while (!watch.IsAllOver() && t < limit) {
            world.Frame(kDt);
            t += kDt;
        }
        return t;
    }
};

}  // namespace fxtest
