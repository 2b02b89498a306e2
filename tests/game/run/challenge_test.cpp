// One-day challenges: a day's code opens exactly that board, and playing it changes nothing the
// player keeps (coins, saved run, best values, talents).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../board/BoardFixture.h"
#include "game/common/DayCode.h"

namespace boardtest {
namespace {

constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// The nine payload symbols of the layout docs/day-codes.md gives, most significant field first.
std::string Payload(int content, int day, int scene, uint32_t seed) {
    uint64_t v = (uint64_t(content) << 37) | (uint64_t(day) << 28) | (uint64_t(scene) << 24) | seed;
    std::string s(9, '0');
    for (int i = 8; i >= 0; --i, v >>= 5) s[size_t(i)] = kAlphabet[v & 31];
    return s;
}

// The payload with the one check symbol that makes it read as a code.
std::string WithCheck(const std::string& payload) {
    for (char c : kAlphabet)
        if (DayCode::Parse(payload + c).fault != DayCode::Fault::Check) return payload + c;
    return payload;
}

struct Challenge : BoardWorld {
    Game* Play(Game* g) {
        if (!g) return nullptr;
        eng::World::ConstructionScope scope(world);
        for (const char* name : {"ObjResultMask", "ObjUnitsMask", "FxCapture"}) {
            eng::Node* n = g->GetNode().AddChild(name);
            n->SetActive(false);
            if (std::string_view(name) == "ObjResultMask") n->Add<eng::Animator>();
        }
        g->ObjResultMask = g->GetNode().FindChild("ObjResultMask")->Self();
        g->ObjUnitsMask = g->GetNode().FindChild("ObjUnitsMask")->Self();
        g->FxCapture = g->GetNode().FindChild("FxCapture")->Self();
        world.RunFrames(int(kDayTitleLength / kDt) + 2, kDt);
        return g;
    }
    static std::vector<std::string> Grid(const Game& g) {
        std::vector<std::string> cells;
        for (const auto& row : g.GridUnits)
            for (const auto& u : row)
                cells.push_back(u.Get() ? std::string(UnitTypeName(u.Get()->Type)) + std::to_string(u.Get()->CurNum) : "-");
        return cells;
    }
};

TEST_F(Challenge, ADaysCodeOpensThatVeryBoard) {
    for (int day : {1, 2, 5}) {
        SCOPED_TRACE(day);
        gc->ClearGame();
        Game* g = Show(day);
        ASSERT_NE(g, nullptr);
        const std::optional<std::string> code = g->CurDayCode();
        ASSERT_TRUE(code);
        const std::vector<std::string> board = Grid(*g);
        const int scene = g->SceneId;
        const uint32_t seed = g->DaySeed;

        const std::optional<ChallengeDay> named = GameController::ResolveDayCode(*code);
        ASSERT_TRUE(named);
        EXPECT_EQ(named->Day, day);
        EXPECT_EQ(named->SceneId, scene);
        EXPECT_EQ(named->Seed, seed);
        EXPECT_EQ(named->Code, *code);
        // Other draws in between change nothing: the board is laid out from the day's own seed.
        eng::Random::Seed(999);
        ASSERT_NE(gc->StartChallenge(*named), nullptr);
        world.RunFrames(3, kDt);
        Game* c = gc->CurrentGame();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->CurLevel, day);
        EXPECT_EQ(c->SceneId, scene);
        EXPECT_EQ(Grid(*c), board);
        EXPECT_EQ(c->CurDayCode(), code);
        EXPECT_EQ(c->CurChance, day == 1 ? 20 : 18);  // nothing carried into it
    }
}

TEST_F(Challenge, CodesTheInstalledContentCannotPlayAreRefusedWithTheirReason) {
    const int tag = DataManager::RulesTag();
    // The documented layout is the one the game writes.
    EXPECT_EQ(*DayCode::Format({tag, 2, 1, 77}), [&] {
        std::string s = WithCheck(Payload(tag, 2, 1, 77));
        return s.substr(0, 5) + "-" + s.substr(5);
    }());
    struct Case {
        std::string code;
        DayCode::Fault fault;
        std::string says;
    } cases[] = {
        {WithCheck(Payload((tag + 1) & 0xFF, 1, 0, 5)), DayCode::Fault::Content, "other game content"},
        {WithCheck(Payload(tag, 0, 0, 5)), DayCode::Fault::Day, "day 0"},
        {WithCheck(Payload(tag, 1, 3, 5)), DayCode::Fault::Scene, "scene 4 of day 1, which has 3"},
        {WithCheck(Payload(tag, 2, 2, 5)), DayCode::Fault::Scene, "scene 3 of day 2, which has 2"},
        {WithCheck(Payload(tag, 9, 15, 5)), DayCode::Fault::Scene, "of day 9, which has 2"},  // past the table: the last record
        {"ABCDE-FGHJ", DayCode::Fault::Length, "this one 9"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        DayCode::Fault fault = DayCode::Fault::None;
        std::string reason;
        EXPECT_FALSE(GameController::ResolveDayCode(k.code, &fault, &reason));
        EXPECT_EQ(fault, k.fault);
        EXPECT_NE(reason.find(k.says), std::string::npos) << reason;
    }
    // A day past the end of the table plays the last record's scenes.
    const std::optional<ChallengeDay> late = GameController::ResolveDayCode(WithCheck(Payload(tag, 9, 1, 5)));
    ASSERT_TRUE(late);
    EXPECT_EQ(late->SceneId, 2);
    // A scene the day's record does not list has no code.
    EXPECT_FALSE(GameController::DayCodeOf(1, 4, 5));
}

TEST_F(Challenge, AChallengeEarnsNothingAndLeavesTheSavedRunAlone) {
    store.spinTalentLevel = 3;
    store.coin = 100;
    Game* run = Show(1);
    ASSERT_NE(run, nullptr);
    const std::string code = *run->CurDayCode();
    const size_t saved = store.saved.size();
    const int cleared = store.cleared;
    ASSERT_EQ(saved, 1u);

    for (bool win : {true, false}) {
        SCOPED_TRACE(win ? "won" : "lost");
        gc->CurRewardCoin = 70;  // a run's coins before: none of them reach the challenge
        Game* g = Play(static_cast<Game*>(gc->StartChallenge(*GameController::ResolveDayCode(code))));
        ASSERT_NE(g, nullptr);
        ASSERT_TRUE(gc->IsChallenge());
        EXPECT_EQ(gc->CurRewardCoin, 0);
        EXPECT_EQ(gc->CurTurnTableChance, 1);  // the spin talent does not count
        EXPECT_EQ(GameController::TalentLevel(int(TalentType::Other)), 0);
        gc->AddRewardCoin(50);
        EXPECT_EQ(gc->CurRewardCoin, 0);
        gc->SaveDayProgress();
        if (win) {
            g->CurTargetNum = g->CurTargetTotal;
            ASSERT_TRUE(g->CheckGameComplete());
            g->RefusedDayResult()->Callback(-1);
            EXPECT_EQ(gc->PreparedGame(), nullptr);  // no next day
            world.RunFrames(int(0.3f / kDt), kDt);
            EXPECT_FALSE(gc->IsChallenge());  // over: the board goes and the cover would open
            EXPECT_EQ(gc->CurrentGame(), nullptr);
        } else {
            g->CurChance = 0;
            ASSERT_FALSE(g->CheckGameComplete());
            g->RefusedDayResult()->Callback(0);
            gc->ClearGame();  // leaving the story page
            EXPECT_FALSE(gc->IsChallenge());
        }
        EXPECT_EQ(store.saved.size(), saved);
        EXPECT_EQ(store.cleared, cleared);
        EXPECT_EQ(store.coin, 100);
        EXPECT_TRUE(store.records.empty());
    }
    // A run started afterwards is an ordinary one again.
    gc->InitNewGame();
    EXPECT_FALSE(gc->IsChallenge());
    EXPECT_EQ(gc->CurTurnTableChance, 4);
}

}  // namespace
}  // namespace boardtest
