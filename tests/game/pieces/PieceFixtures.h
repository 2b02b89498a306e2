#pragma once
// Small code-built pieces and pools in a headless world, for the piece tests.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/scene/EngineComponents.h"
#include "engine/scene/World.h"
#include "engine/ui/Label.h"
#include "game/common/EventManager.h"
#include "game/common/TimerManager.h"
#include "game/common/VersionManager.h"
#include "game/data/DataManager.h"
#include "game/data/MemoryTableSource.h"
#include "tests/support/ShippedTexts.h"
#include "game/pieces/PieceComponents.h"
#include "game/pieces/Unit.h"
#include "game/pieces/UnitHooks.h"
#include "game/pieces/UnitProp.h"
#include "game/pieces/UnitTemplateSource.h"
#include "game/pieces/UnitsPool.h"
#include "game/pieces/UnitsPropPool.h"

namespace piecetest {

inline constexpr float kDt = 1.f / 200;    // fine frames: arrivals are measured to within one of them
inline constexpr float kBreakTime = 0.3f;  // the ice-break clip of the fixtures

// Selected and hint looks: the body pulses while "IsActived", dims while "IsHint".
inline void AddPieceAnimator(eng::Node& n) {
    auto& a = n.Add<eng::Animator>();
    a.DefaultState = "Normal";
    a.AddClip({"Normal", 1, true, {{"Body", eng::AnimProp::Scale, "", "", {{0, 1}}}}, {}});
    a.AddClip(
        {"Selected", 0.6f, true, {{"Body", eng::AnimProp::Scale, "", "", {{0, 1}, {0.3f, 1.08f}, {0.6f, 1}}}}, {}});
    a.AddClip({"Hint", 0.8f, true, {{"Body", eng::AnimProp::Opacity, "", "", {{0, 1}, {0.4f, 0.6f}, {0.8f, 1}}}}, {}});
    a.AddState({"Normal", "Normal", 1});
    a.AddState({"Selected", "Selected", 1});
    a.AddState({"Hint", "Hint", 1});
    a.AddTransition({"", "Selected", {{"IsActived", eng::AnimCondition::Op::If, 0}}, false});
    a.AddTransition({"Selected", "Normal", {{"IsActived", eng::AnimCondition::Op::IfNot, 0}}, false});
    a.AddTransition({"Normal", "Hint", {{"IsHint", eng::AnimCondition::Op::If, 0}}, false});
    a.AddTransition({"Hint", "Normal", {{"IsHint", eng::AnimCondition::Op::IfNot, 0}}, false});
}

// Ice overlay: stands while "IsActived"; when it turns false the ice swells, fades and hides itself.
inline void AddIceAnimator(eng::Node& n) {
    auto& a = n.Add<eng::Animator>();
    a.DefaultState = "Idle";
    a.AddClip({"Idle",
               1,
               true,
               {{"", eng::AnimProp::Opacity, "", "", {{0, 1}}}, {"", eng::AnimProp::Scale, "", "", {{0, 1}}}},
               {}});
    a.AddClip({"Break",
               kBreakTime,
               false,
               {{"", eng::AnimProp::Scale, "", "", {{0, 1}, {kBreakTime, 1.3f}}},
                {"", eng::AnimProp::Opacity, "", "", {{0, 1}, {kBreakTime, 0}}},
                {"", eng::AnimProp::Active, "", "", {{0, 1}, {kBreakTime, 0}}}},
               {}});
    a.AddState({"Idle", "Idle", 1});
    a.AddState({"Break", "Break", 1});
    a.AddTransition({"Idle", "Break", {{"IsActived", eng::AnimCondition::Op::IfNot, 0}}, false});
    a.AddTransition({"Break", "Idle", {{"IsActived", eng::AnimCondition::Op::If, 0}}, false});
}

// An animal piece as its template makes it: outline, body, ice overlay and number label.
inline eng::Node* MakeAnimal(eng::Node& parent, UnitType type) {
    eng::World::ConstructionScope scope(parent.GetWorld());
    eng::Node* n = parent.AddChild(std::string(UnitTypeName(type)));
    eng::Node* outline = n->AddChild("Outline");
    outline->SetActive(false);
    n->AddChild("Body");
    eng::Node* frozen = n->AddChild("Frozen");
    AddIceAnimator(*frozen);
    frozen->SetActive(false);
    eng::Node* text = n->AddChild("TextNum");
    auto& label = text->Add<eng::Label>();
    text->SetActive(false);
    AddPieceAnimator(*n);
    auto& u = n->Add<Unit>();
    u.Type = type;
    u.Outline = outline->Self();
    u.Frozen = frozen->Self();
    u.TextNum = eng::Handle<eng::Label>(&label);
    return n;
}

// A prop piece; the tombstone has its intact and cracked looks.
inline eng::Node* MakeProp(eng::Node& parent, UnitPropType type) {
    eng::World::ConstructionScope scope(parent.GetWorld());
    eng::Node* n = parent.AddChild(std::string(UnitPropTypeName(type)));
    eng::Node* outline = n->AddChild("Outline");
    outline->SetActive(false);
    auto& u = n->Add<UnitProp>();
    u.TypeProp = type;
    u.Outline = outline->Self();
    if (type == UnitPropType::PropTombstone) {
        eng::Node* intact = n->AddChild("StatusIntact");
        eng::Node* cracked = n->AddChild("StatusCracked");
        cracked->SetActive(false);
        u.ObjStatus = {intact->Self(), cracked->Self()};
    }
    return n;
}

// Templates built in code, by name; counts how often package "unit" was released.
struct CodeTemplates : IUnitTemplateSource {
    std::map<std::string, std::function<eng::Node*(eng::Node&)>> makers;
    std::map<std::string, int> unloads;

    CodeTemplates() {
        for (UnitType t : {UnitType::Chick, UnitType::Frog, UnitType::Rabbit, UnitType::Bear})
            makers[std::string(UnitTypeName(t))] = [t](eng::Node& p) { return MakeAnimal(p, t); };
        for (int i = 1; i <= PROP_KIND_COUNT; ++i) {
            const auto t = UnitPropType(i);
            makers[std::string(UnitPropTypeName(t))] = [t](eng::Node& p) { return MakeProp(p, t); };
        }
    }
    std::shared_ptr<const UnitTemplate> GetTemplate(const std::string& tag, const std::string& name) override {
        if (tag != "unit") return nullptr;
        auto it = makers.find(name);
        if (it == makers.end()) return nullptr;
        return std::make_shared<UnitTemplate>(UnitTemplate{name, it->second});
    }
    void Unload(const std::string& tag) override { ++unloads[tag]; }
};

// Six small tables whose props cover the block counts that matter: 2, -1, 0, 1 and 3.
inline MemoryTableSource PropTables() {
    MemoryTableSource s;
    s.Set("Localization", ShippedLocalization());
    s.Set("Level",
          "<LevelCollection>\n<Level Id=\"0\" Chance=\"20\" Target=\"30\" Score=\"200\" SceneIds=\"1\" "
          "PropProbabilities=\"10,10,2\"/>\n</LevelCollection>\n");
    s.Set("Skill", "<SkillCollection>\n<Skill id=\"0\" cost=\"10\"/>\n</SkillCollection>\n");
    s.Set("Talent",
          "<TalentCollection>\n<Talent id=\"0\" level=\"0\" title=\"a\" title_en=\"a\" icon=\"a\" "
          "cost=\"1\"/>\n</TalentCollection>\n");
    s.Set("Scene",
          "<SceneCollection>\n<Scene Id=\"1\" AssetId=\"bg\" CnName=\"a\" EnName=\"a\" PropId=\"7\"/>\n"
          "</SceneCollection>\n");
    const int blocks[] = {0, 1, 2, 1, 2, -1, 2, 2, 0, 3};  // by prop id 1..9
    std::string prop = "<Root>\n";
    for (int id = 1; id <= PROP_KIND_COUNT; ++id) {
        prop += "<Prop Id=\"" + std::to_string(id) + "\" AssetId=\"p\" BlockTimes=\"" + std::to_string(blocks[id]) +
                "\" FuncOnCreate=\"\" Func=\"\" EnName=\"p\" BgSceneId=\"1\"/>\n";
    }
    s.Set("Prop", prop + "</Root>\n");
    return s;
}

// A headless world with the timer driver, the two pools and the run controller's hooks recorded.
struct PieceWorld : ::testing::Test {
    eng::World world;
    CodeTemplates templates;
    eng::Node* board = nullptr;  // stands in for the board's piece layer
    UnitsPool* pool = nullptr;
    UnitsPropPool* propPool = nullptr;
    std::vector<eng::Handle<Unit>> cleared;  // UnitHooks::OnClear calls
    int checks = 0;                          // UnitHooks::OnMoveOver calls

    void SetUp() override {
        eng::Log::SetQuiet(true);
        EventManager::ResetForTests();
        TimerManager::ResetForTests();
        UnitHooks::ResetForTests();
        DataManager::ResetForTests();
        VersionManager::ResetForTests();
        eng::RegisterEngineComponents();  // copies of pieces go through the field tables
        RegisterPieceComponents();
        UnitTemplates::SetSource(&templates);
        UnitHooks::OnClear = [this](Unit& u) { cleared.push_back(eng::Handle<Unit>(&u)); };
        UnitHooks::OnMoveOver = [this] { ++checks; };
        world.CreateNode("Timers")->Add<TimerManager>();
        board = world.CreateNode("Board");
        board->SetLocalPosition({30, -40, 0});  // away from the origin: pieces move in local units
        pool = &world.CreateNode("UnitsPool")->Add<UnitsPool>();
        propPool = &world.CreateNode("UnitsPropPool")->Add<UnitsPropPool>();
        world.Frame(kDt);  // start hooks: the pools subscribe to the content events
    }
    void TearDown() override {
        UnitTemplates::SetSource(nullptr);
        UnitHooks::ResetForTests();
        EventManager::ResetForTests();
        TimerManager::ResetForTests();
        DataManager::ResetForTests();
        VersionManager::ResetForTests();
    }

    void LoadTables() {
        MemoryTableSource src = PropTables();
        ASSERT_TRUE(DataManager::Init(src)) << DataManager::LastError();
    }
    void BuildPools() {
        LoadTables();
        EventManager::SendEvent(EventName::AssetPackInited);
    }
    // A piece handed out and standing on cell `at` of the board layer.
    Unit* Take(UnitType type, Int2 at = {3, 3}) {
        Unit* u = pool->GetObj(type);
        if (!u) return nullptr;
        u->GetNode().SetParent(board);
        u->SetPos(at.x, at.y, CellPos(at), false);
        return u;
    }
    UnitProp* TakeProp(UnitPropType type, Int2 at = {3, 3}) {
        UnitProp* u = propPool->GetObj(type);
        if (!u) return nullptr;
        u->GetNode().SetParent(board);
        u->SetPos(at.x, at.y, CellPos(at), false);
        return u;
    }
    // Hands out pieces of u's kind until u itself comes round again (it waits behind the pieces
    // freed before it); the others go straight back.
    Unit* HandOutAgain(Unit* u) {
        std::vector<Unit*> others;
        Unit* got = nullptr;
        for (size_t i = 0, n = pool->Pools[u->Type].size(); i < n; ++i) {
            got = pool->GetObj(u->Type);
            if (!got || got == u) break;
            others.push_back(got);
        }
        for (Unit* o : others) o->ReturnToPool();
        return got;
    }
    static eng::Vec3 CellPos(Int2 c) { return {-540.f + 180.f * float(c.y), 540.f - 180.f * float(c.x), 0}; }

    void Run(float seconds) { world.RunFor(seconds, kDt); }
    // Frames until `done` holds; the game time they took, counted from the end of the first frame
    // (the frame a tween is made in consumes no time). -1 when it never held within `limit` seconds.
    float TimeUntil(const std::function<bool()>& done, float limit = 5) {
        world.Frame(kDt);
        float t = 0;
        while (!done()) {
            if (t > limit) return -1;
            world.Frame(kDt);
            t += kDt;
        }
        return t;
    }
    bool WasCleared(const Unit* u) const {
        for (auto& h : cleared)
            if (h.Get() == u) return true;
        return false;
    }
};

}  // namespace piecetest
