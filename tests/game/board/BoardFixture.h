#pragma once
// A headless world with the timer driver, the piece pools filled from code-built pieces, the run
// controller, small data tables, and boards built in code the way the board template lays them out.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "../pieces/PieceFixtures.h"
#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/scene/EngineComponents.h"
#include "engine/scene/World.h"
#include "engine/ui/Label.h"
#include "engine/ui/Picture.h"
#include "game/board/BoardComponents.h"
#include "game/board/Game.h"
#include "game/board/UIGameSkillBtn.h"
#include "game/common/EventManager.h"
#include "game/common/TimerManager.h"
#include "game/data/DataManager.h"
#include "game/data/MemoryTableSource.h"
#include "tests/support/ShippedTexts.h"
#include "game/pieces/PieceComponents.h"
#include "game/pieces/UnitHooks.h"
#include "game/pieces/UnitsPool.h"
#include "game/pieces/UnitsPropPool.h"
#include "game/run/GameController.h"

namespace boardtest {

inline constexpr float kDt = 1.f / 60;
inline constexpr float kDayTitleLength = 0.5f;  // the code-built day title raises GameStart at its end

// Level 1 lists scenes 2, 1 and 3 (scene 2 first, with odds that matter); level 2 lists 1 and 2.
// Scene 4 is listed by no level. Props: 8 ice ("frozen:4"), 1 rice, 7 tombstone.
inline MemoryTableSource Tables() {
    MemoryTableSource s;
    s.Set("Localization", ShippedLocalization());
    s.Set("Level",
          "<LevelCollection>\n"
          "<Level Id=\"0\" Chance=\"20\" Target=\"30\" Score=\"200\" SceneIds=\"2|1|3\" "
          "PropProbabilities=\"100,100,3|0,0,0|50,10,2\"/>\n"
          "<Level Id=\"1\" Chance=\"18\" Target=\"60\" Score=\"300\" SceneIds=\"1|2\" "
          "PropProbabilities=\"0,0,0|40,20,4\"/>\n"
          "</LevelCollection>\n");
    s.Set("Skill",
          "<SkillCollection>\n<Skill id=\"0\" cost=\"10,20\"/>\n<Skill id=\"1\" cost=\"5\"/>\n"
          "<Skill id=\"2\" cost=\"8\"/>\n<Skill id=\"3\" cost=\"12\"/>\n</SkillCollection>\n");
    s.Set("Talent",
          "<TalentCollection>\n<Talent id=\"0\" level=\"0\" title=\"a\" title_en=\"a\" icon=\"a\" "
          "cost=\"1\"/>\n</TalentCollection>\n");
    s.Set("Scene",
          "<SceneCollection>\n"
          "<Scene Id=\"1\" AssetId=\"bg_meadow\" CnName=\"草地\" EnName=\"Meadow\" PropId=\"0\"/>\n"
          "<Scene Id=\"2\" AssetId=\"bg_snow\" CnName=\"雪原\" EnName=\"Snowfield\" PropId=\"8\"/>\n"
          "<Scene Id=\"3\" AssetId=\"bg_farm\" CnName=\"农场\" EnName=\"Farm\" PropId=\"1\"/>\n"
          "<Scene Id=\"4\" AssetId=\"bg_night\" CnName=\"墓地\" EnName=\"Graveyard\" PropId=\"7\"/>\n"
          "</SceneCollection>\n");
    s.Set("Prop",
          "<Root>\n"
          "<Prop Id=\"8\" AssetId=\"prop_ice\" BlockTimes=\"1\" FuncOnCreate=\"frozen:4\" Func=\"\" EnName=\"Ice\" "
          "BgSceneId=\"2\"/>\n"
          "<Prop Id=\"1\" AssetId=\"prop_rice\" BlockTimes=\"1\" FuncOnCreate=\"\" Func=\"addUnit:0,3\" "
          "EnName=\"Rice\" BgSceneId=\"3\"/>\n"
          "<Prop Id=\"7\" AssetId=\"prop_tombstone\" BlockTimes=\"2\" FuncOnCreate=\"\" Func=\"\" EnName=\"Tomb\" "
          "BgSceneId=\"4\"/>\n"
          "</Root>\n");
    return s;
}

inline eng::Vec3 CellPos(int row, int col) { return {-540.f + 180.f * float(col), 540.f - 180.f * float(row), 0}; }

// A board as its template makes it: the grid of 49 anchors, the piece layers, the counters, the
// backgrounds, four skill buttons and the day title whose end raises GameStart.
inline Game* MakeBoard(eng::Node& layer) {
    eng::World::ConstructionScope scope(layer.GetWorld());
    eng::Node* root = layer.AddChild("Game");
    eng::Node* grid = root->AddChild("TsGrid");
    for (int i = 0; i < 49; ++i) grid->AddChild("cell_" + std::to_string(i))->SetLocalPosition(CellPos(i / 7, i % 7));
    eng::Node* units = root->AddChild("TsUnits");
    eng::Node* added = root->AddChild("TsUnitsAdded");
    auto label = [&](const char* name) { return eng::Handle<eng::Label>(&root->AddChild(name)->Add<eng::Label>()); };
    auto picture = [&](const char* name) {
        return eng::Handle<eng::Picture>(&root->AddChild(name)->Add<eng::Picture>());
    };
    Game& g = root->Add<Game>();
    UITypeFromText("UIGame", g.type);  // by name, as its template writes it
    g.TsGrid = grid->Self();
    g.TsUnits = units->Self();
    g.TsUnitsAdded = added->Self();
    g.TextDay = label("TextDay");
    g.TextChance = label("TextChance");
    g.TextTarget = label("TextTarget");
    g.TextScore = label("TextScore");
    g.TextCoin = label("TextCoin");
    g.TextLogger = label("TextLogger");
    g.ImgSceneBg = picture("ImgSceneBg");
    g.ImgSceneBg2 = picture("ImgSceneBg2");
    g.Progress = picture("Progress");
    eng::Node* skills = root->AddChild("Skills");
    for (int k = 0; k < 4; ++k) {
        eng::Node* b = skills->AddChild(std::string(UnitTypeName(UnitType(k))));
        auto& btn = b->Add<UIGameSkillBtn>();
        btn.Type = UnitType(k);
        btn.Mask = eng::Handle<eng::Picture>(&b->AddChild("Mask")->Add<eng::Picture>());
        btn.TextBar = eng::Handle<eng::Label>(&b->AddChild("TextBar")->Add<eng::Label>());
        g.SkillUIs.push_back(eng::Handle<UIGameSkillBtn>(&btn));
    }
    auto& ani = root->Add<eng::Animator>();
    ani.DefaultState = "Idle";
    ani.AddClip({"Idle", 1, true, {}, {}});
    ani.AddClip({"DayTitle",
                 kDayTitleLength,
                 false,
                 {{"TextDay", eng::AnimProp::Opacity, "", "", {{0, 0}, {kDayTitleLength, 1}}}},
                 {{kDayTitleLength, "OnAniEvent", "GameStart"}}});
    ani.AddState({"Idle", "Idle", 1});
    ani.AddState({"DayTitle", "DayTitle", 1});
    g.AniTextDay = eng::Handle<eng::Animator>(&ani);
    return &g;
}

// Remembers every run snapshot the board saves.
struct RecordingStore : IProfileStore {
    std::vector<GameData> saved;
    int cleared = 0;
    int spinTalentLevel = 0;  // level of the turntable talent
    void SaveLastGameData(const GameData& gd) override { saved.push_back(gd); }
    void ClearLastGameData() override { ++cleared; }
    int GetTalentLevel(int talentId) const override {
        return talentId == int(TalentType::Other) ? spinTalentLevel : 0;
    }
    int coin = 0;  // the player's balance
    std::vector<std::pair<int, int>> records;  // (score, day) of every ended run
    bool guideShowed = true;
    void EndRun(int coins, int score, int day) override {
        coin += coins;
        records.emplace_back(score, day);
    }
    bool IsGuideShowed() const override { return guideShowed; }
};

struct BoardWorld : ::testing::Test {
    eng::World world;
    piecetest::CodeTemplates templates;
    RecordingStore store;
    UnitsPool* pool = nullptr;
    UnitsPropPool* propPool = nullptr;
    GameController* gc = nullptr;

    void SetUp() override {
        eng::Log::SetQuiet(true);
        // Boards and refills draw on the one random service: each test starts from the same sequence,
        // whatever ran before it.
        eng::Random::Seed(1);
        eng::RegisterEngineComponents();
        RegisterPieceComponents();
        RegisterBoardComponents();
        EventManager::ResetForTests();
        TimerManager::ResetForTests();
        UnitHooks::ResetForTests();
        DataManager::ResetForTests();
        GameController::ResetForTests();
        MemoryTableSource src = Tables();
        ASSERT_TRUE(DataManager::Init(src)) << DataManager::LastError();
        UnitTemplates::SetSource(&templates);
        world.CreateNode("Timers")->Add<TimerManager>();
        pool = &world.CreateNode("UnitsPool")->Add<UnitsPool>();
        propPool = &world.CreateNode("UnitsPropPool")->Add<UnitsPropPool>();
        pool->InitPool(nullptr);
        propPool->InitPool(nullptr);
        gc = &world.CreateNode("GameController")->Add<GameController>();
        gc->SetBoardFactory([](eng::Node& layer) { return MakeBoard(layer); });
        GameController::SetProfileStore(&store);
        world.Frame(kDt);
    }
    void TearDown() override {
        GameController::ResetForTests();
        UnitTemplates::SetSource(nullptr);
        UnitHooks::ResetForTests();
        EventManager::ResetForTests();
        TimerManager::ResetForTests();
        DataManager::ResetForTests();
    }

    // A prepared board (Ready) for `day`, not yet shown.
    Game* Prepare(int day) {
        gc->CurLevel = day - 1;
        gc->ReadyNewGamePanel(true);
        return gc->PreparedGame();
    }
    // A shown board, laid out and accepting moves.
    Game* Show(int day) {
        Prepare(day);
        gc->StartNewGamePanel();
        world.RunFrames(3, kDt);
        return gc->CurrentGame();
    }

    static UnitType KindAt(const Game& g, int i, int j) {
        const Unit* u = g.GridUnits[i][j].Get();
        return u ? u->Type : UnitType::Hunter;  // Hunter: never on a board
    }
    // Puts a pooled piece on a cell directly (as a board command would), without any animation.
    Unit* Put(Game& g, int i, int j, UnitType t) {
        Unit* u = pool->GetObj(t);
        g.GridUnits[i][j] = eng::Handle<Unit>(u);
        return u;
    }
    UnitProp* PutProp(Game& g, int i, int j, UnitPropType t) {
        UnitProp* u = propPool->GetObj(t);
        g.GridUnits[i][j] = eng::Handle<Unit>(u);
        return u;
    }
};

}  // namespace boardtest
