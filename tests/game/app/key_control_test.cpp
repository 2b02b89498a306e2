// Keys on the booted game: a key reaches the board in the frame it is read, a popup takes the
// keys from the board, and a key that ends the pause goes no further.
#include <gtest/gtest.h>

#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "game/app/DesktopWindow.h"
#include "game/app/GameApp.h"
#include "game/board/BoardCursor.h"
#include "game/board/Game.h"
#include "game/run/UserInfo.h"
#include "game/ui/UIManager.h"
#include "tests/game/app/AppFixture.h"

namespace {

constexpr float kDt = 1.f / 60;

struct KeyControlTest : AppFixture {
    eng::World world;
    eng::HeadlessPlatform platform;

    void Press(const std::string& key) {
        platform.InjectKey({eng::KeyEvent::Kind::Down, key, eng::KeyEvent::None, false});
        world.Frame(kDt);
        platform.InjectKey({eng::KeyEvent::Kind::Up, key, eng::KeyEvent::None, false});
    }
};

TEST_F(KeyControlTest, KeysReachTheBoardInTheirFrameUnlessAPopupOrThePauseHasThem) {
    world.SetPlatform(&platform);
    {
        GameApp app(world);
        ASSERT_TRUE(app.Boot({BW_SHIPPED_DIR, data.string()})) << app.Error();
        UserInfo::GuideShowed();  // the first guide would take the first keys
        eng::Handle<Game> g(app.StartDay(3));
        ASSERT_TRUE(g.Get());
        for (int i = 0; i < 600 && !(g->CurGameStatus == Game::GameStatus::Gaming &&
                                     g->CurCtrlStatus == Game::ControlStatus::Enable);
             ++i)
            world.Frame(kDt);
        ASSERT_EQ(g->CurGameStatus, Game::GameStatus::Gaming);
        ASSERT_FALSE(UIManager::HasPopupUIOpen());

        // The same frame: no frame of latency over a tap.
        Press("Space");
        EXPECT_EQ(g->PosSelect, (Int2{3, 3}));
        ASSERT_TRUE(BoardCursor::Find(*g.Get()));
        EXPECT_TRUE(BoardCursor::Find(*g.Get())->Shown());
        Press("space");  // the same key again drops the pick
        EXPECT_EQ(g->PosSelect, BoardConst::UNSELECT_POS);

        // While the settings are open the keys are theirs.
        Press("Escape");
        ASSERT_TRUE(UIManager::IsOpen(UIType::UISettings));
        Press("Left");
        Press("Space");
        EXPECT_EQ(BoardCursor::Find(*g.Get())->Cell(), (Int2{3, 3}));
        EXPECT_EQ(g->PosSelect, BoardConst::UNSELECT_POS);
        Press("Escape");
        EXPECT_FALSE(UIManager::IsOpen(UIType::UISettings));

        // A key that brings the player back from the pause does nothing else.
        platform.InjectWindow({eng::WindowEvent::Kind::FocusLost});
        world.Frame(kDt);
        ASSERT_TRUE(app.Desktop()->Paused());
        Press("Space");
        EXPECT_FALSE(app.Desktop()->Paused());
        EXPECT_EQ(g->PosSelect, BoardConst::UNSELECT_POS);
        Press("Right");
        EXPECT_EQ(BoardCursor::Find(*g.Get())->Cell(), (Int2{3, 4}));
    }
    world.SetPlatform(nullptr);
}

}  // namespace
