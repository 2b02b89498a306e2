#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "ShippedBoardFixture.h"
#include "engine/input/EventSystem.h"
#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/render/Camera2D.h"
#include "engine/render/SceneDrawer.h"
#include "game/board/GameHint.h"
#include "game/screens/ScreenComponents.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIType.h"

// The shipped board template played with pointer events, as mouse and touch reach it in the window.
namespace boardtest {
namespace {


struct ShippedBoardPlay : ShippedBoardWorld {
    eng::HeadlessPlatform platform;
    Game* g = nullptr;
    void SetUp() override {
        ShippedBoardWorld::SetUp();
        world.SetPlatform(&platform);
        world.CreateNode("Camera")->Add<eng::Camera2D>();
        BeforeRun();
        g = gc->StartRunAtDay(1, 1);
        ASSERT_NE(g, nullptr);
        // The opening has to finish before the pieces are replaced; the status check below stops
        // the test if the day has not begun by then.
        world.RunFor(1.5f, kDt);
        ASSERT_EQ(g->CurGameStatus, Game::GameStatus::Gaming);
        // Row 0 becomes three chicks when (0, 2) and (1, 2) exchange.
        const char* rows[7] = {"CCFRBFR", "FRCBRCB", "RBRCFRC", "CFCRBFR", "BRBFCBF", "FCFBRCB", "RBRCFRC"};
        g->ReturnUnitsToPool();
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 7; ++j) {
                // The letter's index in "CFRB" is the enum value, so C gives 0 and B gives 3; the
                // string must keep the order of UnitType.
                const UnitType t = UnitType(std::string("CFRB").find(rows[i][j]));
                Unit* u = pool->GetObj(t);
                const eng::Vec3 at = g->PutOnBoard(i, j, *u);
                u->GetNode().SetOpacity(1);
                u->SetPos(i, j, at, false);
            }
        // Refills after the first line that make no further line, whatever ran before.
        eng::Random::Seed(1);
    }
    // Members of a derived fixture are destroyed before those of its bases, so the world drops its
    // pointer to the platform first.
    void TearDown() override {
        world.SetPlatform(nullptr);
        ShippedBoardWorld::TearDown();
    }
    // Called with platform and camera in place but before the board exists, the last point at
    // which the board's layer can be chosen.
    virtual void BeforeRun() {}
    // Goes through the live camera and the cell's node, so the point follows the shipped layout
    // instead of fixed pixel offsets.
    eng::Vec2 Screen(int r, int c) {
        eng::Camera2D* cam = eng::SceneDrawer::FindCamera(world);
        return cam->WorldToScreen(g->TsCellPos[r][c]->WorldPosition());
    }
    // Equal points make a tap, different ones a swipe. Down gets a frame of its own; Move and Up
    // arrive together in the next.
    void Press(eng::Vec2 a, eng::Vec2 b) {
        using PK = eng::PointerEvent::Kind;
        platform.Inject({PK::Down, a, 0, 0});
        world.Frame(kDt);
        platform.Inject({PK::Move, b, 0, 0});
        platform.Inject({PK::Up, b, 0, 0});
        world.Frame(kDt);
    }
};

TEST_F(ShippedBoardPlay, ASwipeAcrossTwoCellsExchangesThemAndTheLineClears) {
    eng::Node* tmpl = g->TemplateTipAddNum.Get();
    ASSERT_NE(tmpl, nullptr);
    eng::Node* parent = tmpl->Parent();
    // The count popups are copied at load, hidden; clears show them and make no new ones.
    struct Copies {
        int all = 0, shown = 0;
    };
    auto count = [&] {
        Copies c;
        for (size_t i = 0; i < parent->ChildCount(); ++i)
            if (parent->Child(i) != tmpl && parent->Child(i)->Name() == tmpl->Name()) {
                ++c.all;
                c.shown += parent->Child(i)->ActiveSelf();
            }
        return c;
    };
    const int made = count().all;
    EXPECT_GT(made, 0);
    EXPECT_EQ(count().shown, 0);

    Unit* a = g->GridUnits[0][2].Get();
    Press(Screen(0, 2), Screen(1, 2));
    EXPECT_EQ(g->GridUnits[1][2].Get(), a);
    world.RunFor(0.2f, kDt);
    EXPECT_EQ(g->CurTargetNum, 3);
    // The count popup of the group is shown over it.
    int popups = 0;
    for (size_t i = 0; i < parent->ChildCount(); ++i)
        if (parent->Child(i) != tmpl && parent->Child(i)->Name() == tmpl->Name() && parent->Child(i)->ActiveSelf()) {
            ++popups;
            auto* label = parent->Child(i)->GetInChildren<eng::Label>();
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->Text, "+ 3");
            EXPECT_EQ(label->TextColor, Unit::UnitClearParticleColor[0]);
        }
    EXPECT_EQ(popups, 1);
    world.RunFor(1.f, kDt);
    // It hid itself at the end of its rise; the next group shows a hidden copy again.
    EXPECT_EQ(count().all, made);
    EXPECT_EQ(count().shown, 0);
    g->OnOneClearShotAdd(5, UnitType::Bear, {0, 0, 0});
    EXPECT_EQ(count().all, made);
    EXPECT_EQ(count().shown, 1);
    for (size_t i = 0; i < parent->ChildCount(); ++i) {
        eng::Node* c = parent->Child(i);
        if (c != tmpl && c->Name() == tmpl->Name() && c->ActiveSelf()) {
            EXPECT_EQ(c->GetInChildren<eng::Label>()->Text, "+ 5");
        }
    }
    // More groups at once than copies made: one more copy each, kept for later.
    for (int i = 0; i < made; ++i) g->OnOneClearShotAdd(3, UnitType::Chick, {0, 0, 0});
    EXPECT_EQ(count().all, made + 1);
    EXPECT_EQ(count().shown, made + 1);
}

TEST_F(ShippedBoardPlay, TwoTapsOnNeighboursExchangeThem) {
    Unit* a = g->GridUnits[0][2].Get();
    Press(Screen(0, 2), Screen(0, 2));
    EXPECT_EQ(g->PosSelect, Int2(0, 2));
    EXPECT_TRUE(g->ObjSelect->ActiveSelf());
    Press(Screen(1, 2), Screen(1, 2));
    EXPECT_EQ(g->GridUnits[1][2].Get(), a);
    EXPECT_EQ(g->PosSelect, Int2(-1, -1));
}

TEST_F(ShippedBoardPlay, TapsResolveEveryCellFromThePressAsThePointDoes) {
    // The gesture carries the press's hits; the board finds its cell among them, the same cell a
    // hit-test of the point finds. Off the board neither finds one.
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 7; ++c) {
            SCOPED_TRACE(r * 7 + c);
            EXPECT_EQ(g->GetCurGridSelect(Screen(r, c).x, Screen(r, c).y), r * 7 + c);
            Press(Screen(r, c), Screen(r, c));
            EXPECT_EQ(g->PosSelect, Int2(r, c));
            g->SelectGrid(-1);
        }
    const eng::Vec2 off = Screen(0, 0) + eng::Vec2{-400, 300};
    EXPECT_EQ(g->GetCurGridSelect(off.x, off.y), -1);
    Press(off, off);
    EXPECT_EQ(g->PosSelect, Int2(-1, -1));
}

TEST_F(ShippedBoardPlay, ASwipeMovesFromTheCellWhereThePressWentDown) {
    // The press is released far away, over another cell: the exchange starts where it went down.
    Unit* a = g->GridUnits[0][2].Get();
    Press(Screen(0, 2), Screen(3, 2));
    EXPECT_EQ(g->GridUnits[1][2].Get(), a);
}

// The board on the screen manager's main layer, with the shipped settings popup on the top layer.
struct ShippedBoardUnderScreens : ShippedBoardPlay {
    // The layer must be handed over here because StartRunAtDay builds the board right after this
    // returns.
    void BeforeRun() override {
        RegisterScreenComponents();
        eng::EventSystem::Ensure(world);  // the buttons' presses
        UIManager::Create(world, {}, {ReadShippedTemplate("ui", "UISetting")});
        world.Frame(kDt);
        gc->SetBoardLayer(UIManager::Layer(CanvasType::Canvas));
    }
    eng::Vec2 ScreenOf(eng::Node& n) { return eng::SceneDrawer::FindCamera(world)->WorldToScreen(n.WorldPosition()); }
};

TEST_F(ShippedBoardUnderScreens, AnOpenPopupTakesTheSwipeAndTheSameSwipeMovesOnceItIsClosed) {
    ASSERT_TRUE(UIManager::Layer(CanvasType::Canvas)->IsAncestorOf(&g->GetNode()));
    Unit* a = g->GridUnits[0][2].Get();
    Unit* b = g->GridUnits[1][2].Get();
    // The board's own settings button opens the popup over it.
    eng::Node* btn = g->GetNode().Find("BtnSetting");
    ASSERT_NE(btn, nullptr);
    Press(ScreenOf(*btn), ScreenOf(*btn));
    ASSERT_TRUE(UIManager::IsOpen(UIType::UISettings));
    // This swipe would complete three chicks and so would not be undone; unchanged cells therefore
    // mean it never reached the board.
    Press(Screen(0, 2), Screen(1, 2));
    world.RunFor(0.5f, kDt);
    EXPECT_EQ(g->GridUnits[0][2].Get(), a);
    EXPECT_EQ(g->GridUnits[1][2].Get(), b);
    // No chance was spent either.
    EXPECT_EQ(g->CurChance, g->CurChanceTotal);
    EXPECT_EQ(g->PosSelect, Int2(-1, -1));
    // A tap on a piece under the dim background selects nothing either.
    Press(Screen(3, 3), Screen(3, 3));
    EXPECT_EQ(g->PosSelect, Int2(-1, -1));

    UIManager::CloseUI(UIType::UISettings);
    world.Frame(kDt);
    Press(Screen(0, 2), Screen(1, 2));
    EXPECT_EQ(g->GridUnits[1][2].Get(), a);
    world.RunFor(0.2f, kDt);
    EXPECT_EQ(g->CurTargetNum, 3);
}

TEST_F(ShippedBoardUnderScreens, ACellUnderAnOpenPopupStillResolves) {
    // What lies over the board hides nothing from the cell look-up: only the recogniser's press
    // is blocked by it.
    eng::Node* btn = g->GetNode().Find("BtnSetting");
    ASSERT_NE(btn, nullptr);
    Press(ScreenOf(*btn), ScreenOf(*btn));
    ASSERT_TRUE(UIManager::IsOpen(UIType::UISettings));
    eng::Renderer* r = platform.GetRenderer();
    ASSERT_NE(r, nullptr);
    const eng::Vec2 p = Screen(3, 3);
    std::vector<eng::Node*> hits;
    eng::SceneDrawer::HitTest(world, *r, p, hits);
    ASSERT_FALSE(hits.empty());
    EXPECT_FALSE(g->GetNode().IsAncestorOf(hits.front()));  // the popup's node is on top
    std::vector<eng::Handle<eng::Node>> handles(hits.begin(), hits.end());
    EXPECT_EQ(g->GetCurGridSelect(handles), 3 * 7 + 3);
    EXPECT_EQ(g->GetCurGridSelect(p.x, p.y), 3 * 7 + 3);
}

TEST_F(ShippedBoardUnderScreens, TheBoardsSkillButtonStillPresses) {
    g->GridUnits[3][3].Get()->AddNum(2);
    GameController::AddSkillNum(1000, UnitType::Chick);
    // The charge was added through the controller, so the board's skill display is brought up to
    // date before the press.
    g->RefreshSkillUI();
    eng::Node* btn = g->GetNode().Find("Skills/Chick/Btn");
    ASSERT_NE(btn, nullptr);
    Press(ScreenOf(*btn), ScreenOf(*btn));
    EXPECT_TRUE(g->IsSkillTargetMode());
}


TEST_F(ShippedBoardPlay, PiecesAboveTheBoardAreClippedToIt) {
    // A refill piece starts above the top row, over the counters and the story strip: it is drawn
    // (and hit) only once inside the board's panel. Hit-testing follows the same clip as drawing.
    eng::Camera2D* cam = eng::SceneDrawer::FindCamera(world);
    eng::Renderer* r = platform.GetRenderer();
    ASSERT_NE(r, nullptr);
    for (eng::Node* layer : {g->TsUnits.Get(), g->TsUnitsAdded.Get()}) {
        SCOPED_TRACE(layer->Name());
        eng::Node* probe = nullptr;
        {
            eng::World::ConstructionScope scope(world);
            probe = layer->AddChild("probe");
            probe->SetSize({180, 180});
            probe->Add<eng::HitArea>();
        }
        struct Case {
            int row;  // where the probe stands, in cells (negative: above the board)
            bool seen;
        } cases[] = {{0, true}, {6, true}, {-1, false}, {-4, false}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.row);
            probe->SetLocalPosition(CellPos(c.row, 3));
            std::vector<eng::Node*> hits;
            eng::SceneDrawer::HitTest(world, *r, cam->WorldToScreen(probe->WorldPosition()), hits);
            EXPECT_EQ(std::find(hits.begin(), hits.end(), probe) != hits.end(), c.seen);
        }
        probe->DestroyImmediate();
    }
}

TEST_F(ShippedBoardUnderScreens, TheHintsClockStopsUnderAPopup) {
    // The board has a line-making exchange (row 0): idle, the hint shows after five seconds.
    ASSERT_NE(UIManager::OpenUI(UIType::UISettings, CanvasType::CanvasTop, std::any(true)), nullptr);
    world.RunFor(6, kDt);
    EXPECT_FALSE(g->gameHint->curMatch.IsActive());
    UIManager::CloseUI(UIType::UISettings);
    world.RunFor(5.2f, kDt);
    EXPECT_TRUE(g->gameHint->curMatch.IsActive());
}

}  // namespace
}  // namespace boardtest
