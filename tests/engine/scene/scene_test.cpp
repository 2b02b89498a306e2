/*
 * Exercises the scene graph and its frame loop: component lifecycle hooks, deferred and immediate
 * destruction, lookup and transforms, scene loading, fixed steps, and which world counts as
 * current. Most tests share a fixture holding a World and a string log; probe components append
 * "tag:Hook" to that log through a global pointer, and the tests compare the log with the expected
 * sequence. Because the log only grows, a test clears it whenever it wants to look at a later
 * stage on its own. Time moves only through Frame(dt), so step counts follow from the numbers
 * passed in.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Node.h"
#include "engine/scene/World.h"

using namespace eng;

namespace {

// Set only while a SceneTest runs. Hooks check it for null, so a component that outlives the test
// body can still run its hooks without a log.
std::vector<std::string>* g_calls = nullptr;

// Logs each lifecycle hook it receives. The callbacks let a test change the scene from inside
// Start or Update, and they run after the hook is logged, so the hook's own entry precedes
// whatever the callback causes.
class Probe : public Component {
public:
    explicit Probe(std::string tag = "p") : m_tag(std::move(tag)) {}
    std::function<void(Probe&)> onStart, onUpdate;

protected:
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override {
        Note("Start");
        if (onStart) onStart(*this);
    }
    void FixedUpdate() override { Note("FixedUpdate"); }
    void Update() override {
        Note("Update");
        if (onUpdate) onUpdate(*this);
    }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }

private:
    void Note(const char* what) {
        if (g_calls) g_calls->push_back(m_tag + ":" + what);
    }
    std::string m_tag;
};

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls = &calls; }
    // The fixture's members die after TearDown, so hooks fired by the world's destructor find a
    // null pointer and are not logged.
    void TearDown() override { g_calls = nullptr; }
    // Declared before the world so that it is destroyed after it.
    std::vector<std::string> calls;
    World world;
};

TEST_F(SceneTest, LifecycleHooksRunInDocumentedOrder) {
    world.GetTime().fixedDeltaTime = 0.02f;
    Node* n = world.CreateNode("n");
    n->Add<Probe>("a");
    // Awake and OnEnable run inside Add itself; Start waits for the next frame.
    EXPECT_EQ(calls, (std::vector<std::string>{"a:Awake", "a:OnEnable"}));
    calls.clear();
    world.Frame(0.025f);  // one whole fixed step
    EXPECT_EQ(calls, (std::vector<std::string>{"a:Start", "a:FixedUpdate", "a:Update", "a:LateUpdate"}));
    calls.clear();
    n->SetActive(false);
    n->SetActive(true);
    n->Destroy();
    // SetActive calls its hooks at once, while Destroy has only marked the node: OnDisable and
    // OnDestroy for it appear after the next frame's LateUpdate.
    EXPECT_EQ(calls, (std::vector<std::string>{"a:OnDisable", "a:OnEnable"}));
    world.Frame(0.01f);
    // 0.005 carried + 0.01 is less than a fixed step.
    EXPECT_EQ(calls, (std::vector<std::string>{"a:OnDisable", "a:OnEnable", "a:Update", "a:LateUpdate", "a:OnDisable",
                                               "a:OnDestroy"}));
}

// A component added under an inactive parent gets no hooks at all, not even Awake, although its
// own node is still active by itself. Activating the parent releases the whole sequence.
TEST_F(SceneTest, ComponentOnInactiveObjectWaitsForActivation) {
    Node* parent = world.CreateNode("parent");
    parent->SetActive(false);
    Node* child = parent->AddChild("child");
    child->Add<Probe>("c");
    world.Frame(0.016f);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(child->ActiveInHierarchy());
    EXPECT_TRUE(child->ActiveSelf());
    parent->SetActive(true);
    world.Frame(0.016f);
    // The one FixedUpdate depends on the world's default fixed step, since this test sets none.
    EXPECT_EQ(calls, (std::vector<std::string>{"c:Awake", "c:OnEnable", "c:Start", "c:FixedUpdate", "c:Update",
                                               "c:LateUpdate"}));
}

TEST_F(SceneTest, ComponentAddedDuringStartStartsInSameFrame) {
    Node* n = world.CreateNode("n");
    auto& p = n->Add<Probe>("a");
    // Adds to the node while its Start is being handled; the new component must get both Start and
    // Update before the frame ends.
    p.onStart = [](Probe& self) { self.GetNode().Add<Probe>("b"); };
    world.Frame(0.016f);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "b:Start"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "b:Update"), calls.end());
}

TEST_F(SceneTest, ConstructionScopeDefersAwakeUntilFieldsAreSet) {
    Node* n = world.CreateNode("n");
    {
        World::ConstructionScope scope(world);
        n->Add<Probe>("a");
        n->AddChild("k")->Add<Probe>("b");
        EXPECT_TRUE(calls.empty());
    }
    // Closing the scope releases the held hooks component by component in creation order: a's
    // Awake and OnEnable both come before b's Awake.
    EXPECT_EQ(calls, (std::vector<std::string>{"a:Awake", "a:OnEnable", "b:Awake", "b:OnEnable"}));
}

TEST_F(SceneTest, DeferredDestroyKeepsObjectUntilFrameEndThenHandlesReadEmpty) {
    Node* n = world.CreateNode("n");
    Node* child = n->AddChild("child");
    auto& probe = child->Add<Probe>("c");
    Handle<Node> hn = n->Self(), hc = child->Self();
    Handle<Component> hp(&probe);
    world.Frame(0.016f);
    n->Destroy();
    // Destroy leaves the node and its child reachable until the end of the next frame, when
    // handles to the node, the child and the child's component all turn empty.
    EXPECT_TRUE(hn.Get());
    EXPECT_TRUE(hc.Get());
    world.Frame(0.016f);  // still updated in the frame it was destroyed in
    EXPECT_FALSE(hn.Get());
    EXPECT_FALSE(hc.Get());
    EXPECT_FALSE(hp.Get());
    EXPECT_EQ(world.SceneRoot().ChildCount(), 0u);
    // A new object in the recycled slot is not reachable through the old handle.
    Node* again = world.CreateNode("again");
    EXPECT_FALSE(hn.Get());
    EXPECT_TRUE(again->Self().Get());
}

TEST_F(SceneTest, DestroyDuringUpdatePassIsSafe) {
    Node* a = world.CreateNode("a");
    Node* b = world.CreateNode("b");
    auto& pa = a->Add<Probe>("a");
    b->Add<Probe>("b");
    Handle<Node> hb = b->Self();
    // Node a was created first, so its Update runs before b's and removes b from the pass under
    // way. The callback goes through a handle because it runs again in the second frame, when b no
    // longer exists.
    pa.onUpdate = [hb](Probe&) {
        if (Node* n = hb.Get()) n->DestroyImmediate();
    };
    world.Frame(0.016f);
    EXPECT_FALSE(hb.Get());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "b:Update"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "b:OnDestroy"), 1);
    world.Frame(0.016f);
}

TEST_F(SceneTest, FindByNameAndPathAndSiblingOrder) {
    Node* a = world.CreateNode("A");
    Node* b = a->AddChild("B");
    Node* c = b->AddChild("C");
    a->AddChild("B2");
    EXPECT_EQ(world.Find("A/B/C"), c);
    EXPECT_EQ(a->Find("B/C"), c);
    EXPECT_EQ(a->FindChild("B"), b);
    EXPECT_EQ(a->Find("B/missing"), nullptr);
    EXPECT_EQ(c->Path(), "A/B/C");
    Node* b3 = a->AddChild("B3");
    // The children were B, B2, B3; moving B3 to index 0 gives B3, B, B2, so B is now at 1. Moving
    // it last restores the first order, with B3 at 2.
    b3->SetSiblingIndex(0);
    EXPECT_EQ(a->Child(0), b3);
    EXPECT_EQ(b->SiblingIndex(), 1);
    b3->SetAsLastSibling();
    EXPECT_EQ(a->Child(2), b3);
}

TEST_F(SceneTest, WorldTransformFollowsParents) {
    Node* p = world.CreateNode("p");
    p->SetLocalPosition({100, 50, 0});
    p->SetLocalRotation(90);
    p->SetLocalScale({2, 2, 1});
    Node* c = p->AddChild("c");
    c->SetLocalPosition({10, 0, 0});
    // The local offset (10, 0) is scaled by 2 to (20, 0), turned 90 degrees to (0, 20), then
    // shifted by (100, 50) to give (100, 70).
    const Vec3 w = c->WorldPosition();
    EXPECT_NEAR(w.x, 100, 1e-3);
    EXPECT_NEAR(w.y, 70, 1e-3);
    c->SetWorldPosition({0, 0, 0});
    EXPECT_NEAR(c->WorldPosition().x, 0, 1e-3);
    EXPECT_NEAR(c->WorldPosition().y, 0, 1e-3);
    EXPECT_FLOAT_EQ(c->WorldRotation(), 90);
    // Re-parenting with keepWorld leaves the object where it was.
    Node* q = world.CreateNode("q");
    q->SetLocalPosition({-30, 7, 0});
    c->SetParent(q, true);
    EXPECT_NEAR(c->WorldPosition().x, 0, 1e-3);
    EXPECT_NEAR(c->WorldPosition().y, 0, 1e-3);
    // The new parent is unscaled, so keeping the world transform means the child takes over the
    // factor 2 it used to inherit.
    EXPECT_FLOAT_EQ(c->LossyScale().x, 2);
}

TEST_F(SceneTest, PersistentObjectsSurviveSceneLoads) {
    int built = 0;
    world.RegisterScene("One", [&](World& w, Node& root) {
        ++built;
        w.CreateNode("InOne", &root)->Add<Probe>("one");
    });
    world.LoadSceneNow("One");
    Node* keep = world.CreateNode("Keep");
    keep->Add<Probe>("keep");
    // Without this the node would belong to the loaded scene and go away with it on the next load.
    keep->DontDestroyOnLoad();
    world.Frame(0.016f);
    calls.clear();
    world.LoadScene("One");
    EXPECT_NE(world.Find("InOne"), nullptr);  // loads at the end of the frame
    world.Frame(0.016f);
    // One build from LoadSceneNow and one from the queued LoadScene. Reloading the scene of the
    // same name still destroys the old instance and builds a new one.
    EXPECT_EQ(built, 2);
    EXPECT_NE(world.Find("Keep"), nullptr);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "one:OnDestroy"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "keep:OnDestroy"), 0);
    EXPECT_EQ(world.CurrentSceneName(), "One");
}

TEST_F(SceneTest, FixedStepsFollowTheAccumulator) {
    world.GetTime().fixedDeltaTime = 0.02f;
    Node* n = world.CreateNode("n");
    n->Add<Probe>("a");
    world.Frame(0.05f);  // 2 steps, 0.01 left
    world.Frame(0.01f);  // 1 step
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "a:FixedUpdate"), 3);
    // A zero time scale stops fixed steps and zeroes deltaTime, but the frame is still counted and
    // unscaledDeltaTime keeps the real 0.5.
    world.GetTime().timeScale = 0;
    world.Frame(0.5f);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "a:FixedUpdate"), 3);
    EXPECT_EQ(world.GetTime().frameCount, 3);
    EXPECT_FLOAT_EQ(world.GetTime().deltaTime, 0);
    EXPECT_FLOAT_EQ(world.GetTime().unscaledDeltaTime, 0.5f);
}

TEST_F(SceneTest, AFrameRunsAtMostEightFixedStepsAndDropsTheBacklog) {
    world.GetTime().fixedDeltaTime = 0.02f;
    Node* n = world.CreateNode("n");
    n->Add<Probe>("a");
    // Clears the log after counting, so each case sees only its own frame's steps.
    auto steps = [&] {
        const auto k = std::count(calls.begin(), calls.end(), "a:FixedUpdate");
        calls.clear();
        return k;
    };
    struct Case {
        float dt;
        long expected;
    } cases[] = {{0.165f, 8}, {0.01f, 0}, {1.f, 8}, {0.01f, 0}, {0.015f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        world.Frame(c.dt);
        EXPECT_EQ(steps(), c.expected);
    }
}

// Uses no fixture, because the fixture's own world would still be alive at the end and Current()
// would not be null.
TEST(WorldCurrent, IsTheLatestWorldStillAliveWhateverOrderWorldsEndIn) {
    auto a = std::make_unique<World>();
    auto b = std::make_unique<World>();
    auto c = std::make_unique<World>();
    EXPECT_EQ(World::Current(), c.get());
    b.reset();
    EXPECT_EQ(World::Current(), c.get());
    c.reset();
    // World b has already gone, so the fallback must skip it and reach a.
    EXPECT_EQ(World::Current(), a.get());
    b = std::make_unique<World>();
    a->Frame(0.01f);  // a frame makes its world current while it runs, not after
    EXPECT_EQ(World::Current(), b.get());
    a.reset();
    EXPECT_EQ(World::Current(), b.get());
    b.reset();
    EXPECT_EQ(World::Current(), nullptr);
}

}  // namespace

namespace {

// Changes the tree from inside its own OnDestroy, both by destroying a child of the dying node and
// by adding a component to it.
class DestroysChildWhenDestroyed : public eng::Component {
public:
    eng::Handle<eng::Node> child;
    int destroyed = 0;

protected:
    void OnDestroy() override {
        ++destroyed;
        if (eng::Node* c = child.Get()) c->DestroyImmediate();
        GetNode().Add<Probe>("late");  // adding during the hook must not break the walk
    }
};

TEST_F(SceneTest, DestroyHooksMayDestroyPartOfTheDyingTree) {
    eng::Node* parent = world.CreateNode("parent");
    eng::Node* child = parent->AddChild("child");
    child->Add<Probe>("c");
    auto& d = parent->Add<DestroysChildWhenDestroyed>();
    d.child = child->Self();
    eng::Handle<eng::Node> hc = child->Self();
    parent->DestroyImmediate();
    EXPECT_FALSE(hc.Get());
    // The child is reachable both through the hook and through the parent's own teardown, yet its
    // OnDestroy must run exactly once.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "c:OnDestroy"), 1);
    EXPECT_EQ(world.SceneRoot().ChildCount(), 0u);
    world.Frame(0.016f);
}

}  // namespace

namespace {
// Per-frame hooks reach exactly the classes that have them, in creation order, whichever other
// components sit between them or come and go.
class Updates : public Component {
public:
    explicit Updates(std::string tag) : m_tag(std::move(tag)) {}
    std::function<void()> onUpdate;

protected:
    void Update() override {
        if (g_calls) g_calls->push_back(m_tag + ":Update");
        if (onUpdate) onUpdate();
    }
    // Protected so that the derived class can log under the same tag.
    std::string m_tag;
};
class InheritsUpdate : public Updates {  // its hook is its base's
public:
    using Updates::Updates;
protected:
    void LateUpdate() override {
        if (g_calls) g_calls->push_back(m_tag + ":LateUpdate");
    }
};
// Overrides no hooks; it sits between the others to show that it neither receives calls nor
// disturbs their order.
class Silent : public Component {};

TEST_F(SceneTest, PerFrameHooksReachOnlyTheClassesThatHaveThemInCreationOrder) {
    Node* n = world.CreateNode("n");
    auto& a = n->Add<Updates>("a");
    auto& quiet = n->Add<Silent>();
    n->Add<InheritsUpdate>("b");
    n->Add<Silent>();
    auto& c = n->Add<Updates>("c");
    world.Frame(0.016f);
    // Each pass finishes before the next begins: Update for a, b and c, then LateUpdate for b
    // alone, the one class that overrides it.
    const std::vector<std::string> steady{"a:Update", "b:Update", "c:Update", "b:LateUpdate"};
    EXPECT_EQ(calls, steady);
    // Shown again during a pass (by a's Update), a component keeps its place in every pass.
    a.onUpdate = [&] {
        quiet.SetEnabled(false);
        quiet.SetEnabled(true);
        c.SetEnabled(false);
        c.SetEnabled(true);
    };
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        calls.clear();
        world.Frame(0.016f);
        EXPECT_EQ(calls, steady);
    }
    a.onUpdate = nullptr;
    calls.clear();
    // While c is disabled, d is created and runs after b. Once enabled again, c returns ahead of
    // d, because order follows creation and not the time of enabling.
    c.SetEnabled(false);
    auto& d = n->Add<Updates>("d");
    world.Frame(0.016f);
    c.SetEnabled(true);
    world.Frame(0.016f);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:Update", "b:Update", "d:Update", "b:LateUpdate", "a:Update",
                                               "b:Update", "c:Update", "d:Update", "b:LateUpdate"}));
    (void)d;
}
}  // namespace
