// Flights on the shipped board: particles of vanished pieces lower the shown target one by one,
// reward coins reach the coin icon, and a decided day opens its result when the last flight ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../board/ShippedBoardFixture.h"
#include "FxFixture.h"
#include "engine/core/Random.h"
#include "engine/render/Collider2D.h"
#include "game/effects/ContactEventDispatch.h"
#include "game/effects/FxCoinCalculator.h"

namespace {

using boardtest::kDt;


// Adds an effect pool to the shipped board and brings a day 1 run into play, so that a test can
// send flights by hand.
struct BoardFlights : boardtest::ShippedBoardWorld {
    fxtest::FileFxTemplates fxTemplates;
    Game* g = nullptr;

    void SetUp() override {
        ShippedBoardWorld::SetUp();
        eng::Random::Seed(11);  // the particles' speeds and paths
        FxPool::SetTemplateSource(&fxTemplates);
        world.CreateNode("FxPool")->Add<FxPool>().InitPool(nullptr);
        g = gc->StartRunAtDay(1, 1);
        ASSERT_NE(g, nullptr);
        world.RunFor(1.5f, kDt);
        ASSERT_EQ(g->CurGameStatus, Game::GameStatus::Gaming);
    }
    void TearDown() override {
        // The static source points into this fixture, so it is cleared while the fixture still
        // exists.
        FxPool::SetTemplateSource(nullptr);
        ShippedBoardWorld::TearDown();
    }
    // What a vanished piece on cell (i, j) sends: count particles to the target counter.
    void Vanish(int i, int j, int count, UnitType kind) {
        eng::Node* fx = FxPool::Instance->GetFx(FxPool::FxType::FxUnitDisappear, g->FxParent.Get());
        ASSERT_NE(fx, nullptr);
        // The copy comes out of the pool inactive; place, target, count and colour are set before
        // SetActive starts the flight.
        fx->SetWorldPosition(g->TsCellPos[size_t(i)][size_t(j)]->WorldPosition());
        fx->Get<ParticleMoveToTarget>()->Init(&g->TextTarget->GetNode(), count, true,
                                              Unit::UnitClearParticleColor[size_t(kind)]);
        fx->SetActive(true);
    }
};

TEST_F(BoardFlights, EachParticleLowersTheShownTargetByOneAndTheLabelRollsDownToIt) {
    const int total = g->CurTargetUINum;
    // CurTargetNum jumps to 5 here, while CurTargetUINum may go down only as particles arrive: 2
    // from the frog flight and 3 from the bear flight.
    g->CurTargetNum = 5;  // the logic counted the pieces at once
    Vanish(6, 0, 2, UnitType::Frog);
    Vanish(6, 6, 3, UnitType::Bear);
    // Read the shown target right after each arrival: two particles may land in one frame.
    eng::Node& counter = g->TextTarget->GetNode();
    auto* collider = counter.Get<eng::Collider2D>();
    auto* relay = counter.Get<ContactEventDispatch>();
    ASSERT_NE(collider, nullptr);
    ASSERT_NE(relay, nullptr);
    std::vector<int> shown;
    // Runs once per contact and keeps those with the relay's tag. The number read must already
    // include that arrival, so with a total of 20 the list is 19, 18, 17, 16, 15.
    const int listener = collider->AddContactListener([&](const eng::ParticleContact& c) {
        if (c.otherTag == relay->Tag) shown.push_back(g->CurTargetUINum);
    });
    // The cap of 300 frames turns a flight that never ends into a failed check below instead of a
    // hang.
    for (int i = 0; i < 300 && !g->GameFxManager->IsAllOver(); ++i) world.Frame(kDt);
    collider->RemoveContactListener(listener);
    EXPECT_TRUE(g->GameFxManager->IsAllOver());
    ASSERT_EQ(shown.size(), 5u) << "one arrival per particle";
    for (size_t k = 0; k < shown.size(); ++k) EXPECT_EQ(shown[k], total - 1 - int(k)) << "arrival " << k;
    world.RunFor(0.5f, kDt);
    EXPECT_EQ(g->TextTarget->Text, std::to_string(total - 5));
}

TEST_F(BoardFlights, ADecidedDayOpensItsResultOnlyWhenItsLastFlightHasEnded) {
    eng::LogCapture cap;
    g->CurTargetNum = g->CurTargetTotal;
    Vanish(3, 3, 2, UnitType::Chick);
    world.Frame(kDt);
    // Two flights started one frame apart overlap, so the end of the first alone must not open the
    // result.
    Vanish(0, 0, 1, UnitType::Rabbit);
    EXPECT_TRUE(g->CheckGameComplete());
    EXPECT_EQ(g->CurGameStatus, Game::GameStatus::Over);
    EXPECT_FALSE(cap.Contains("DoGameComplete:")) << "opened while particles still fly";
    int frames = 0;
    while (!g->GameFxManager->IsAllOver() && frames < 300) {
        world.Frame(kDt);
        ++frames;
        // Asked again after the frame, because the result may open in the very frame that ends the
        // last flight.
        if (!g->GameFxManager->IsAllOver()) {
            EXPECT_FALSE(cap.Contains("DoGameComplete:")) << "frame " << frames;
        }
    }
    EXPECT_TRUE(cap.Contains("DoGameComplete:Win"));
    world.RunFor(1, kDt);
    size_t opened = 0;
    for (const std::string& l : cap.Lines()) opened += l.find("DoGameComplete:") != std::string::npos;
    EXPECT_EQ(opened, 1u);
    EXPECT_EQ(g->CurTargetUINum, 0);
}

TEST_F(BoardFlights, RewardCoinsFlyToTheCoinIconAndTheCounterRollsUpAfterTheirDelay) {
    // The count is static and carries over from earlier tests, so only the difference is checked.
    const int relayed = ContactEventDispatch::RelayedCount();
    gc->AddRewardCoin(250, g->TsCellPos[3][3]->WorldPosition(), 0.6f);
    EXPECT_EQ(gc->CurRewardCoin, 250);
    EXPECT_EQ(g->GameFxManager->FlightCount(), 1);
    // 0.5 s is still inside the 0.6 s delay: the 250 coins are already credited, but the label
    // shows 0.
    world.RunFor(0.5f, kDt);
    EXPECT_EQ(g->TextCoin->Text, "0");
    world.RunFor(3, kDt);
    EXPECT_TRUE(g->GameFxManager->IsAllOver());
    // One relayed contact per coin particle: CalCoinCount(250) is 5, not 250.
    EXPECT_EQ(ContactEventDispatch::RelayedCount() - relayed, FxCoinCalculator::CalCoinCount(250));
    EXPECT_EQ(g->TextCoin->Text, "250");
}

}  // namespace
