// Keys on the booted game: a key reaches the board in the frame it is read, a popup takes the
// keys from the board, and a key that ends the pause goes no further.
#include <gtest/gtest.h>

#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "game/app/DesktopWindow.h"
#include "game/app/GameApp.h"
#include "game/app/KeyControl.h"
#include "game/ui/UIType.h"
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

// Keys and gamepad buttons to what they ask for; a held key repeats only where walking.
TEST(KeyControlActions, KeysAndButtonsMapToActions) {
    using A = KeyControl::Action;
    using K = eng::KeyEvent;
    const struct Case {
        const char* key;
        unsigned mods;
        bool repeat;
        A action;
        int skill;
    } cases[] = {
        {"Right", K::None, false, A::Right, -1},   {"d", K::None, false, A::Right, -1},
        {"W", K::None, false, A::Up, -1},          {"Pad dpdown", K::None, false, A::Down, -1},
        {"Left", K::None, true, A::Left, -1},      {"Tab", K::None, true, A::Next, -1},
        {"Tab", K::Shift, false, A::Previous, -1}, {"Space", K::None, false, A::Confirm, -1},
        {"Return", K::None, false, A::Confirm, -1}, {"Return", K::None, true, A::None, -1},
        {"Return", K::Alt, false, A::None, -1},    {"Pad a", K::None, false, A::Confirm, -1},
        {"Escape", K::None, false, A::Back, -1},   {"Pad b", K::None, false, A::Back, -1},
        {"Pad start", K::None, false, A::Settings, -1}, {"H", K::None, false, A::Hint, -1},
        {"1", K::None, false, A::Skill, 0},        {"4", K::None, false, A::Skill, 3},
        {"Pad lefttrigger", K::None, false, A::Skill, 0}, {"Pad leftshoulder", K::None, false, A::Skill, 1},
        {"Pad rightshoulder", K::None, false, A::Skill, 2}, {"Pad righttrigger", K::None, false, A::Skill, 3},
        {"1", K::Ctrl, false, A::None, -1},        {"F11", K::None, false, A::None, -1},
        {"Pad x", K::None, false, A::None, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " mods " + std::to_string(c.mods) + (c.repeat ? " repeat" : ""));
        int skill = 7;
        EXPECT_EQ(KeyControl::ActionOf({K::Kind::Down, c.key, c.mods, c.repeat}, skill), c.action);
        EXPECT_EQ(skill, c.skill);
        EXPECT_EQ(KeyControl::ActionOf({K::Kind::Up, c.key, c.mods, false}, skill), A::None);
    }
}

TEST_F(KeyControlTest, KeysReachTheBoardInTheirFrameUnlessAPopupOrThePauseHasThem) {
    world.SetPlatform(&platform);
    {
        GameApp app(world);
        ASSERT_TRUE(app.Boot({BW_SHIPPED_DIR, data.string()})) << app.Error();
        UserInfo::GuideShowed();  // the first guide would take the first keys, and so would a prop's first card
        for (int kind = 1; kind <= 9; ++kind) UserInfo::PropIntroSeen(kind);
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
