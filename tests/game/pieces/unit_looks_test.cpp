/*
 * Checks that what a piece shows follows its state: the number label follows the count, the
 * outline and animator follow selection and hints, the overlay follows icing. The tests take a
 * piece from the built pools, change it through Unit's own methods and read the scene nodes behind
 * it. The last one sends a changed piece back to its pool and out again, to see that nothing
 * carries over.
 */
#include "tests/game/pieces/PieceFixtures.h"

namespace piecetest {
namespace {

using UnitLooks = PieceWorld;

TEST_F(UnitLooks, TheNumberLabelShowsTheExtraCountOnlyAboveOne) {
    BuildPools();
    Unit* u = Take(UnitType::Frog);
    eng::Label* label = u->TextNum.Get();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(u->CurNum, 1);
    EXPECT_FALSE(label->GetNode().ActiveSelf());
    // The label leaves out the piece itself: a count of 1 + 2 = 3 reads "+2".
    u->AddNum(2);
    EXPECT_EQ(u->CurNum, 3);
    EXPECT_EQ(label->Text, "+2");
    EXPECT_TRUE(label->GetNode().ActiveSelf());
    u->AddNum(-2);
    EXPECT_FALSE(label->GetNode().ActiveSelf());
    // A piece without a label counts all the same.
    u->TextNum = {};
    u->AddNum(4);
    EXPECT_EQ(u->CurNum, 5);
}

TEST_F(UnitLooks, SelectionShowsTheOutlineAndDrivesTheAnimator) {
    BuildPools();
    Unit* u = Take(UnitType::Rabbit);
    eng::Node* outline = u->Outline.Get();
    eng::Animator* anim = u->animator.Get();
    ASSERT_NE(anim, nullptr);
    u->BeAnimated(true);
    EXPECT_TRUE(outline->ActiveSelf());
    EXPECT_TRUE(anim->GetBool("IsActived"));
    // BeAnimated sets the parameter at once, but the animator needs frames to change state, so the
    // state is read after 0.1 s.
    Run(0.1f);
    EXPECT_EQ(anim->CurrentState(), "Selected");
    u->BeAnimated(false);
    EXPECT_FALSE(outline->ActiveSelf());
    Run(0.1f);
    EXPECT_EQ(anim->CurrentState(), "Normal");
    u->BeHint(true);
    EXPECT_TRUE(anim->GetBool("IsHint"));
    Run(0.1f);
    EXPECT_EQ(anim->CurrentState(), "Hint");
    u->BeHint(false);
    EXPECT_FALSE(anim->GetBool("IsHint"));
}

TEST_F(UnitLooks, IcingShowsTheOverlayAndBeAniFrozenOnlySetsItsParameter) {
    BuildPools();
    Unit* u = Take(UnitType::Chick);
    eng::Node* ice = u->Frozen.Get();
    ASSERT_NE(u->aniFrozen.Get(), nullptr);  // found on the overlay
    EXPECT_FALSE(ice->ActiveSelf());
    u->BeFrozen();
    EXPECT_TRUE(u->IsFrozen());
    EXPECT_TRUE(ice->ActiveSelf());
    EXPECT_TRUE(u->aniFrozen.Get()->GetBool("IsActived"));
    u->BeAniFrozen(false);
    EXPECT_TRUE(u->IsFrozen());
    EXPECT_FALSE(u->aniFrozen.Get()->GetBool("IsActived"));
}

TEST_F(UnitLooks, HandingOutResetsEveryLook) {
    BuildPools();
    Unit* u = Take(UnitType::Bear);
    u->AddNum(3);
    u->BeAnimated(true);
    u->BeFrozen();
    // Set straight on the node, so handing out has to reset the node as well as Unit's own fields.
    u->GetNode().SetLocalRotation(30);
    u->GetNode().SetOpacity(0.4f);
    u->IsMoving = true;
    u->ReturnToPool();
    EXPECT_FALSE(u->GetNode().ActiveSelf());
    EXPECT_FALSE(u->IsUsingOutOfPool);

    // The same object must come back: a different, unused piece would pass the checks below
    // without any reset.
    ASSERT_EQ(HandOutAgain(u), u);
    EXPECT_TRUE(u->IsUsingOutOfPool);
    EXPECT_TRUE(u->GetNode().ActiveSelf());
    EXPECT_EQ(u->GetNode().Opacity(), 1.f);
    EXPECT_EQ(u->GetNode().LocalRotation(), 0.f);
    EXPECT_EQ(u->CurNum, 1);
    EXPECT_FALSE(u->TextNum.Get()->GetNode().ActiveSelf());
    EXPECT_FALSE(u->IsMoving);
    EXPECT_FALSE(u->Outline.Get()->ActiveSelf());
    EXPECT_FALSE(u->IsFrozen());
    EXPECT_FALSE(u->Frozen.Get()->ActiveSelf());
}

}  // namespace
}  // namespace piecetest
