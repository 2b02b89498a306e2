// The animal skills on a played board: areas by talent level, ice and props in an area, the
// rabbit's pull and its waits, target credit and move cost, skill-target mode and the buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "../effects/FxFixture.h"
#include "PlayFixture.h"
#include "game/board/GameHint.h"
#include "game/effects/FxPool.h"

namespace boardtest {
namespace {

// The player's talent levels, per talent id.
struct TalentStore : RecordingStore {
    std::map<int, int> levels;
    int GetTalentLevel(int id) const override {
        auto it = levels.find(id);
        return it == levels.end() ? 0 : it->second;
    }
};

struct SkillBoard : PlayWorld {
    TalentStore talents;
    fxtest::FileFxTemplates fxtemplates;
    void SetUp() override {
        PlayWorld::SetUp();
        GameController::SetProfileStore(&talents);
        DataManager::SetLanguage(DataManager::Language::English);
        // Long enough that no case here decides the day.
        g->CurTargetTotal = 100000;
        g->CurChance = g->CurChanceTotal = 100;
    }
    // Charges skill `kind` to its price and presses its button, then fires at (row, col).
    void Fire(UnitType kind, int row, int col) {
        g->OnSkill(int(kind));
        ASSERT_TRUE(g->IsSkillTargetMode());
        Tap(row, col);
    }
    // Cells whose pieces are fading out (hit and cleared) right now.
    std::set<std::pair<int, int>> Fading() const {
        std::set<std::pair<int, int>> out;
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 7; ++c)
                if (const Unit* u = At(r, c); u && u->IsMoving) out.insert({r, c});
        return out;
    }
    static SkillManager::SkillInfo& Info(UnitType k) { return GameController::SkillManager->GetInfo(k); }
};

TEST_F(SkillBoard, EachAreaByTalentLevelAtCornersAndEdges) {
    struct Case {
        UnitType kind;
        int level, row, col;
        std::set<std::pair<int, int>> cleared;  // the target first, then its area inside the board
    };
    const Case cases[] = {
        {UnitType::Chick, 0, 0, 0, {{0, 0}, {1, 0}, {0, 1}}},
        {UnitType::Chick, 1, 3, 0, {{3, 0}, {2, 0}, {4, 0}, {3, 1}, {2, 1}, {4, 1}}},
        {UnitType::Chick, 2, 6, 6, {{6, 6}, {5, 6}, {6, 5}, {5, 5}, {4, 6}, {6, 4}}},
        {UnitType::Frog, 1, 0, 6, {{0, 6}, {1, 6}, {2, 6}, {0, 5}, {0, 4}}},
        {UnitType::Bear, 0, 0, 0, {{0, 0}, {1, 1}}},
        {UnitType::Bear, 1, 3, 6, {{3, 6}, {2, 5}, {4, 5}}},  // the right-hand reach lies off the board
        {UnitType::Bear, 2, 3, 0, {{3, 0}, {2, 1}, {4, 1}, {5, 2}, {1, 2}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(UnitTypeName(k.kind)) + " level " + std::to_string(k.level) + " at " +
                     std::to_string(k.row) + "," + std::to_string(k.col));
        SetBoard(kQuiet);
        At(k.row, k.col)->AddNum(1);  // a merged piece: number 2
        talents.levels[int(k.kind)] = k.level;
        Info(k.kind).CurCount = 1000;
        g->RefreshSkillUI();
        const int target = g->CurTargetNum, chance = g->CurChance;
        Fire(k.kind, k.row, k.col);
        EXPECT_EQ(Fading(), k.cleared);
        // Every removed piece counts with its number (the target's is 2).
        EXPECT_EQ(g->CurTargetNum - target, int(k.cleared.size()) + 1);
        EXPECT_EQ(g->CurChance, chance - 1);
        Settle();
    }
}

TEST_F(SkillBoard, WholeAreasInTheMiddle) {
    // Level 3: the chick's 5 x 5 square without corners, the frog's row and column, the bear's
    // three diagonal rings; levels above 3 reach no farther.
    const std::pair<UnitType, size_t> full[] = {
        {UnitType::Chick, 21}, {UnitType::Frog, 13}, {UnitType::Bear, 13}};
    for (auto [kind, cells] : full) {
        SCOPED_TRACE(std::string(UnitTypeName(kind)));
        EXPECT_EQ(Game::SkillArea(kind, 7), Game::SkillArea(kind, 3));
        SetBoard(kQuiet);
        At(3, 3)->AddNum(1);
        talents.levels[int(kind)] = 3;
        Info(kind).CurCount = 1000;
        g->RefreshSkillUI();
        Fire(kind, 3, 3);
        EXPECT_EQ(Fading().size(), cells);
        Settle();
    }
    std::set<std::pair<int, int>> frog;
    for (Int2 o : Game::SkillArea(UnitType::Frog, 3)) frog.insert({o.x, o.y});
    for (int d = -6; d <= 6; ++d) {
        if (d != 0) {
            EXPECT_TRUE(frog.count({d, 0}) && frog.count({0, d})) << d;
        }
    }
}

TEST_F(SkillBoard, UseCostsAMoveCreditsTheTargetAndRaisesThePrice) {
    SetBoard(kQuiet);
    At(3, 3)->AddNum(2);  // number 3
    Info(UnitType::Chick).CurCount = 10;  // the first price of "10,20"
    g->RefreshSkillUI();
    UIGameSkillBtn* btn = g->SkillUIs[0].Get();
    ASSERT_TRUE(btn->Interactable());
    const int score = g->CurScore, chance = g->CurChance;
    g->CurClearShotNum = 15;  // left from the last shot: a skill starts a new one
    Fire(UnitType::Chick, 3, 3);
    EXPECT_EQ(g->CurTargetNum, 3 + 4);
    EXPECT_EQ(g->CurScore - score, 2 * 7);
    EXPECT_EQ(g->CurChance, chance - 1);
    EXPECT_EQ(g->CurClearShotNum, 0);
    EXPECT_EQ(g->CurCtrlStatus, Game::ControlStatus::Disable);
    EXPECT_EQ(Info(UnitType::Chick).UsedTimes, 1);
    // The cleared pieces charge their kinds when their fades end, after the reset.
    EXPECT_EQ(btn->TextBar.Get()->Text, "20");
    Settle();
    EXPECT_EQ(g->CurCtrlStatus, Game::ControlStatus::Enable);
    EXPECT_TRUE(Full());
    const int chickCharge = Info(UnitType::Chick).CurCount;
    EXPECT_GE(chickCharge, 2);  // the two chicks beside the rabbit at (3, 3), and any cascade
    EXPECT_EQ(btn->TextBar.Get()->Text, std::to_string(20 - chickCharge));
    // Later uses past the end of the list cost its last price.
    for (int n : {2, 5}) {
        Info(UnitType::Chick).UsedTimes = n;
        EXPECT_EQ(DataManager::GetSkillCost(0, Info(UnitType::Chick).UsedTimes), 20);
    }
}

TEST_F(SkillBoard, IceAndPropsInsideAnArea) {
    // The iced frog above the target is listed as the target's neighbour while iced, thawed by the
    // area and cleared by the neighbour hits; the tombstone (2 blocks) to its right is hit by the
    // area and again as a neighbour, so it goes too. Both numbers count.
    SetBoard({"C F C R B F R", "F C F B R C B", "R B R F* F R C", "C F C C2 P7:2 F R",
              "B R B F C B F", "F C F B R C B", "R B R C F R C"});
    Info(UnitType::Chick).CurCount = 10;
    g->RefreshSkillUI();
    Fire(UnitType::Chick, 3, 3);
    EXPECT_FALSE(At(2, 3)->IsFrozen());
    const std::set<std::pair<int, int>> cleared{{3, 3}, {2, 3}, {4, 3}, {3, 2}, {3, 4}};
    EXPECT_EQ(Fading(), cleared);
    EXPECT_EQ(g->CurTargetNum, 2 + 1 + 1 + 1 + 1);
    EXPECT_EQ(g->CurPropNum, 0);
    Settle();
    EXPECT_TRUE(Full());
}

TEST_F(SkillBoard, ChickEffectHitsAtItsEventFrame) {
    // With the shipped effect the hit waits for the egg to burst.
    fxtemplates.cache.clear();
    FxPool::SetTemplateSource(&fxtemplates);
    FxPool& fxPool = world.CreateNode("FxPool")->Add<FxPool>();
    fxPool.InitPool(nullptr);
    SetBoard(kQuiet);
    At(3, 3)->AddNum(1);
    Info(UnitType::Chick).CurCount = 10;
    g->RefreshSkillUI();
    Fire(UnitType::Chick, 3, 3);
    EXPECT_TRUE(Fading().empty());
    float t = 0;
    while (Fading().empty() && t < 2) {
        world.Frame(kDt);
        t += kDt;
    }
    EXPECT_NEAR(t, 0.5f, 0.05f);  // the clip's FxEggBomb frame
    EXPECT_EQ(Fading().size(), 5u);
    Settle();
    EXPECT_EQ(g->CurCtrlStatus, Game::ControlStatus::Enable);
    FxPool::SetTemplateSource(nullptr);
}

// A board with rabbits only where the case puts them.
const std::vector<std::string> kRabbitless = {
    "C F C B C F B", "F C F B B C F", "B F B C F B C", "C F C B C F B",
    "B C B F C B F", "F C F B F C B", "B F B C F B C",
};

TEST_F(SkillBoard, RabbitPullsItsKindAndWaits) {
    struct Case {
        std::vector<std::pair<int, int>> rabbits;  // besides the target at (3, 3)
        int level;
        size_t pulled;
    };
    const Case cases[] = {
        {{{3, 5}, {0, 0}}, 0, 2},
        {{}, 0, 0},
        {{{0, 0}, {0, 6}, {6, 0}, {6, 6}, {3, 1}, {1, 3}}, 0, 4},
        {{{0, 0}, {0, 6}, {6, 0}, {6, 6}, {3, 1}, {1, 3}}, 3, 6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("rabbits " + std::to_string(k.rabbits.size()) + " level " + std::to_string(k.level));
        std::vector<std::string> rows = kRabbitless;
        rows[3][6] = 'R';  // (3, 3): every other token is one character and a space
        for (auto [r, c] : k.rabbits) rows[size_t(r)][size_t(2 * c)] = 'R';
        SetBoard(rows);
        At(3, 3)->AddNum(1);
        talents.levels[int(UnitType::Rabbit)] = k.level;
        Info(UnitType::Rabbit).CurCount = 1000;
        g->RefreshSkillUI();
        // The refills the case starts from, whatever the lay-out drew.
        eng::Random::Seed(1);
        // The flights' times, as the pull will start them.
        std::vector<float> times;
        std::vector<std::pair<float, std::pair<int, int>>> byDistance;
        for (auto [r, c] : k.rabbits) byDistance.push_back({Int2::Distance({r, c}, {3, 3}), {r, c}});
        std::stable_sort(byDistance.begin(), byDistance.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        float wait = k.pulled ? 0.3f : 0.6f;
        for (size_t i = 0; i < k.pulled; ++i) {
            const float d = byDistance[i].first * 180;
            wait = std::max(wait, d > Unit::DistanceConstant ? Unit::DistanceConstant / Unit::SpeedLinear + Unit::DurationBezier
                                                             : d / Unit::SpeedLinear);
        }
        if (k.pulled) wait += 0.3f;

        const int target = g->CurTargetNum, chance = g->CurChance;
        Fire(UnitType::Rabbit, 3, 3);
        EXPECT_TRUE(g->SkillUIs[2].Get()->Fx.Get() == nullptr || g->SkillUIs[2].Get()->Fx.Get()->ActiveSelf());
        float t = 0;
        while (g->CurTargetNum == target && t < 5) {
            world.Frame(kDt);
            t += kDt;
        }
        EXPECT_NEAR(t, 0.2f + wait, 0.05f);
        EXPECT_EQ(g->CurTargetNum - target, int(k.pulled) + 2);
        EXPECT_EQ(g->CurChance, chance - 1);
        // The pieces left behind are still where they were.
        for (size_t i = k.pulled; i < byDistance.size(); ++i) {
            const auto [r, c] = byDistance[i].second;
            ASSERT_NE(At(r, c), nullptr);
            EXPECT_EQ(At(r, c)->Type, UnitType::Rabbit);
        }
        // The charge is reset only at the very end, after the pulled pieces have charged it.
        EXPECT_EQ(Info(UnitType::Rabbit).UsedTimes, 0);
        Settle();
        EXPECT_EQ(Info(UnitType::Rabbit).UsedTimes, 1);
        EXPECT_EQ(Info(UnitType::Rabbit).CurCount, 0);
        EXPECT_EQ(g->CurCtrlStatus, Game::ControlStatus::Enable);
        EXPECT_TRUE(Full());
        Info(UnitType::Rabbit) = {};
    }
}

TEST_F(SkillBoard, TargetModeEntryAndExit) {
    SetBoard(kQuiet);
    At(2, 2)->AddNum(1);
    g->SelectGrid(3 * 7 + 3);
    g->OnSkill(1);
    EXPECT_TRUE(g->IsSkillTargetMode());
    EXPECT_EQ(g->CurSkillType, UnitType::Frog);
    EXPECT_EQ(g->PosSelect, BoardConst::UNSELECT_POS);
    // Another button switches the chosen skill; the same one again leaves the mode unused.
    g->OnSkill(3);
    EXPECT_EQ(g->CurSkillType, UnitType::Bear);
    EXPECT_TRUE(g->IsSkillTargetMode());
    // Taps on a piece of number 1, and swipes, do nothing and leave the mode on.
    const int chance = g->CurChance;
    Tap(0, 0);
    Swipe(2, 2, Direction::Type::Right);
    EXPECT_TRUE(g->IsSkillTargetMode());
    EXPECT_EQ(g->CurChance, chance);
    EXPECT_EQ(At(2, 2)->CurNum, 2);
    g->OnSkill(3);
    EXPECT_FALSE(g->IsSkillTargetMode());
    EXPECT_EQ(Info(UnitType::Bear).UsedTimes, 0);
    EXPECT_EQ(g->CurChance, chance);
    // Outside a running day nothing happens.
    g->CurCtrlStatus = Game::ControlStatus::Disable;
    g->OnSkill(0);
    EXPECT_FALSE(g->IsSkillTargetMode());
}

TEST_F(SkillBoard, ButtonPressableOnlyWhenChargedWithAMergedPiece) {
    SetBoard(kQuiet);
    UIGameSkillBtn* btn = g->SkillUIs[3].Get();
    GameController::AddSkillNum(5, UnitType::Bear);  // price 12
    EXPECT_EQ(btn->TextBar.Get()->Text, "7");
    EXPECT_FLOAT_EQ(btn->Mask.Get()->FillAmount, 5.f / 12.f);
    EXPECT_FALSE(btn->Interactable());
    GameController::AddSkillNum(7, UnitType::Bear);
    EXPECT_EQ(btn->TextBar.Get()->Text, "Miss Target");
    EXPECT_FALSE(btn->Interactable());
    At(1, 1)->AddNum(2);
    g->RefreshSkillUI();
    EXPECT_EQ(btn->TextBar.Get()->Text, "Actived");
    EXPECT_TRUE(btn->Interactable());
    EXPECT_FLOAT_EQ(btn->Mask.Get()->FillAmount, 1.f);
    DataManager::SetLanguage(DataManager::Language::ChineseSimplified);
    g->RefreshSkillUI();
    EXPECT_EQ(btn->TextBar.Get()->Text, "可使用");
    DataManager::SetLanguage(DataManager::Language::English);
    g->CurGameStatus = Game::GameStatus::Over;
    g->RefreshSkillUI();
    EXPECT_FALSE(btn->Interactable());
}

TEST_F(SkillBoard, ChargesStayForTheRunAndStartEmptyInTheNext) {
    GameController::AddSkillNum(4, UnitType::Frog);
    GameController::OnUsedSkill(UnitType::Chick);
    Game* day2 = Show(2);
    ASSERT_NE(day2, nullptr);
    ASSERT_NE(day2, g);
    EXPECT_EQ(Info(UnitType::Frog).CurCount, 4);
    EXPECT_EQ(Info(UnitType::Chick).UsedTimes, 1);
    EXPECT_EQ(day2->SkillUIs[0].Get()->TextBar.Get()->Text, "20");
    GameController::SkillManager->Init();  // the end of a run
    EXPECT_EQ(Info(UnitType::Frog).CurCount, 0);
    EXPECT_EQ(Info(UnitType::Chick).UsedTimes, 0);
}


TEST_F(SkillBoard, ASkillWaitsUntilTheLastMoveHadItsCheckAtRest) {
    // A lineless exchange is in its first slide (the board still reads Enable): pressing a charged
    // skill and tapping a target must neither fire it nor keep the exchange.
    SetBoard(kQuiet);
    At(5, 5)->AddNum(1);
    Info(UnitType::Chick).CurCount = 10;
    g->RefreshSkillUI();
    const int chance = g->CurChance;
    Swipe(3, 3, Direction::Type::Right);
    ASSERT_EQ(g->CurCtrlStatus, Game::ControlStatus::Enable);
    g->OnSkill(0);
    EXPECT_FALSE(g->IsSkillTargetMode());
    g->ObjUnitsMask->SetActive(true);  // even in skill-target mode a tap waits for the board
    Tap(5, 5);
    EXPECT_EQ(Info(UnitType::Chick).UsedTimes, 0);
    g->ObjUnitsMask->SetActive(false);
    Settle();
    EXPECT_EQ(g->CurChance, chance);
    for (int r = 0; r < 7; ++r) {
        std::string want;
        std::istringstream in(kQuiet[size_t(r)]);
        for (std::string t; in >> t;) want += t[0];
        EXPECT_EQ(Kinds(r), want) << "row " << r;
    }
    // At rest the skill fires.
    Fire(UnitType::Chick, 5, 5);
    EXPECT_EQ(Info(UnitType::Chick).UsedTimes, 1);
    EXPECT_EQ(g->CurChance, chance - 1);
    Settle();
}

}  // namespace
}  // namespace boardtest
