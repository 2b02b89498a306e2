/*
 * Drives the chase strip of the story through its stages: set-up, run-in, clearing steps, leaving
 * and capture. The fixture builds a small world with a board, a strip of anchors and five figures,
 * and gives the controller a recording Stage that notes background speeds and the page-turn call
 * with their frame numbers. Timed controller calls go through InFrame; a test then steps the world
 * in fixed frames and checks positions, animator speeds and recorded calls just before and at the
 * expected frame. Many chase tests begin with EnterAndArrive, since the later steps start from the
 * stage and places that Init and PlayEnter set up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/scene/World.h"
#include "game/common/TimerManager.h"
#include "game/story/FSMAIControl.h"
#include "game/story/FSMMachine.h"
#include "game/story/FSMStateIdle.h"
#include "game/story/FSMStateRun.h"
#include "game/story/IChaseStage.h"

namespace {

using PT = FSMAIControl::PerceptionType;
// Twenty frames make one second, so the hunter's 0.9 s wait and 1.0 s run at the entry end exactly
// on frame 38. Another step size would invalidate the frame counts written into the tests.
constexpr float kDt = 0.05f;  // tween times below are whole numbers of these frames

// Runs a call inside a frame's update pass, as the board's own calls are.
struct Caller : eng::Component {
    std::function<void()> f;
    void Update() override {
        // The call is moved out before it runs, and an empty function tests false, so a frame with
        // nothing queued does nothing. A moved-from std::function has an unspecified value, hence
        // the explicit reset below; without it the same call could run again next frame. The reset
        // also drops a call queued from inside g.
        if (auto g = std::move(f)) g();
        f = nullptr;
    }
};

// The strip as a board would carry it: anchors and figures side by side under one parent, which sits
// away from the origin so that world and local coordinates differ.
struct Stage : IChaseStage {
    // Plain pointers without ownership; they stay null until the fixture's SetUp fills them.
    eng::Node *hunterStart{}, *animalsStart{}, *animalsEnd{}, *animalsXOffset{};
    std::map<UnitType, eng::Node*> lanes;
    std::vector<std::pair<int64_t, float>> bgSpeeds;  // frame, speed
    std::vector<int64_t> leftAt;                      // frames of the page-turn call
    // Must be set before the controller uses the stage, because both recording methods read the
    // frame count through it.
    eng::World* world{};

    // Gives null for a kind without a lane, so a test takes an anchor away by erasing its entry
    // from lanes.
    eng::Node* Lane(UnitType t) const { auto it = lanes.find(t); return it == lanes.end() ? nullptr : it->second; }
    eng::Node* ChaseHunterStart() const override { return hunterStart; }
    eng::Node* ChaseAnimalsStart() const override { return animalsStart; }
    eng::Node* ChaseAnimalsEnd() const override { return animalsEnd; }
    eng::Node* ChaseAnimalsXOffset() const override { return animalsXOffset; }
    eng::Node* ChaseLane(UnitType t) const override { return Lane(t); }
    void SetBgSpeed(float f) override { bgSpeeds.push_back({world->GetTime().frameCount, f}); }
    void OnChaseCharactersLeft() override { leftAt.push_back(world->GetTime().frameCount); }
};

const UnitType kAnimals[] = {UnitType::Chick, UnitType::Frog, UnitType::Rabbit, UnitType::Bear};
// The lanes differ in both x and y, so a figure sent to the wrong one fails the position checks.
const std::map<UnitType, eng::Vec3> kLanePos = {
    {UnitType::Chick, {-60, 40, 0}}, {UnitType::Frog, {-20, 20, 0}},
    {UnitType::Rabbit, {20, 0, 0}},  {UnitType::Bear, {60, -20, 0}}};
// Local x values on the strip. The hunter starts 200 short of the start line, so a chance share of
// 0.25 is worth 50.
constexpr float kHunterStartX = -300, kStartLineX = -100, kEndLineX = 300, kXOffsetX = 360;
// 360 - 300 = 60, which the expected goals of a clearing step add beyond the share of the way to
// the end line.
constexpr float kOffsetMoveFast = kXOffsetX - kEndLineX;

struct StoryTest : ::testing::Test {
    eng::World world;
    Stage stage;
    Caller* caller{};
    eng::Node* board{};
    eng::Node* strip{};
    FSMAIControl* ai{};
    // Holds the latest figure added for a kind. A second figure of the same kind would replace the
    // entry here, while ai->m_machine would keep both.
    std::map<UnitType, FSMMachine*> figs;

    void SetUp() override {
        TimerManager::ResetForTests();
        world.CreateNode("Timers")->Add<TimerManager>();
        caller = &world.CreateNode("Caller")->Add<Caller>();
        stage.world = &world;
        board = world.CreateNode("Board");
        board->SetLocalPosition({15, 400, 0});
        ai = &board->Add<FSMAIControl>();
        strip = world.CreateNode("Strip", board);
        strip->SetLocalPosition({-40, 25, 0});
        auto anchor = [&](const char* name, eng::Vec3 p) {
            eng::Node* n = world.CreateNode(name, strip);
            n->SetLocalPosition(p);
            return n;
        };
        stage.hunterStart = anchor("TsHunterStart", {kHunterStartX, 30, 0});
        stage.animalsStart = anchor("TsAnimalsStart", {kStartLineX, 0, 0});
        stage.animalsEnd = anchor("TsAnimalsEnd", {kEndLineX, 0, 0});
        stage.animalsXOffset = anchor("TsAnimalsXOffset", {kXOffsetX, 0, 0});
        for (auto t : kAnimals) stage.lanes[t] = anchor("Lane", kLanePos.at(t));
        for (auto t : kAnimals) AddFigure(t);
        AddFigure(UnitType::Hunter);
        world.Frame(kDt);  // everything started
    }
    void TearDown() override { TimerManager::ResetForTests(); }

    // Figures join the controller's list in call order; SetUp gives Chick, Frog, Rabbit, Bear,
    // Hunter. Tests that put something between them rely on that order.
    FSMMachine* AddFigure(UnitType t, bool withAnimator = true) {
        eng::Node* n = world.CreateNode(std::string(UnitTypeName(t)), strip);
        n->SetLocalPosition({500, 500, 0});  // template position, away from every anchor
        auto& m = n->Add<FSMMachine>();
        m.Type = t;
        if (withAnimator) n->Add<eng::Animator>();
        ai->m_machine.emplace_back(&m);
        figs[t] = &m;
        return &m;
    }

    // The function runs before this returns, so tests may capture their locals by reference. The
    // call uses up one frame; FrameNow read straight afterwards equals the frame the Stage
    // recorded during the call, and later frame counts start from there.
    void InFrame(std::function<void()> f) {
        caller->f = std::move(f);
        world.Frame(kDt);
    }
    void Frames(int n) { world.RunFrames(n, kDt); }
    int64_t FrameNow() const { return world.GetTime().frameCount; }
    float X(UnitType t) const { return figs.at(t)->GetNode().LocalPosition().x; }
    // Reads through the Animator, so it is meant for figures added with one.
    float Speed(UnitType t) const { return figs.at(t)->GetNode().Get<eng::Animator>()->Speed; }
    // Both calls share one frame, and Init comes first because it hands the controller the stage
    // that PlayEnter then uses.
    void Enter() {
        InFrame([&] {
            ai->Init(stage);
            ai->PlayEnter();
        });
    }
    // 40 frames are 2.0 s, just past the hunter's arrival at 1.9 s. The speed record is then
    // emptied so that a test counts only what its own step causes; leftAt is not emptied.
    void EnterAndArrive() {
        Enter();
        Frames(40);
        stage.bgSpeeds.clear();
    }
};

// ---- The figure's state machine

TEST_F(StoryTest, InitMachineRemembersTheFirstPositionAndRestoresItLater) {
    FSMMachine& m = *figs[UnitType::Frog];
    eng::Node& n = m.GetNode();
    n.SetLocalPosition({5, 7, 1});
    // With nothing recorded yet, the first set-up stores the current place and leaves the figure
    // there. The second one finds a stored place and moves the figure back to it.
    m.InitMachine();
    EXPECT_EQ(m.initPos, (eng::Vec3{5, 7, 1}));
    ASSERT_NE(dynamic_cast<FSMStateIdle*>(m.m_currentState.get()), nullptr);
    // Compares the pointers, so the current state must be the default state object itself and not
    // merely another idle state.
    EXPECT_EQ(m.m_currentState, m.m_defaultState);

    n.SetLocalPosition({100, -3, 0});
    m.InitMachine();
    EXPECT_EQ(n.LocalPosition(), (eng::Vec3{5, 7, 1}));
}

// An initPos of about zero stands for nothing recorded. 0.000001 counts as zero, so the second
// set-up records (30, 4), and the third, now with a real value stored, brings the figure back from
// (-8, 0).
TEST_F(StoryTest, FigureAtTheOriginIsNotRememberedSoTheNextSetUpRecordsAgain) {
    FSMMachine& m = *figs[UnitType::Bear];
    eng::Node& n = m.GetNode();
    n.SetLocalPosition({0.000001f, 0, 0});
    m.InitMachine();
    n.SetLocalPosition({30, 4, 0});
    m.InitMachine();
    EXPECT_EQ(n.LocalPosition(), (eng::Vec3{30, 4, 0}));  // recorded, not restored
    EXPECT_EQ(m.initPos, (eng::Vec3{30, 4, 0}));
    n.SetLocalPosition({-8, 0, 0});
    m.InitMachine();
    EXPECT_EQ(n.LocalPosition(), (eng::Vec3{30, 4, 0}));
}

TEST_F(StoryTest, RunningTurnsUprightSetsIsRunAndStaysThroughIdleAndSetUp) {
    FSMMachine& m = *figs[UnitType::Chick];
    eng::Animator& ani = *m.GetNode().Get<eng::Animator>();
    m.InitMachine();
    m.GetNode().SetLocalRotation(35);
    EXPECT_FALSE(ani.GetBool("IsRun"));

    // Entering the run state is what straightens the figure and sets IsRun. None of the later
    // steps clears IsRun again, so the second set-up ends idle with the flag still true.
    m.SetState(PT::Run);
    EXPECT_EQ(m.GetNode().LocalRotation(), 0);
    EXPECT_TRUE(ani.GetBool("IsRun"));
    FSMState* first = m.m_currentState.get();
    ASSERT_NE(dynamic_cast<FSMStateRun*>(first), nullptr);

    m.SetState(PT::Idel);  // no way back to idle by perception
    EXPECT_EQ(m.m_currentState.get(), first);

    m.GetNode().SetLocalRotation(-20);
    m.SetState(PT::Run);  // a fresh run state, entered again
    EXPECT_NE(m.m_currentState.get(), first);
    EXPECT_EQ(m.GetNode().LocalRotation(), 0);

    m.InitMachine();  // set up again: idle, but the animation keeps running
    EXPECT_NE(dynamic_cast<FSMStateIdle*>(m.m_currentState.get()), nullptr);
    EXPECT_TRUE(ani.GetBool("IsRun"));

    m.SetSpeed(0.1f);
    EXPECT_FLOAT_EQ(ani.Speed, 0.1f);
}

// Running and setting the speed must both cope with a missing Animator: the rotation is still
// reset and the state still changes.
TEST_F(StoryTest, FigureWithoutAnimationPlayerStillRuns) {
    FSMMachine& m = *AddFigure(UnitType::Groundhog, false);
    m.GetNode().SetLocalRotation(90);
    m.InitMachine();
    m.SetState(PT::Run);
    m.SetSpeed(1.5f);
    EXPECT_EQ(m.GetNode().LocalRotation(), 0);
    EXPECT_NE(dynamic_cast<FSMStateRun*>(m.m_currentState.get()), nullptr);
}

// ---- The run-in

TEST_F(StoryTest, EnterRunsAnimalsInOverOneSecondAndTheHunterAfterItsDelay) {
    Enter();
    const int64_t f0 = FrameNow();
    EXPECT_FLOAT_EQ(ai->offsetMoveFast, kOffsetMoveFast);
    for (auto t : kAnimals) {
        SCOPED_TRACE(UnitTypeName(t));
        const eng::Vec3 lane = kLanePos.at(t);
        // The start lies 856 to the left of the lane, whatever the template position was: Chick
        // begins at -60 - 856 = -916.
        EXPECT_FLOAT_EQ(X(t), lane.x - 856);
        EXPECT_FLOAT_EQ(figs[t]->GetNode().LocalPosition().y, lane.y);  // on its lane
        EXPECT_FLOAT_EQ(Speed(t), 1.5f);
        EXPECT_TRUE(figs[t]->GetNode().Get<eng::Animator>()->GetBool("IsRun"));
    }
    EXPECT_FLOAT_EQ(X(UnitType::Hunter), kHunterStartX - 856);
    ASSERT_EQ(stage.bgSpeeds.size(), 1u);
    EXPECT_EQ(stage.bgSpeeds[0], (std::pair<int64_t, float>{f0, 0.6f}));

    Frames(10);  // 0.5 s: halfway, linearly
    // Half of the 856 is still to go, so Bear stands at 60 - 428 = -368. An eased run would also
    // pass at the ends but could miss this point.
    EXPECT_NEAR(X(UnitType::Bear), kLanePos.at(UnitType::Bear).x - 428, 0.01);
    Frames(8);   // 0.9 s: the hunter has only waited
    EXPECT_FLOAT_EQ(X(UnitType::Hunter), kHunterStartX - 856);
    Frames(1);   // 0.95 s
    // Checking the frame before arrival as well as the arrival itself pins the end of the run to
    // frame 20.
    EXPECT_FLOAT_EQ(Speed(UnitType::Chick), 1.5f);
    Frames(1);   // 1.0 s: arrived
    for (auto t : kAnimals) {
        SCOPED_TRACE(UnitTypeName(t));
        EXPECT_FLOAT_EQ(X(t), kLanePos.at(t).x);
        EXPECT_FLOAT_EQ(Speed(t), 0.1f);
    }

    Frames(8);   // 1.4 s: halfway through its run
    // 0.9 s of waiting and half of the 1.0 s run put the hunter at -300 - 428 = -728.
    EXPECT_NEAR(X(UnitType::Hunter), kHunterStartX - 428, 0.01);
    Frames(9);   // 1.85 s
    EXPECT_FLOAT_EQ(Speed(UnitType::Hunter), 1.5f);
    // The animals' arrival leaves the background fast; it slows on frame 38, together with the
    // hunter.
    EXPECT_EQ(stage.bgSpeeds.size(), 1u);
    Frames(1);   // 1.9 s
    EXPECT_FLOAT_EQ(X(UnitType::Hunter), kHunterStartX);
    EXPECT_FLOAT_EQ(figs[UnitType::Hunter]->GetNode().LocalPosition().y, 30);
    EXPECT_FLOAT_EQ(Speed(UnitType::Hunter), 0.1f);
    ASSERT_EQ(stage.bgSpeeds.size(), 2u);
    EXPECT_EQ(stage.bgSpeeds[1], (std::pair<int64_t, float>{f0 + 38, 0.15f}));
}

TEST_F(StoryTest, NextDaySetUpPutsFiguresBackBeforeTheyRunInAgain) {
    // Moved before the first Init, so (400, 10) is what gets recorded. The run-in then leaves the
    // figures elsewhere, which makes the restoring by the second Init visible.
    for (auto& [t, m] : figs) m->GetNode().SetLocalPosition({400, 10, 0});
    EnterAndArrive();
    EXPECT_EQ(figs[UnitType::Frog]->initPos, (eng::Vec3{400, 10, 0}));
    InFrame([&] { ai->Init(stage); });
    for (auto& [t, m] : figs) EXPECT_EQ(m->GetNode().LocalPosition(), (eng::Vec3{400, 10, 0}));
}

// ---- Clearing steps

TEST_F(StoryTest, MoveAdvancesAnimalsByTargetShareAndHunterByChanceShare) {
    // NaN compares false with everything, so a plain range check can let it through into a
    // position. The last case expects both shares to act as 0.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // targetUsed is the share after limiting: 1.7 counts as 1. The hunter covers chanceRate of the
    // gap between its present place and the start line, so 0.5 from -300 gives -200. Standing past
    // the line at -70, it stays put instead of running back.
    struct Case {
        const char* name;
        float chanceRate, targetRate;
        float hunterFrom;   // hunter's local x before the step
        float targetUsed;   // target share the animals' goal follows
        float hunterTo;
    } cases[] = {
        {"nothing yet", 0, 0, kHunterStartX, 0, kHunterStartX},
        {"halfway", 0.25f, 0.5f, kHunterStartX, 0.5f, kHunterStartX + 200 * 0.25f},
        {"all chances, target reached", 1, 1, kHunterStartX, 1, kStartLineX},
        {"target over-reached", 0.5f, 1.7f, kHunterStartX, 1, kHunterStartX + 100},
        {"hunter past the start line", 0.5f, 0.2f, kStartLineX + 30, 0.2f, kStartLineX + 30},
        {"rates the board could not compute", nan, nan, kHunterStartX, 0, kHunterStartX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Running the entry again for each case puts the animals back on their lanes and empties
        // the speed record, so cases do not build on one another.
        EnterAndArrive();
        eng::Node& hunter = figs[UnitType::Hunter]->GetNode();
        hunter.SetLocalPosition({c.hunterFrom, 30, 0});
        InFrame([&] { ai->PlayMove({UnitType::Frog}, c.chanceRate, c.targetRate); });
        const int64_t f0 = FrameNow();
        for (auto t : kAnimals) EXPECT_FLOAT_EQ(Speed(t), 1.5f);
        EXPECT_FLOAT_EQ(Speed(UnitType::Hunter), 1.5f);
        ASSERT_EQ(stage.bgSpeeds.size(), 1u);
        EXPECT_FLOAT_EQ(stage.bgSpeeds[0].second, 0.6f);

        Frames(2);  // 0.1 s: the hunter has waited out its delay only
        EXPECT_FLOAT_EQ(X(UnitType::Hunter), c.hunterFrom);
        Frames(6);  // 0.4 s
        EXPECT_FLOAT_EQ(Speed(UnitType::Bear), 1.5f);
        Frames(1);  // 0.45 s: the animals have arrived
        for (auto t : kAnimals) {
            SCOPED_TRACE(UnitTypeName(t));
            const float lane = kLanePos.at(t).x;
            // Frog at share 0.5 has 320 to go to the end line, giving -20 + 160 + 60 = 200. The
            // full 60 is expected for kinds that were not in the cleared list too.
            EXPECT_NEAR(X(t), lane + (kEndLineX - lane) * c.targetUsed + kOffsetMoveFast, 0.001);
            EXPECT_FLOAT_EQ(Speed(t), 0.1f);
        }
        if (c.targetUsed == 1) {
            // At full share the lane cancels out of the formula, so the animals all meet at 300 +
            // 60 = 360.
            for (auto t : kAnimals) EXPECT_NEAR(X(t), kXOffsetX, 0.001);
        }
        EXPECT_FLOAT_EQ(Speed(UnitType::Hunter), 1.5f);
        Frames(2);  // 0.55 s: the hunter has arrived, the background slows again
        EXPECT_NEAR(X(UnitType::Hunter), c.hunterTo, 0.001);
        EXPECT_FLOAT_EQ(Speed(UnitType::Hunter), 0.1f);
        ASSERT_EQ(stage.bgSpeeds.size(), 2u);
        EXPECT_EQ(stage.bgSpeeds[1], (std::pair<int64_t, float>{f0 + 11, 0.15f}));
    }
}

TEST_F(StoryTest, HunterClosesInOnTheStartLineAsChancesAreSpent) {
    EnterAndArrive();
    const float rates[] = {0.25f, 0.5f, 1.f};
    // The gap of 200 gives -300 + 50 = -250, the remaining 150 gives -250 + 75 = -175, and a share
    // of 1 closes the last 75.
    const float expected[] = {-250, -175, kStartLineX};  // a share of what is left of the gap each step
    for (int i = 0; i < 3; ++i) {
        InFrame([&] { ai->PlayMove({}, rates[i], 0.3f); });
        // 12 frames are 0.6 s and outlast the hunter's 0.55 s, so the next step measures its gap
        // from a settled place.
        Frames(12);
        EXPECT_NEAR(X(UnitType::Hunter), expected[i], 0.001);
    }
}

TEST_F(StoryTest, MoveKeepsTheClearedKindsOffset) {
    EnterAndArrive();
    InFrame([&] { ai->PlayMove({UnitType::Frog, UnitType::Bear}, 0, 0); });
    EXPECT_FLOAT_EQ(figs[UnitType::Frog]->CurXOffset, kOffsetMoveFast);
    EXPECT_FLOAT_EQ(figs[UnitType::Bear]->CurXOffset, kOffsetMoveFast);
    EXPECT_FLOAT_EQ(figs[UnitType::Chick]->CurXOffset, 0);
    // Comes one frame after the first step, while the figures are still running. Frog, left out
    // this time, drops from 60 to a third of it, 20; Bear, listed again, has the full 60.
    InFrame([&] { ai->PlayMove({UnitType::Bear}, 0, 0); });
    EXPECT_FLOAT_EQ(figs[UnitType::Frog]->CurXOffset, kOffsetMoveFast / 3);
    EXPECT_FLOAT_EQ(figs[UnitType::Bear]->CurXOffset, kOffsetMoveFast);
}

// ---- A won day

TEST_F(StoryTest, LeaveRunsEveryoneOutAndTurnsThePageWhenTheHunterIsGone) {
    EnterAndArrive();
    // The way out is measured from where a figure stands, 856 for animals and 1856 for the hunter,
    // so the starting places must be kept.
    std::map<UnitType, float> from;
    for (auto& [t, m] : figs) from[t] = X(t);
    InFrame([&] { ai->PlayLeave(); });
    const int64_t f0 = FrameNow();
    ASSERT_EQ(stage.bgSpeeds.size(), 1u);
    EXPECT_FLOAT_EQ(stage.bgSpeeds[0].second, 0.6f);

    Frames(13);  // 0.65 s
    EXPECT_FLOAT_EQ(Speed(UnitType::Rabbit), 1.5f);
    Frames(1);   // 0.7 s
    for (auto t : kAnimals) {
        EXPECT_FLOAT_EQ(X(t), from[t] + 856);
        EXPECT_FLOAT_EQ(Speed(t), 0.1f);
    }
    EXPECT_FLOAT_EQ(X(UnitType::Hunter), from[UnitType::Hunter]);  // waits 0.9 s
    // 14 frames have passed, so this stops at frame 45, one short of the end. The hunter's 0.9 s
    // wait and 1.4 s run make 2.3 s, or frame 46.
    Frames(31);  // 2.25 s
    EXPECT_TRUE(stage.leftAt.empty());
    EXPECT_FLOAT_EQ(Speed(UnitType::Hunter), 1.5f);
    Frames(1);   // 2.3 s
    EXPECT_FLOAT_EQ(X(UnitType::Hunter), from[UnitType::Hunter] + 1856);
    EXPECT_FLOAT_EQ(Speed(UnitType::Hunter), 0.1f);
    ASSERT_EQ(stage.leftAt.size(), 1u);
    EXPECT_EQ(stage.leftAt[0], f0 + 46);
    ASSERT_EQ(stage.bgSpeeds.size(), 2u);
    EXPECT_EQ(stage.bgSpeeds[1], (std::pair<int64_t, float>{f0 + 46, 0.15f}));
    // Running on for another second shows that the page-turn call is made once and not repeated.
    Frames(20);
    EXPECT_EQ(stage.leftAt.size(), 1u);
}

TEST_F(StoryTest, LeaveSurvivesTheBoardGoingAwayFirst) {
    // A stage that is itself a component, so that destroying its node also ends the stage.
    struct ComponentStage : eng::Component, Stage {};
    eng::Node* holder = world.CreateNode("Holder");
    auto& cs = holder->Add<ComponentStage>();
    // Assigns just the Stage part: the anchors, lanes and world pointer are copied while the
    // component part keeps its own identity.
    static_cast<Stage&>(cs) = stage;
    cs.bgSpeeds.clear();
    InFrame([&] {
        ai->Init(cs);
        ai->PlayEnter();
    });
    Frames(40);
    InFrame([&] { ai->PlayLeave(); });
    // The leave run has only begun, so the hunter arrives at 2.3 s with the stage gone, and its
    // ending must not depend on it. The 50 frames below are 2.5 s, enough to pass that moment. cs
    // must not be used from here on.
    holder->Destroy();
    Frames(50);
    EXPECT_FLOAT_EQ(Speed(UnitType::Hunter), 0.1f);  // the figures still finish
}

// ---- A lost run

TEST_F(StoryTest, CaptureSendsTheHunterToTheHindmostAnimalThenShowsTheCaughtScene) {
    EnterAndArrive();
    // Rabbit now has the smallest x and Bear the largest, with Chick at -60 and Frog at -20
    // between them, so the hindmost and front-most animals are known.
    figs[UnitType::Rabbit]->GetNode().SetLocalPosition({-250, 0, 0});  // fell behind
    figs[UnitType::Bear]->GetNode().SetLocalPosition({420, -20, 0});    // ran ahead

    // The caught scene lives in its own group with its own offset.
    eng::Node* caught = world.CreateNode("Captured", board);
    // The strip sits at (-40, 25) under the same board, so mixing up local and world coordinates
    // would shift x by 47.
    caught->SetLocalPosition({7, -11, 0});
    std::map<UnitType, eng::Node*> cap;
    for (auto t : {UnitType::Bear, UnitType::Hunter, UnitType::Chick, UnitType::Groundhog}) {
        eng::Node* n = world.CreateNode("Caught", caught);
        n->SetLocalPosition({1, 90, 0});
        n->Add<FSMMachine>().Type = t;
        n->SetActive(false);
        ai->m_machineCaptured.emplace_back(n->Get<FSMMachine>());
        cap[t] = n;
    }
    eng::Vec3 p;
    // The returned place is the hunter's goal in world coordinates: -250 - 40 + 15 = -275 in x.
    // The animals have settled by now, so reading the rabbit after the frame gives the same place.
    InFrame([&] { p = ai->PlayAniHunterCapturing(); });
    const eng::Vec3 rabbitWorld = figs[UnitType::Rabbit]->GetNode().WorldPosition();
    EXPECT_EQ(p, rabbitWorld);
    EXPECT_FLOAT_EQ(Speed(UnitType::Hunter), 1.5f);
    Frames(5);
    EXPECT_LT(figs[UnitType::Hunter]->GetNode().WorldPosition().x, rabbitWorld.x);
    Frames(1);  // 0.3 s
    EXPECT_FLOAT_EQ(figs[UnitType::Hunter]->GetNode().WorldPosition().x, rabbitWorld.x);
    EXPECT_FLOAT_EQ(Speed(UnitType::Hunter), 0.1f);
    ASSERT_EQ(stage.bgSpeeds.size(), 2u);
    EXPECT_FLOAT_EQ(stage.bgSpeeds[0].second, 0.6f);
    EXPECT_FLOAT_EQ(stage.bgSpeeds[1].second, 0.15f);

    const eng::Vec3 bearWorld = figs[UnitType::Bear]->GetNode().WorldPosition();
    ai->ShowCapturedUnits();
    for (auto& [t, m] : figs) EXPECT_FALSE(m->GetNode().ActiveSelf()) << UnitTypeName(t);
    EXPECT_TRUE(cap[UnitType::Bear]->ActiveSelf());
    EXPECT_EQ(cap[UnitType::Bear]->LocalPosition(), (eng::Vec3{420, -20, 0}));  // the running bear's local place
    EXPECT_EQ(cap[UnitType::Chick]->LocalPosition(), figs[UnitType::Chick]->GetNode().LocalPosition());
    EXPECT_TRUE(cap[UnitType::Hunter]->ActiveSelf());
    // Counted from the running Bear's world place: 420 - 40 + 15 + 175 = 570. The captured Bear,
    // given the same local place in another group, stands at 442 in the world.
    EXPECT_NEAR(cap[UnitType::Hunter]->WorldPosition().x, bearWorld.x + 175, 0.001);
    // The height comes from the captured hunter's own place, lowered by 55 to 35, and not from the
    // running hunter.
    EXPECT_NEAR(cap[UnitType::Hunter]->LocalPosition().y, 90 - 55, 0.001);
    EXPECT_FALSE(cap[UnitType::Groundhog]->ActiveSelf());  // no captured look for other kinds
}

TEST_F(StoryTest, HindmostAndFrontMostSearch) {
    struct Fig {
        UnitType t;
        float x, y;
    };
    // last is the animal with the smallest x and first the one with the largest; the y values tell
    // figures apart. Frog and Rabbit tie at -5, and y = 2 shows that Frog, the earlier, is kept.
    // The hunter at -500 is ignored, and without an animal both results are the zero vector.
    struct Case {
        const char* name;
        std::vector<Fig> figs;
        eng::Vec3 last, first;
    } cases[] = {
        {"plain order, ties keep the earlier",
         {{UnitType::Chick, 10, 1}, {UnitType::Frog, -5, 2}, {UnitType::Rabbit, -5, 3}, {UnitType::Bear, 30, 4},
          {UnitType::Hunter, -500, 5}},
         {-5, 2, 0}, {30, 4, 0}},
        {"a figure at the origin counts as no candidate",
         {{UnitType::Chick, 0, 0}, {UnitType::Frog, 50, 2}, {UnitType::Rabbit, 20, 3}},
         {20, 3, 0}, {50, 2, 0}},
        {"other kinds count", {{UnitType::Bear, 10, 1}, {UnitType::Groundhog, -100, 2}, {UnitType::Prop, 200, 3}},
         {-100, 2, 0}, {200, 3, 0}},
        {"no animal", {{UnitType::Hunter, 40, 1}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::Node* root = world.CreateNode("SearchRoot");  // at the world origin
        auto& ctl = root->Add<FSMAIControl>();
        for (const Fig& f : c.figs) {
            eng::Node* n = world.CreateNode("f", root);
            n->SetLocalPosition({f.x, f.y, 0});
            n->Add<FSMMachine>().Type = f.t;
            ctl.m_machine.emplace_back(n->Get<FSMMachine>());
        }
        EXPECT_EQ(ctl.GetLastAnimalPos(), c.last);
        EXPECT_EQ(ctl.GetFirstAnimalPos(), c.first);
        root->DestroyImmediate();
    }
}

// ---- Slots the template leaves empty, and figures that are not chased

TEST_F(StoryTest, EmptySlotsAreSkippedAndOtherKindsRunOnTheSpot) {
    FSMMachine* groundhog = AddFigure(UnitType::Groundhog);
    FSMMachine* prop = AddFigure(UnitType::Prop);
    // The empty slot lands between Frog and Rabbit, so the figures behind it must still be served.
    // figs points at the components themselves, so shifting the list leaves it valid.
    ai->m_machine.insert(ai->m_machine.begin() + 2, eng::Handle<FSMMachine>());
    eng::Node* gone = world.CreateNode("Gone", strip);
    // A different sort of empty slot: the handle was filled, but its figure is destroyed before
    // the controller is set up.
    ai->m_machine.emplace_back(&gone->Add<FSMMachine>());
    gone->DestroyImmediate();
    // Lets the figures added after SetUp start before the controller uses them.
    world.Frame(kDt);

    Enter();
    for (FSMMachine* m : {groundhog, prop}) {
        EXPECT_TRUE(m->GetNode().Get<eng::Animator>()->GetBool("IsRun"));
        EXPECT_EQ(m->GetNode().LocalPosition(), (eng::Vec3{500, 500, 0}));
    }
    Frames(40);
    InFrame([&] { ai->PlayMove({UnitType::Chick}, 0.5f, 0.5f); });
    Frames(12);
    InFrame([&] { ai->PlayLeave(); });
    Frames(50);
    // Sends the perception straight to the whole list, with both empty slots still in it.
    ai->UpdatePerceptions(PT::Run);
    for (FSMMachine* m : {groundhog, prop}) {
        EXPECT_EQ(m->GetNode().LocalPosition(), (eng::Vec3{500, 500, 0}));
        EXPECT_FLOAT_EQ(m->GetNode().Get<eng::Animator>()->Speed, 1);  // never sped up
    }
    // Lane, half of the 360 to the end line, the fixed offset and the way out add up to -60 + 180
    // + 60 + 856 = 1036.
    EXPECT_FLOAT_EQ(X(UnitType::Chick), kLanePos.at(UnitType::Chick).x + (kEndLineX - kLanePos.at(UnitType::Chick).x) * 0.5f + kOffsetMoveFast + 856);
    EXPECT_EQ(stage.leftAt.size(), 1u);
}

TEST_F(StoryTest, FigureWithoutItsAnchorIsReportedAndLeftWhereItStands) {
    stage.lanes.erase(UnitType::Rabbit);
    // Has to exist before Enter, because the message is logged while Init looks up the anchors.
    eng::LogCapture cap;
    Enter();
    EXPECT_TRUE(cap.Contains("FSMAIControl Init error: no anchor for Rabbit"));
    Frames(40);
    InFrame([&] { ai->PlayMove({}, 0.5f, 0.5f); });
    Frames(12);
    // A missing anchor costs the figure its movement in both the entry and the clearing step, yet
    // it still changes to the run state.
    EXPECT_EQ(figs[UnitType::Rabbit]->GetNode().LocalPosition(), (eng::Vec3{500, 500, 0}));
    EXPECT_TRUE(figs[UnitType::Rabbit]->GetNode().Get<eng::Animator>()->GetBool("IsRun"));
    EXPECT_FLOAT_EQ(X(UnitType::Frog), -20 + 160 + kOffsetMoveFast);  // the others go on
}

}  // namespace
