/*
 * Follows a piece from a hit to its return to the pool. BeClear returns the seconds its fade will
 * take, 0.2, or 0 when the hit starts no fade: ice, remaining blocks or a fade already running
 * absorb it. When the fade ends, the OnClear hook reports the piece, which the fixture records in
 * cleared, and the piece goes back to its pool. Time moves only through Run, TimeUntil or
 * world.Frame, so what is checked right after a call is its immediate effect.
 */
#include "tests/game/pieces/PieceFixtures.h"

namespace piecetest {
namespace {

using UnitClear = PieceWorld;

TEST_F(UnitClear, AClearedAnimalFadesOutReportsItselfAndGoesBackToItsPool) {
    BuildPools();
    Unit* u = Take(UnitType::Chick, {2, 4});
    EXPECT_NEAR(u->BeClear(), 0.2f, 1e-6f);
    EXPECT_TRUE(u->IsMoving);
    EXPECT_TRUE(u->GetNode().Find("Outline")->ActiveSelf());  // cleared pieces show their outline
    EXPECT_TRUE(cleared.empty());
    const float t = TimeUntil([&] { return !cleared.empty(); });
    EXPECT_GE(t, 0.2f - 1e-4f);
    // The end of the fade can be seen only on a frame boundary, so it may show up to one frame
    // late: 0.2 + 0.005 s, plus rounding slack.
    EXPECT_LT(t, 0.2f + kDt + 1e-4f);
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ(cleared[0].Get(), u);
    EXPECT_EQ(u->GetNode().Opacity(), 0.f);
    EXPECT_FALSE(u->IsUsingOutOfPool);
    EXPECT_FALSE(u->GetNode().ActiveSelf());
    EXPECT_EQ(u->GetNode().Parent(), &pool->GetNode());

    // Used again, it no longer wears the selected (or hint) look the clear left on its animator.
    u->BeHint(true);
    ASSERT_EQ(HandOutAgain(u), u);
    // The animator gets one frame to act on its parameters before its state is read.
    world.Frame(kDt);
    eng::Animator* a = u->animator.Get();
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->GetBool("IsActived"));
    EXPECT_FALSE(a->GetBool("IsHint"));
    EXPECT_EQ(a->CurrentState(), "Normal");
}

TEST_F(UnitClear, AnIcedAnimalOnlyLosesItsIceAndASecondClearFadesIt) {
    BuildPools();
    Unit* u = Take(UnitType::Frog);
    eng::Node* ice = u->GetNode().Find("Frozen");
    u->BeFrozen();
    EXPECT_TRUE(u->IsFrozen());
    EXPECT_TRUE(ice->ActiveSelf());
    Run(0.1f);
    EXPECT_EQ(u->aniFrozen.Get()->CurrentState(), "Idle");

    EXPECT_EQ(u->BeClear(), 0.f);
    EXPECT_FALSE(u->IsFrozen());
    EXPECT_FALSE(u->IsMoving);
    EXPECT_TRUE(ice->ActiveSelf());  // still shown: its animation breaks the ice
    EXPECT_FALSE(u->aniFrozen.Get()->GetBool("IsActived"));
    Run(0.05f);
    EXPECT_EQ(u->aniFrozen.Get()->CurrentState(), "Break");
    // 0.35 s after the hit in total, past the 0.3 s break clip, whose last key switches the
    // overlay off.
    Run(kBreakTime);
    EXPECT_FALSE(ice->ActiveSelf());  // broken and gone
    // Longer than a 0.2 s fade, so one wrongly started by the first hit would have reported by
    // now.
    Run(0.3f);
    EXPECT_TRUE(cleared.empty());
    EXPECT_TRUE(u->IsUsingOutOfPool);
    EXPECT_EQ(u->GetNode().Opacity(), 1.f);

    EXPECT_NEAR(u->BeClear(), 0.2f, 1e-6f);
    Run(0.25f);
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ(cleared[0].Get(), u);
}

TEST_F(UnitClear, IcingAgainAfterABreakShowsTheIceAgain) {
    BuildPools();
    Unit* u = Take(UnitType::Bear);
    eng::Node* ice = u->GetNode().Find("Frozen");
    u->BeFrozen();
    Run(0.1f);
    u->SetIsFrozen(false);
    Run(kBreakTime + 0.1f);
    ASSERT_FALSE(ice->ActiveSelf());
    // The break clip ended with the overlay inactive, at opacity 0 and scale 1.3. Icing must
    // reactivate it, and the Idle clip then brings its opacity back to 1.
    u->BeFrozen();  // an ice prop placed next to it again
    Run(0.1f);
    EXPECT_TRUE(ice->ActiveSelf());
    EXPECT_EQ(u->aniFrozen.Get()->CurrentState(), "Idle");
    EXPECT_EQ(ice->Opacity(), 1.f);
    // Thawing a piece whose overlay is hidden changes nothing.
    Unit* plain = Take(UnitType::Bear, {0, 0});
    // This piece was never iced, so turning the flag off must not bring up the overlay just to
    // play the break.
    plain->SetIsFrozen(false);
    EXPECT_FALSE(plain->GetNode().Find("Frozen")->ActiveSelf());
}

TEST_F(UnitClear, PropsCountTheirBlocksDown) {
    BuildPools();
    // Block times of the fixture tables: rice 1, snail 2, branch -1, tombstone 2, ice 0, meteorolite 3.
    struct Case {
        UnitPropType type;
        std::vector<float> hits;  // what each BeClear returns
        bool clears;
    } cases[] = {
        {UnitPropType::PropRice, {0.2f}, true},
        {UnitPropType::PropSnail, {0, 0.2f}, true},
        {UnitPropType::PropMeteorolite, {0, 0, 0.2f}, true},
        {UnitPropType::PropIce, {0.2f}, true},
        {UnitPropType::PropBranch, {0, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(UnitPropTypeName(c.type)));
        cleared.clear();
        UnitProp* p = TakeProp(c.type);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Type, UnitType::Prop);
        // A meteorolite starts with 3 blocks: hits one and two return 0, the third returns 0.2.
        // Ice starts at 0 and still goes on its first hit, while the branch's -1 is never counted
        // down.
        for (size_t i = 0; i < c.hits.size(); ++i) {
            EXPECT_NEAR(p->BeClear(), c.hits[i], 1e-6f) << "hit " << i;
            Run(0.1f);
        }
        // With the 0.1 s after the last hit this makes 0.3 s, enough for a 0.2 s fade to finish.
        Run(0.2f);
        EXPECT_EQ(WasCleared(p), c.clears);
        EXPECT_EQ(p->IsUsingOutOfPool, !c.clears);
        if (!c.clears) {
            EXPECT_EQ(p->CurBlockTimes, -1);
        }
        // The branch never clears, so it has to be handed back here.
        if (p->IsUsingOutOfPool) p->ReturnToPool();
    }
}

TEST_F(UnitClear, ATombstoneCracksOnTheFirstHitAndBreaksOnTheSecond) {
    BuildPools();
    UnitProp* t = TakeProp(UnitPropType::PropTombstone);
    ASSERT_EQ(t->ObjStatus.size(), 2u);
    eng::Node* intact = t->ObjStatus[0].Get();
    eng::Node* cracked = t->ObjStatus[1].Get();
    EXPECT_EQ(t->CurBlockTimes, 2);
    EXPECT_TRUE(intact->ActiveSelf());
    EXPECT_FALSE(cracked->ActiveSelf());
    EXPECT_EQ(t->BeClear(), 0.f);
    EXPECT_FALSE(intact->ActiveSelf());
    EXPECT_TRUE(cracked->ActiveSelf());
    EXPECT_EQ(t->CurBlockTimes, 1);
    EXPECT_NEAR(t->BeClear(), 0.2f, 1e-6f);
    Run(0.25f);
    EXPECT_TRUE(WasCleared(t));
    // Handed out again it stands whole, with its blocks back.
    UnitProp* again = nullptr;
    // The tombstone waits behind the nine others of its ten, so about ten requests bring it round.
    // Each other piece is returned at once and queues up behind it.
    for (int i = 0; i < UnitsPropPool::PoolPropLength && again != t; ++i) {
        again = propPool->GetObj(UnitPropType::PropTombstone);
        if (again != t) again->ReturnToPool();
    }
    ASSERT_EQ(again, t);
    EXPECT_EQ(t->CurBlockTimes, 2);
    EXPECT_TRUE(intact->ActiveSelf());
    EXPECT_FALSE(cracked->ActiveSelf());
    // The fade ended at opacity 0; reuse has to undo that as well as the cracked look.
    EXPECT_EQ(t->GetNode().Opacity(), 1.f);
}

TEST_F(UnitClear, HittingAFadingPieceAgainChangesNothing) {
    BuildPools();
    Unit* u = Take(UnitType::Rabbit);
    UnitProp* p = TakeProp(UnitPropType::PropRice, {0, 0});
    EXPECT_NEAR(u->BeClear(), 0.2f, 1e-6f);
    EXPECT_NEAR(p->BeClear(), 0.2f, 1e-6f);
    Run(0.1f);
    // Halfway through the fade. The 0 tells the caller that this hit adds no time to wait for.
    EXPECT_EQ(u->BeClear(), 0.f);
    EXPECT_EQ(p->BeClear(), 0.f);
    // Reaches 0.5 s after the first hit. A second fade begun at 0.1 s would have ended by 0.3 s
    // and made the count below exceed two.
    Run(0.4f);
    EXPECT_EQ(cleared.size(), 2u);  // each reported once
    EXPECT_TRUE(WasCleared(u));
    EXPECT_TRUE(WasCleared(p));
}

TEST_F(UnitClear, AFadeLeftRunningCannotClearThePieceInItsNextUse) {
    BuildPools();
    Unit* u = Take(UnitType::Chick);
    u->BeClear();
    Run(0.05f);
    u->ReturnToPool();  // the day ends while it fades
    Unit* again = HandOutAgain(u);
    ASSERT_EQ(again, u);
    again->GetNode().SetParent(board);
    again->SetPos(4, 4, CellPos({4, 4}), false);
    // The interrupted fade had 0.15 s left, so if it still ran it would report and return the
    // piece within this time.
    Run(0.5f);
    EXPECT_TRUE(cleared.empty());
    EXPECT_TRUE(u->IsUsingOutOfPool);
    EXPECT_TRUE(u->GetNode().ActiveSelf());
    EXPECT_EQ(u->GetNode().Opacity(), 1.f);
}

TEST_F(UnitClear, BeDestroyReportsAndReturnsAtOnce) {
    BuildPools();
    Unit* u = Take(UnitType::Frog, {6, 6});
    u->BeDestroy();
    // No frame has run since the call, so the report and the return both happen inside BeDestroy.
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ(cleared[0].Get(), u);
    EXPECT_FALSE(u->IsUsingOutOfPool);
    EXPECT_FALSE(u->GetNode().ActiveSelf());
}

TEST_F(UnitClear, WithoutABoardTheHooksDoNothing) {
    BuildPools();
    // Removes the recorders that SetUp installed. The piece must still finish its fade, return to
    // the pool and reset IsMoving with no hook to call.
    UnitHooks::ResetForTests();
    Unit* u = Take(UnitType::Frog);
    u->SetPos(4, 3, CellPos({4, 3}), true);
    u->BeClear();
    Run(0.5f);
    EXPECT_FALSE(u->IsUsingOutOfPool);
    EXPECT_FALSE(u->IsMoving);
}

}  // namespace
}  // namespace piecetest
