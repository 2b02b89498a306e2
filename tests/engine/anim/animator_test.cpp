/*
 * Drives an Animator through a World with chosen frame times and checks the pose, the current
 * state and the handlers its clip events call. Two fixtures build a fresh World for each test: one
 * has a triggered clip with events, the other a one-shot clip and a constant loop for the sleep
 * tests. A test sets a parameter, speed or state, runs a frame and only then reads the result,
 * because state changes and poses are worked out inside World::Frame. Expected values are
 * proportions of the keyed range at the summed frame time.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/anim/Animator.h"
#include "engine/scene/EngineComponents.h"
#include "engine/scene/World.h"

using namespace eng;

namespace {

// Clip events find these handlers by the names given in Fields, such as "GameStart", and not by
// the C++ method names.
class Listener : public Component {
public:
    int started = 0;
    std::string lastArg;
    void OnStarted() { ++started; }
    void OnMark(std::string_view a) { lastArg = std::string(a); }
    // Takes away the node that holds both this component and the Animator now calling it, so
    // nothing may touch either after this returns.
    void Vanish() { GetNode().DestroyImmediate(); }
    static void Fields(FieldTable<Listener>& f) {
        f.Op("GameStart", &Listener::OnStarted).Op("Mark", &Listener::OnMark).Op("Vanish", &Listener::Vanish);
    }
};

struct AnimatorTest : ::testing::Test {
    World world;
    Node* n = world.CreateNode("n");
    Animator* anim = nullptr;
    Listener* listener = nullptr;
    void SetUp() override {
        RegisterEngineComponents();
        Registry::Register<Listener>("Listener");
        listener = &n->Add<Listener>();
        anim = &n->Add<Animator>();
        AnimClip idle{"Idle", 1, true, {}, {}};
        // GameStart at 0.4 is listed before Mark at 0.2, so playback has to go by the times and
        // not by the order of the list.
        AnimClip title{"Title", 0.5f, false, {}, {{0.4f, "GameStart", ""}, {0.2f, "Mark", "half"}}};
        AnimTrack fade;
        fade.prop = AnimProp::Opacity;
        fade.keys = {{0, 0}, {0.5f, 1}};
        title.tracks.push_back(fade);
        anim->AddClip(idle);
        anim->AddClip(title);
        anim->AddState({"Idle", "Idle", 1});
        anim->AddState({"Title", "Title", 1});
        // The source state is left empty, and the transition is taken while Idle plays: an empty
        // name does not tie it to one state.
        anim->AddTransition({"", "Title", {{"Play", AnimCondition::Op::If, 0}}, false});
        // No condition, only the exit-time flag: Title goes back to Idle once its clip has ended.
        anim->AddTransition({"Title", "Idle", {}, true});
        anim->DefaultState = "Idle";
    }
};

TEST_F(AnimatorTest, TriggerSwitchesStateAndIsConsumed) {
    world.Frame(0.1f);
    EXPECT_EQ(anim->CurrentState(), "Idle");
    anim->SetTrigger("Play");
    world.Frame(0.1f);
    EXPECT_EQ(anim->CurrentState(), "Title");
    // Taking the transition clears the trigger. Left set, it would ask for Title again on later
    // frames.
    EXPECT_FALSE(anim->GetBool("Play"));
    world.Frame(0.1f);
    EXPECT_EQ(anim->CurrentState(), "Title");
}

TEST_F(AnimatorTest, EventsCallNamedHandlersOnceAndTracksAnimate) {
    world.Frame(0.1f);
    anim->SetTrigger("Play");
    world.Frame(0.1f);  // entered, 0.1 in
    // 0.1 s of a 0.5 s fade gives 0.2, so the frame that takes the transition also plays its full
    // time into the new clip.
    EXPECT_NEAR(n->Opacity(), 0.2f, 1e-4);
    EXPECT_EQ(listener->started, 0);
    world.Frame(0.15f);  // 0.25: passes the mark at 0.2
    EXPECT_EQ(listener->lastArg, "half");
    world.Frame(0.2f);  // 0.45: passes 0.4
    EXPECT_EQ(listener->started, 1);
    world.Frame(0.2f);  // clip ended (0.5), exit-time transition back to Idle next frame
    world.Frame(0.1f);
    // Running past the clip's end and leaving the state must not fire GameStart a second time.
    EXPECT_EQ(listener->started, 1);
    EXPECT_EQ(anim->CurrentState(), "Idle");
}

TEST_F(AnimatorTest, SpeedScalesPlayback) {
    world.Frame(0.1f);
    anim->SetSpeed(0.5f);
    anim->SetTrigger("Play");
    world.Frame(0.2f);
    // 0.2 s at half speed is 0.1 s of clip time, and 0.1 / 0.5 = 0.2.
    EXPECT_NEAR(n->Opacity(), 0.2f, 1e-4);
    anim->SetSpeed(0);
    // At speed 0 even a full second adds no clip time, so the pose holds.
    world.Frame(1.f);
    EXPECT_NEAR(n->Opacity(), 0.2f, 1e-4);
}

TEST_F(AnimatorTest, ParametersDriveConditions) {
    anim->AddState({"Over", "Idle", 1});
    // Both conditions must hold, and Greater is strict: with IsOver set, a Count of 2 stays in
    // Idle and 3 moves on.
    anim->AddTransition({"Idle", "Over", {{"IsOver", AnimCondition::Op::If, 0}, {"Count", AnimCondition::Op::Greater, 2}}, false});
    world.Frame(0.1f);
    anim->SetBool("IsOver", true);
    anim->SetInteger("Count", 2);
    world.Frame(0.1f);
    EXPECT_EQ(anim->CurrentState(), "Idle");
    anim->SetInteger("Count", 3);
    world.Frame(0.1f);
    EXPECT_EQ(anim->CurrentState(), "Over");
}

TEST_F(AnimatorTest, TracksFollowTheObjectNowAtTheirPath) {
    Node* v = world.CreateNode("owner");
    Node* first = v->AddChild("Banner");
    auto& a = v->Add<Animator>();
    AnimTrack up;
    up.path = "Banner";
    up.prop = AnimProp::PosY;
    up.keys = {{0, 0}, {10, 1000}};
    a.AddClip({"Rise", 10, false, {up}, {}});
    a.AddState({"Rise", "Rise", 1});
    a.DefaultState = "Rise";
    world.Frame(0.25f);
    world.Frame(0.25f);
    // 0.5 s into a 10 s rise to 1000 gives 50.
    EXPECT_NEAR(first->LocalPosition().y, 50, 1e-3);
    // The cases run in this order on one owner, each starting from the children the one before it
    // left. From the first case on, the original child is named "Old" and must stay where it is.
    struct Case {
        const char* what;
        std::function<Node*()> change;  // returns the object that should move now
    } cases[] = {
        {"renamed away", [&] { first->SetName("Old"); return v->AddChild("Banner"); }},
        {"destroyed and made again", [&] { v->FindChild("Banner")->DestroyImmediate(); return v->AddChild("Banner"); }},
        {"an earlier sibling of that name", [&] { Node* n = v->AddChild("Banner"); n->SetSiblingIndex(0); return n; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node* now = c.change();
        const float before = first->LocalPosition().y;
        world.Frame(0.25f);
        EXPECT_GT(now->LocalPosition().y, 0);
        // With two children of one name, the Animator must drive the same one that FindChild
        // returns, which is the earlier sibling.
        EXPECT_EQ(v->FindChild("Banner"), now);
        if (now != first) {
            EXPECT_EQ(first->LocalPosition().y, before);
        }
    }
}

TEST_F(AnimatorTest, AnEventThatDestroysItsObjectEndsPlaybackCleanly) {
    for (bool loop : {true, false}) {
        SCOPED_TRACE(loop ? "looping clip" : "clip played once");
        Node* v = world.CreateNode("vanishing");
        v->Add<Listener>();
        auto& a = v->Add<Animator>();
        a.AddClip({"Out", 0.3f, loop, {}, {{0.1f, "Vanish", ""}, {0.2f, "Mark", "after"}}});
        a.AddState({"Out", "Out", 1});
        a.DefaultState = "Out";
        // The raw pointer dangles once the event has run. The handle turns false instead, so it
        // can be tested afterwards.
        Handle<Node> h = v->Self();
        // Stops short of the event at 0.1, to show that the object is still there before the long
        // frame.
        world.Frame(0.05f);
        ASSERT_TRUE(h);
        world.Frame(0.25f);  // passes both events: the first takes the object away
        EXPECT_FALSE(h);
        // One more frame checks that the World no longer ticks the destroyed player.
        world.Frame(0.05f);
    }
}

}  // namespace

namespace {
// A looping clip whose length is not exact in binary (0.6 s) reaches times that sit on a loop's
// end after rounding; playback goes on and each loop's event fires once.
TEST_F(AnimatorTest, LoopingClipWithAnInexactLengthKeepsPlaying) {
    AnimClip caught{"Caught", 0.6f, true, {}, {{0.3f, "Mark", "loop"}}};
    anim->AddClip(caught);
    anim->AddState({"Caught", "Caught", 1});
    anim->Play("Caught");
    int loops = 0;
    for (int frame = 0; frame < 60 * 30; ++frame) {
        // Cleared before each frame, so that a mark left from an earlier frame is not counted
        // again.
        listener->lastArg.clear();
        world.Frame(1.f / 60);
        if (listener->lastArg == "loop") ++loops;
    }
    // 1800 frames of 1/60 s are 30 s, and 30 / 0.6 = 50 loops. Rounding may move one event over
    // the edge, hence the margin of 1.
    EXPECT_NEAR(loops, 50, 1);
}
}  // namespace

namespace {
// A player whose pose can no longer change sleeps; what it does stays what a full tick does.
struct SleepingAnimator : ::testing::Test {
    // The members below are initialised in this order, and each one needs the one before it.
    World world;
    Node* owner = world.CreateNode("owner");
    Node* mark = owner->AddChild("Mark");
    Animator* anim = &owner->Add<Animator>();
    void SetUp() override {
        RegisterEngineComponents();
        AnimTrack fade;  // one-shot: opacity 0 -> 1 over 0.5 s
        fade.prop = AnimProp::Opacity;
        fade.keys = {{0, 0}, {0.5f, 1}};
        AnimTrack hidden;  // looping and constant: the mark stays hidden
        hidden.path = "Mark";
        hidden.prop = AnimProp::Active;
        hidden.keys = {{0, 0}};
        anim->AddClip({"Show", 0.5f, false, {fade}, {}});
        anim->AddClip({"Rest", 1, true, {hidden}, {}});
        anim->AddState({"Show", "Show", 1});
        anim->AddState({"Rest", "Rest", 1});
        anim->AddTransition({"", "Rest", {{"Rest", AnimCondition::Op::If, 0}}, false});
        anim->DefaultState = "Show";
    }
};

TEST_F(SleepingAnimator, AFinishedClipSleepsAndStillPutsItsPoseBack) {
    // 40 frames are about 0.67 s, past the 0.5 s clip, so the pose has reached its last key.
    world.RunFrames(40, 1.f / 60);
    EXPECT_TRUE(anim->Asleep());
    EXPECT_EQ(owner->Opacity(), 1.f);
    owner->SetOpacity(0.3f);  // written by someone else, as a tween would
    world.Frame(1.f / 60);
    // Sleep does not give up the pose: a value written from outside is overwritten in the next
    // frame.
    EXPECT_EQ(owner->Opacity(), 1.f);
    world.Frame(1.f / 60);
    EXPECT_TRUE(anim->Asleep());
}

TEST_F(SleepingAnimator, AParameterPlayCallOrNewClipWakesIt) {
    struct Case {
        const char* what;
        std::function<void()> wake;
        const char* state;
    } cases[] = {
        {"trigger", [&] { anim->SetTrigger("Rest"); }, "Rest"},
        {"play", [&] { anim->Play("Rest"); }, "Rest"},
        {"new transition", [&] { anim->AddTransition({"Show", "Rest", {}, true}); }, "Rest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        anim->Play("Show");
        world.RunFrames(40, 1.f / 60);
        ASSERT_TRUE(anim->Asleep());
        ASSERT_EQ(anim->CurrentState(), "Show");
        c.wake();
        // Checked before a frame runs: the call itself wakes the player.
        EXPECT_FALSE(anim->Asleep());
        world.Frame(1.f / 60);
        EXPECT_EQ(anim->CurrentState(), c.state);
        mark->SetActive(true);
        world.Frame(1.f / 60);
        EXPECT_FALSE(mark->ActiveSelf());
        anim->ResetTrigger("Rest");
    }
}

TEST_F(SleepingAnimator, ALoopingConstantClipSleepsWhileItsTimeGoesOn) {
    anim->Play("Rest");
    world.RunFrames(3, 0.25f);
    EXPECT_TRUE(anim->Asleep());
    // Three frames of 0.25 s count in full although the player sleeps.
    EXPECT_FLOAT_EQ(anim->StateTime(), 0.75f);
    world.RunFrames(3, 0.25f);
    // The time runs on past the clip's length of 1 s and is not wrapped to 0.5.
    EXPECT_FLOAT_EQ(anim->StateTime(), 1.5f);
    mark->SetActive(true);
    world.Frame(0.25f);
    EXPECT_FALSE(mark->ActiveSelf());
}

TEST_F(SleepingAnimator, ANegativeSpeedPlaysAFinishedClipBack) {
    world.RunFrames(40, 1.f / 60);
    ASSERT_TRUE(anim->Asleep());
    anim->SetSpeed(-1);
    world.Frame(0.25f);
    // Playback turns round at the clip's end and not at the 0.67 s that has passed: 0.5 - 0.25 =
    // 0.25 s, which is half opacity.
    EXPECT_NEAR(owner->Opacity(), 0.5f, 1e-5);
}

TEST_F(SleepingAnimator, ATrackTargetMadeAgainTakesThePose) {
    anim->Play("Rest");
    world.RunFrames(3, 0.25f);
    ASSERT_TRUE(anim->Asleep());
    mark->DestroyImmediate();
    Node* again = owner->AddChild("Mark");
    // The sleeping player must notice that its target was replaced, and hide the new node as it
    // did the old one.
    world.Frame(0.25f);
    EXPECT_FALSE(again->ActiveSelf());
}

// Clips that play on, or write component fields, keep ticking in full.
TEST_F(SleepingAnimator, ClipsThatCanStillChangeDoNotSleep) {
    AnimTrack pulse;
    pulse.prop = AnimProp::Scale;
    pulse.keys = {{0, 1}, {0.5f, 2}, {1, 1}};
    AnimClip beat{"Beat", 1, true, {pulse}, {}};
    // No track at all, yet the event keeps the clip awake, even though no handler has its name.
    AnimClip marked{"Marked", 1, true, {}, {{0.5f, "NoSuchHandler", ""}}};
    AnimTrack exit;
    exit.prop = AnimProp::PosX;
    exit.keys = {{0, 3}};
    AnimClip waits{"Waits", 1, true, {exit}, {}};
    anim->AddClip(beat);
    anim->AddClip(marked);
    anim->AddClip(waits);
    anim->AddState({"Beat", "Beat", 1});
    anim->AddState({"Marked", "Marked", 1});
    anim->AddState({"Waits", "Waits", 1});
    // Waits holds a constant pose, but this exit-time transition depends on its clock, so the
    // player may not sleep.
    anim->AddTransition({"Waits", "Show", {}, true});
    for (const char* state : {"Beat", "Marked"}) {
        SCOPED_TRACE(state);
        anim->Play(state);
        world.RunFrames(5, 0.1f);
        EXPECT_FALSE(anim->Asleep());
    }
    anim->Play("Waits");  // its exit time comes with the time that goes on
    world.RunFrames(5, 0.1f);
    EXPECT_FALSE(anim->Asleep());
    // 0.5 + 0.6 = 1.1 s, past the clip's 1 s, so the exit transition has been taken.
    world.RunFrames(6, 0.1f);
    EXPECT_EQ(anim->CurrentState(), "Show");
}
}  // namespace
