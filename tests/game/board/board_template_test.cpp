#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ShippedBoardFixture.h"
#include "engine/anim/TweenAnimation.h"
#include "engine/content/Templates.h"
#include "engine/render/Canvas.h"
#include "engine/scene/Reflection.h"
#include "game/effects/EffectComponents.h"
#include "game/story/FSMAIControl.h"
#include "game/story/FSMMachine.h"
#include "game/ui/UIType.h"

namespace boardtest {
namespace {


using BoardTemplate = ShippedBoardWorld;

TEST_F(BoardTemplate, EveryPartOfTheBoardIsWired) {
    eng::LogCapture cap;
    auto t = ReadShippedTemplate("ui", "Game");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->ErrorCount(), 0);
    eng::Node* n = eng::Templates::Instantiate(*t, &world.SceneRoot());
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(cap.Errors().empty()) << cap.Errors().front();
    Game* g = n->Get<Game>();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->type, UIType::UIGame);

    // Every reference field of the board's field table points at something, list items included.
    const eng::TypeInfo* info = eng::Registry::Of(*g);
    ASSERT_NE(info, nullptr);
    int refs = 0;
    for (const eng::FieldInfo& f : info->fields) {
        if (!eng::IsRefKind(f.kind)) continue;
        const size_t count = f.access->Count(static_cast<const eng::Component*>(g));
        if (f.isList) {
            EXPECT_GT(count, 0u) << f.name;
        }
        for (size_t i = 0; i < count; ++i) {
            EXPECT_NE(f.access->GetRef(static_cast<const eng::Component*>(g), i), nullptr) << f.name << "[" << i << "]";
            ++refs;
        }
    }
    EXPECT_GT(refs, 40);

    // Cells row-major, 180 apart, the cell height read from them.
    for (int k = 0; k < 49; ++k) {
        eng::Node* c = g->TsGrid->FindChild("cell_" + std::to_string(k));
        ASSERT_NE(c, nullptr) << k;
        EXPECT_FLOAT_EQ(c->LocalPosition().x, CellPos(k / 7, k % 7).x);
        EXPECT_FLOAT_EQ(c->LocalPosition().y, CellPos(k / 7, k % 7).y);
    }
    EXPECT_FLOAT_EQ(g->GridCellHeight, 180.f);
    // The board fits the portrait width with margins.
    eng::Node* board = g->TsGrid->Parent();
    EXPECT_LE(1260.f * board->LocalScale().x, 1040.f);

    // Banners in GameTip order, hidden, each with the trigger "Play"; skill buttons in kind order.
    const char* tips[] = {"Good", "Great", "Perfect", "LastChance", "OutOfChance", "GameContinue"};
    ASSERT_EQ(g->GameTips.size(), 6u);
    for (int k = 0; k < 6; ++k) {
        ASSERT_NE(g->GameTips[size_t(k)].Get(), nullptr);
        EXPECT_EQ(g->GameTips[size_t(k)]->GetNode().Name(), tips[k]);
        EXPECT_FALSE(g->GameTips[size_t(k)]->GetNode().ActiveSelf());
    }
    ASSERT_EQ(g->SkillUIs.size(), 4u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(g->SkillUIs[size_t(k)]->Type, UnitType(k));
    // The story strip: five running figures and five caught ones.
    ASSERT_NE(g->AIControl.Get(), nullptr);
    EXPECT_EQ(g->AIControl->m_machine.size(), 5u);
    EXPECT_EQ(g->AIControl->m_machineCaptured.size(), 5u);
    for (auto& m : g->AIControl->m_machine) EXPECT_NE(m.Get(), nullptr);
    EXPECT_EQ(g->DoTAniBgs.size(), 2u);
}

TEST_F(BoardTemplate, ADayOnTheShippedBoardStartsWithTheFiguresRunningIn) {
    DataManager::SetLanguage(DataManager::Language::English);
    eng::LogCapture cap;
    Game* g = gc->StartRunAtDay(1, 3);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(cap.Errors().empty()) << cap.Errors().front();
    EXPECT_EQ(g->TextDay->Text, "Day 1  Farm");
    EXPECT_EQ(g->ImgSceneBg->Sprite, "scene_bg:bg_farm");
    EXPECT_EQ(g->TextChance->Text, "20");
    EXPECT_EQ(g->TextTarget->Text, "30");
    world.RunFrames(3, kDt);
    EXPECT_EQ(g->TextLogger.Get(), nullptr);  // removed by the start hook
    EXPECT_EQ(g->CurCtrlStatus, Game::ControlStatus::Enable);
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j) ASSERT_NE(g->GridUnits[i][j].Get(), nullptr);
    // The figures start off the strip to the left and run to their lanes.
    FSMMachine* chick = g->AIControl->m_machine[0].Get();
    ASSERT_NE(chick, nullptr);
    EXPECT_LT(chick->GetNode().LocalPosition().x, g->TsYChick->LocalPosition().x - 500);
    world.RunFor(1.3f, kDt);
    EXPECT_EQ(g->CurGameStatus, Game::GameStatus::Gaming);
    EXPECT_NEAR(chick->GetNode().LocalPosition().x, g->TsYChick->LocalPosition().x, 1e-3f);
    EXPECT_TRUE(cap.Contains("Game Start"));
    EXPECT_TRUE(cap.Errors().empty()) << cap.Errors().front();

    // Halfway through a page flip the counters move above the turning page.
    auto* layer = g->UITop->Get<eng::Canvas>();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->SortingOrder, 0);
    EventManager::SendEvent(EventName::LastPageFlipHalf);
    EXPECT_EQ(layer->SortingOrder, Game::UITOP_SORTING_ORDER);

    // A board that goes away takes its bus handlers along and gives its pieces back.
    gc->ClearGame();
    EXPECT_EQ(EventManager::HandlerCount(EventName::LastPageFlipHalf), 0u);
    EXPECT_EQ(EventManager::HandlerCount(EventName::ParticleMoveToTargetOver), 0u);
    int free = 0;
    for (UnitType t : {UnitType::Chick, UnitType::Frog, UnitType::Rabbit, UnitType::Bear})
        free += pool->GetPoolLengthByType(int(t));
    EXPECT_EQ(free, 4 * 49);
    EXPECT_EQ(propPool->GetPoolLengthByType(int(UnitPropType::PropRice)), UnitsPropPool::PoolPropLength);
}

// The page turns on the shipped board after a won day (the animals have left) and after a lost
// run (the capture's dust cloud hands the caught figures over, 2.5 s later).
TEST_F(BoardTemplate, TheShippedPageTurnsAfterAWonDayAndAfterTheCapture) {
    RegisterEffectComponents();
    for (bool won : {true, false}) {
        SCOPED_TRACE(won ? "won" : "lost");
        gc->ClearGame();
        Game* g = gc->StartRunAtDay(1);
        ASSERT_NE(g, nullptr);
        world.RunFor(1.5f, kDt);
        ASSERT_EQ(g->CurGameStatus, Game::GameStatus::Gaming);
        g->CurTargetNum = won ? g->CurTargetTotal : 0;
        g->CurChance = 0;
        EXPECT_EQ(g->CheckGameComplete(), won);
        ASSERT_NE(g->RefusedDayResult(), nullptr);
        g->RefusedDayResult()->Callback(won ? -1 : 0);
        const eng::Handle<Game> h(g);
        if (won) {
            Game* next = gc->PreparedGame();
            ASSERT_NE(next, nullptr);
            world.RunFor(4.f, kDt);
            EXPECT_FALSE(h.Get());
            EXPECT_EQ(gc->CurrentGame(), next);
            EXPECT_EQ(gc->CurLevel, 2);
            continue;
        }
        // 0.65 s to the hunter's dash, 0.2 s to the dust cloud; its burst at 0.5 s, its end at 1.2 s;
        // the page turns 2.5 s after the burst and takes 1.2 s.
        world.RunFor(1.f, kDt);
        EXPECT_TRUE(g->FxCapture->ActiveSelf());
        world.RunFor(1.2f, kDt);
        EXPECT_FALSE(g->FxCapture->ActiveSelf());
        EXPECT_TRUE(g->AIControl->m_machineCaptured[0]->GetNode().ActiveSelf());
        world.RunFor(2.7f, kDt);
        EXPECT_FALSE(g->IsPageFlipOver());
        bool turned = false;
        for (int i = 0; i < int(0.3f / kDt + 0.5f) && !turned; ++i) {
            world.Frame(kDt);
            turned = g->IsPageFlipOver();
        }
        EXPECT_TRUE(turned);
        EXPECT_EQ(gc->CurrentGame(), g);
        // The run result page is refused until it exists: the next frame starts the run again at day 1.
        world.Frame(kDt);
        EXPECT_FALSE(h.Get());
        ASSERT_NE(gc->CurrentGame(), nullptr);
        EXPECT_EQ(gc->CurLevel, 1);
    }
}

}  // namespace
}  // namespace boardtest
