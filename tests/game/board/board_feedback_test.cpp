// What the board answers to the player beyond the rules: a refused touch shakes its piece, and
// the skill buttons keep their look while a move settles.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "PlayFixture.h"
#include "game/board/UIGameSkillBtn.h"
#include "game/data/DataManager.h"
#include "game/run/GameController.h"
#include "game/run/SkillManager.h"

namespace boardtest {
namespace {

using Dir = Direction::Type;

struct Feedback : PlayWorld {
    void SetUp() override {
        PlayWorld::SetUp();
        DataManager::SetLanguage(DataManager::Language::English);
        g->CurTargetTotal = 100000;
        g->CurChance = g->CurChanceTotal = 100;
    }
    // The largest turn of the piece over the next `seconds`, and whether it ends straight.
    float MaxTurn(Unit* u, float seconds, bool& straightAtEnd) {
        float most = 0;
        for (float t = 0; t < seconds; t += kDt) {
            world.Frame(kDt);
            most = std::max(most, std::fabs(u->GetNode().LocalRotation()));
        }
        straightAtEnd = u->GetNode().LocalRotation() == 0;
        return most;
    }
};

TEST_F(Feedback, ARefusedTouchShakesItsPieceAndChangesNothingElse) {
    struct Case {
        const char* what;
        std::vector<std::string> board;
        int row, col;
        Dir dir;  // None: a tap
    } cases[] = {
        {"swipe off the board", kQuiet, 6, 2, Dir::Down},
        {"swipe onto a prop", {"C F C R B F R", "F C F B R C B", "R B R P7 F R C", "C F C R B F R",
                               "B R B F C B F", "F C F B R C B", "R B R C F R C"}, 3, 3, Dir::Up},
        {"swipe of an iced piece", {"C F C R B F R", "F C F B R C B", "R B R C F R C", "C F C R* B F R",
                                    "B R B F C B F", "F C F B R C B", "R B R C F R C"}, 3, 3, Dir::Left},
        {"tap on a prop", {"C F C R B F R", "F C F B R C B", "R B R P7 F R C", "C F C R B F R",
                           "B R B F C B F", "F C F B R C B", "R B R C F R C"}, 2, 3, Dir::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetBoard(c.board);
        Settle();
        const int refused = g->RefusedMoves(), chance = g->CurChance;
        std::vector<std::string> before;
        for (int r = 0; r < 7; ++r) before.push_back(Kinds(r));
        if (c.dir == Dir::None)
            Tap(c.row, c.col);
        else
            Swipe(c.row, c.col, c.dir);
        EXPECT_EQ(g->RefusedMoves(), refused + 1);
        bool straight = false;
        EXPECT_GT(MaxTurn(At(c.row, c.col), Unit::REFUSE_TIME + 0.1f, straight), 5.f);
        EXPECT_TRUE(straight);
        Settle();
        for (int r = 0; r < 7; ++r) EXPECT_EQ(Kinds(r), before[size_t(r)]);
        EXPECT_EQ(g->CurChance, chance);
    }
}

TEST_F(Feedback, AMoveTakenShakesNothing) {
    SetBoard(kQuiet);
    Settle();
    Swipe(0, 0, Dir::Right);  // an exchange, undone
    EXPECT_EQ(g->RefusedMoves(), 0);
    // While it settles, the next swipe is refused and said so.
    Swipe(4, 4, Dir::Up);
    EXPECT_EQ(g->RefusedMoves(), 1);
}

TEST_F(Feedback, AReadySkillButtonStaysReadyWhileAMergeSettles) {
    // The only merged piece (C2 at 0,0) merges into its neighbour: for a moment no piece above 1
    // stands on the board, until the neighbour takes its number.
    SetBoard({"C2 C F R B F R", "F B F B R C B", "R B R C F R C", "C F C R B F R", "B R B F C B F",
              "F C F B R C B", "R B R C F R C"});
    Settle();
    GameController::SkillManager->GetInfo(UnitType::Frog).CurCount = 1000;
    g->RefreshSkillUI();
    UIGameSkillBtn* frog = g->SkillUIs[1].Get();
    ASSERT_TRUE(frog->Interactable());
    const std::string ready = frog->TextBar->Text;
    std::set<std::string> seen;
    Swipe(0, 0, Dir::Right);
    for (float t = 0; t < 3; t += kDt) {
        seen.insert(frog->TextBar->Text + (frog->Interactable() ? " (pressable)" : ""));
        world.Frame(kDt);
    }
    EXPECT_EQ(seen, (std::set<std::string>{ready + " (pressable)"}));
    EXPECT_EQ(At(0, 1)->CurNum, 3);

    // A board at rest without a merged piece says what is missing.
    At(0, 1)->CurNum = 1;
    g->RefreshSkillUI();
    EXPECT_EQ(frog->TextBar->Text, "Merge first");
    EXPECT_FALSE(frog->Interactable());
}

}  // namespace
}  // namespace boardtest
