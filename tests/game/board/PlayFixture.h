#pragma once
// A board that can be played: the set-up fixture's board with hit areas on its cells, the
// gesture recognisers, the selection frame, the banners and the count popup, on a headless
// platform whose camera shows one world unit per pixel (world origin at pixel 540, 1170).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "BoardFixture.h"
#include "engine/input/Gestures.h"
#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/render/Camera2D.h"
#include "engine/ui/Picture.h"
#include "game/driver/DriverScript.h"
#include "game/pieces/UnitProp.h"

namespace boardtest {

inline Game* MakePlayBoard(eng::Node& layer) {
    Game* g = MakeBoard(layer);
    eng::World::ConstructionScope scope(layer.GetWorld());
    eng::Node& root = g->GetNode();
    root.Add<eng::SwipeRecognizer>();
    root.Add<eng::TapRecognizer>();
    eng::Node* grid = g->TsGrid.Get();
    for (size_t i = 0; i < grid->ChildCount(); ++i) {
        eng::Node* cell = grid->Child(i);
        cell->SetSize({180, 180});
        cell->Add<eng::HitArea>();
    }
    eng::Node* sel = root.AddChild("ObjSelect");
    sel->SetActive(false);
    g->ObjSelect = sel->Self();
    eng::Node* mask = root.AddChild("ObjUnitsMask");
    mask->SetActive(false);
    g->ObjUnitsMask = mask->Self();
    eng::Node* tips = root.AddChild("Tips");
    for (int k = 0; k < Game::GAME_TIP_COUNT; ++k) {
        eng::Node* t = tips->AddChild(std::string(Game::GameTipName(Game::GameTip(k))));
        g->GameTips.push_back(eng::Handle<eng::Animator>(&t->Add<eng::Animator>()));
    }
    eng::Node* popup = root.AddChild("TemplateTipAddNum");
    popup->SetActive(false);
    popup->AddChild("Text")->Add<eng::Label>();
    g->TemplateTipAddNum = popup->Self();
    return g;
}

struct PlayWorld : BoardWorld {
    eng::HeadlessPlatform platform;
    Game* g = nullptr;

    void SetUp() override {
        BoardWorld::SetUp();
        eng::Random::Seed(1);  // the same day seed whatever ran before
        world.SetPlatform(&platform);
        world.CreateNode("Camera")->Add<eng::Camera2D>();
        gc->SetBoardFactory([](eng::Node& layer) { return MakePlayBoard(layer); });
        gc->passedLevels = {1};  // day 1 on the meadow: no props are drawn
        g = Show(1);
        ASSERT_NE(g, nullptr);
        g->OnAniEvent("GameStart");
        ASSERT_EQ(g->CurCtrlStatus, Game::ControlStatus::Enable);
        // The board was laid out from its day's seed; the refills of every test follow one seed too.
        eng::Random::Seed(2);
    }
    void TearDown() override {
        world.SetPlatform(nullptr);
        BoardWorld::TearDown();
    }

    // Replaces every piece by the 7 rows of driver tokens (C F R B, number, '*' iced, P<kind>[:blocks]).
    void SetBoard(const std::vector<std::string>& rows) {
        ASSERT_EQ(rows.size(), 7u);
        g->ReturnUnitsToPool();
        int props = 0;
        for (int i = 0; i < 7; ++i) {
            std::istringstream in(rows[size_t(i)]);
            for (int j = 0; j < 7; ++j) {
                std::string tok;
                ASSERT_TRUE(in >> tok) << "row " << i;
                DriverCell c;
                ASSERT_TRUE(ParseDriverCell(tok, c)) << tok;
                Unit* u = nullptr;
                if (c.isProp) {
                    UnitProp* p = propPool->GetObj(UnitPropType(c.propType));
                    ASSERT_NE(p, nullptr) << tok;
                    if (c.blocks >= 0) p->CurBlockTimes = c.blocks;
                    u = p;
                    ++props;
                } else {
                    u = pool->GetObj(UnitType(c.kind));
                    u->CurNum = c.num;
                    u->RefreshTextNum();
                    u->SetIsFrozen(c.frozen);
                }
                const eng::Vec3 at = g->PutOnBoard(i, j, *u);
                u->GetNode().SetOpacity(1);
                u->SetPos(i, j, at, false);
            }
        }
        g->CurPropNum = props;
    }

    // Screen point of a cell's centre.
    static eng::Vec2 Screen(int row, int col) {
        const eng::Vec3 p = CellPos(row, col);
        return {p.x + 540, p.y + 1170};
    }
    // A swipe of one cell through the recogniser, as a player's finger would make it.
    void Swipe(int row, int col, Direction::Type d) {
        const eng::Vec2 a = Screen(row, col);
        eng::Vec2 b = a;
        switch (d) {
            case Direction::Type::Up: b.y += 180; break;
            case Direction::Type::Down: b.y -= 180; break;
            case Direction::Type::Left: b.x -= 180; break;
            case Direction::Type::Right: b.x += 180; break;
            case Direction::Type::None: break;
        }
        using PK = eng::PointerEvent::Kind;
        platform.Inject({PK::Down, a, 0, 0});
        platform.Inject({PK::Move, b, 0, 0});
        platform.Inject({PK::Up, b, 0, 0});
        world.Frame(kDt);
    }
    void Tap(int row, int col) {
        const eng::Vec2 a = Screen(row, col);
        using PK = eng::PointerEvent::Kind;
        platform.Inject({PK::Down, a, 0, 0});
        platform.Inject({PK::Up, a, 0, 0});
        world.Frame(kDt);
    }

    Unit* At(int r, int c) const { return g->GridUnits[r][c].Get(); }
    std::string Kinds(int r) const {
        std::string s;
        for (int c = 0; c < 7; ++c) {
            const Unit* u = At(r, c);
            s += !u ? '.' : u->Type == UnitType::Prop ? 'P' : "CFRB"[int(u->Type)];
        }
        return s;
    }
    bool Full() const {
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 7; ++c)
                if (!At(r, c)) return false;
        return true;
    }
    // Runs frames until the board is at rest, full and accepting moves (or `limit` seconds pass).
    void Settle(float limit = 10) {
        for (float t = 0; t < limit; t += kDt) {
            world.Frame(kDt);
            if (g->CurCtrlStatus == Game::ControlStatus::Enable && Full() && TimerManager::ActiveCount() == 0 &&
                TimerManager::WaitingAddCount() == 0)
                return;
        }
    }
};

// A board without lines whose kinds alternate in a pattern no move of these tests disturbs.
inline const std::vector<std::string> kQuiet = {
    "C F C R B F R", "F C F B R C B", "R B R C F R C", "C F C R B F R",
    "B R B F C B F", "F C F B R C B", "R B R C F R C",
};

}  // namespace boardtest
