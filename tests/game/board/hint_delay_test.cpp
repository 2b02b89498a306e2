// The player's hint delay: the idle clock waits as long as chosen, off shows no hint at all, and
// with it off a board without moves is still mended.
#include <gtest/gtest.h>

#include "PlayFixture.h"
#include "game/board/GameHint.h"
#include "game/common/PlayerSettings.h"

namespace boardtest {
namespace {

struct HintDelay : PlayWorld {
    void TearDown() override {
        PlayerSettings::ResetForTests();
        PlayWorld::TearDown();
    }
    GameHint& Hint() { return *g->gameHint; }
    // Frame-clock seconds until the hint shows, in whole frames; -1 when none within `limit`.
    float SecondsToHint(float limit) {
        Hint().ResetTimer();
        for (int f = 1; f * kDt <= limit; ++f) {
            world.Frame(kDt);
            if (Hint().curMatch.IsActive()) return float(f) * kDt;
        }
        return -1;
    }
};

// One move only: (0,1) moves left and lines up the two chicks below (0,0).
const std::vector<std::string> kOneMove = {
    "F C R B F R B", "C P7 P7 P7 P7 P7 P7", "C P7 P7 P7 P7 P7 P7", "P7 P7 P7 P7 P7 P7 P7",
    "P7 P7 P7 P7 P7 P7 P7", "P7 P7 P7 P7 P7 P7 P7", "P7 P7 P7 P7 P7 P7 P7"};

TEST_F(HintDelay, TheHintWaitsAsLongAsChosenAndOffShowsNone) {
    SetBoard(kOneMove);
    Settle();
    EXPECT_EQ(PlayerSettings::HintDelay, 5);  // as before unless the player changes it
    struct Case {
        int delay;
        float shownAfter;  // -1: never
    } const cases[] = {{5, 5}, {3, 3}, {10, 10}, {0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        PlayerSettings::SetHintDelay(c.delay);
        const float t = SecondsToHint(120);
        if (c.shownAfter < 0) {
            EXPECT_EQ(t, -1);
        } else {
            EXPECT_NEAR(t, c.shownAfter, 2 * kDt);
        }
        if (Hint().curMatch.IsActive()) g->OnTapGesture(-5000, -5000);  // a touch clears it
    }
}

TEST_F(HintDelay, WithTheHintOffABoardWithoutMovesIsStillShuffled) {
    std::vector<std::string> dead;
    for (int r = 0; r < 7; ++r) {
        std::string s;
        for (int c = 0; c < 7; ++c) s += std::string(c ? " " : "") + "CFRB"[(c + 2 * r) % 4];
        dead.push_back(s);
    }
    SetBoard(dead);
    Settle();
    ASSERT_EQ(BoardModel::FindBest(Hint().ReadCells()).Count, 0);
    PlayerSettings::SetHintDelay(0);
    Hint().ResetTimer();
    for (float t = 0; t < 5.2f; t += kDt) world.Frame(kDt);
    Settle();
    EXPECT_GT(BoardModel::FindBest(Hint().ReadCells()).Count, 0);
    EXPECT_FALSE(Hint().curMatch.IsActive());
}

}  // namespace
}  // namespace boardtest
