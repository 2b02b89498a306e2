#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/render/Camera2D.h"
#include "engine/render/Canvas.h"
#include "engine/render/SceneDrawer.h"
#include "engine/scene/World.h"
#include "engine/ui/Picture.h"
#include "engine/ui/RectAnchor.h"

using namespace eng;

namespace {

// Screens of nested anchors under canvases (one inside another, one inactive, one turned off
// and on again), over a camera that moves and a screen that changes size.
struct LayoutScene {
    HeadlessPlatform platform{{1080, 2340}};
    World world;
    explicit LayoutScene(bool draw) {
        platform.drawEnabled = draw;
        world.SetPlatform(&platform);
        world.CreateNode("Camera")->Add<Camera2D>().HalfExtent = 1000;
        Node* ui = world.CreateNode("Ui");
        ui->SetLocalScale({2, 2, 1});
        Node* screen = world.CreateNode("Screen", ui);
        screen->Add<Canvas>();
        screen->Add<CanvasScaler>().MatchWidthOrHeight = 0.5f;
        Node* bar = Anchored("Bar", screen, {0, 1}, {1, 1}, {0, -20}, {0, 200});
        Anchored("Button", bar, {1, 0.5f}, {1, 0.5f}, {-80, 0}, {120, 120})->Add<Picture>();
        Node* inner = Anchored("Inner", screen, {0.1f, 0.1f}, {0.9f, 0.5f}, {0, 0}, {0, 0});
        inner->Add<Canvas>().SortingOrder = 3;  // nested: sorts, is not placed on the screen
        Anchored("Corner", inner, {0, 0}, {0, 0}, {10, 10}, {40, 40});
        Node* off = Anchored("Off", screen, {0.5f, 0}, {0.5f, 0}, {0, 50}, {300, 100});
        off->SetActive(false);
        Anchored("OffChild", off, {0, 0}, {1, 1}, {0, 0}, {-10, -10});
        Node* world2 = world.CreateNode("WorldCanvas");
        world2->Add<Canvas>().RenderMode = Canvas::Mode::World;
        world2->SetLocalPosition({300, -200, 0});
        Anchored("Sign", world2, {0, 0}, {1, 0}, {0, 30}, {0, 60});
    }
    static Node* Anchored(const char* name, Node* parent, Vec2 lo, Vec2 hi, Vec2 pos, Vec2 delta) {
        Node* n = parent->AddChild(name);
        auto& a = n->Add<RectAnchor>();
        a.AnchorMin = lo;
        a.AnchorMax = hi;
        a.Position = pos;
        a.SizeDelta = delta;
        return n;
    }
    // What the game can read of every object: its world place and its rectangle.
    std::vector<std::string> Shape() {
        std::vector<std::string> out;
        auto visit = [&](auto& self, Node& n) -> void {
            const Vec3 p = n.WorldPosition();
            const Vec3 s = n.LossyScale();
            char line[256];
            std::snprintf(line, sizeof line, "%s %.3f %.3f %.4f %.3f %.3f", n.Name().c_str(), p.x, p.y, s.x, n.Size().x,
                          n.Size().y);
            out.push_back(line);
            for (size_t i = 0; i < n.ChildCount(); ++i) self(self, *n.Child(i));
        };
        visit(visit, world.SceneRoot());
        return out;
    }
    void Step(int frame) {
        // Things a game does between frames: the camera moves, the screen turns, a branch is
        // shown, an anchor is turned off and on.
        if (frame == 2) world.Find("Camera")->SetLocalPosition({40, -70, 0});
        if (frame == 3) platform.Null().SetScreenSize({1440, 1080});
        if (frame == 4) world.Find("Ui/Screen/Off")->SetActive(true);
        if (frame == 5) world.Find("Ui/Screen/Bar")->Get<RectAnchor>()->SetEnabled(false);
        if (frame == 6) world.Find("Ui/Screen/Bar")->Get<RectAnchor>()->SetEnabled(true);
        world.Frame(1.f / 60);
    }
};

TEST(FrameWalk, FramesThatDrawNothingLayTheScreenOutAsDrawnFramesDo) {
    LayoutScene drawn(true), blank(false);
    for (int frame = 0; frame < 8; ++frame) {
        SCOPED_TRACE(frame);
        drawn.Step(frame);
        blank.Step(frame);
        EXPECT_EQ(blank.Shape(), drawn.Shape());
    }
    EXPECT_GT(drawn.platform.Null().LastFrameDrawCalls(), 0);
    EXPECT_EQ(blank.platform.Null().LastFrameDrawCalls(), 0);
    // Laid out for real: the bar spans the top of the screen.
    const Node* bar = blank.world.Find("Ui/Screen/Bar");
    EXPECT_GT(bar->Size().x, 100);
    EXPECT_GT(bar->WorldPosition().y, 0);
}

TEST(FrameWalk, TheFirstShownCameraInTreeOrderDraws) {
    HeadlessPlatform platform;
    World world;
    world.SetPlatform(&platform);
    EXPECT_EQ(SceneDrawer::FindCamera(world), nullptr);
    Node* keep = world.PersistentRoot().AddChild("KeptCamera");
    auto& kept = keep->Add<Camera2D>();
    Node* holder = world.CreateNode("Holder");
    Node* late = world.CreateNode("Late");
    auto& lateCam = late->Add<Camera2D>();
    auto& nested = holder->AddChild("Inner")->Add<Camera2D>();  // shown last, first in the tree
    struct Case {
        const char* what;
        std::function<void()> change;
        Camera2D* expected;
    } cases[] = {
        {"the scene's first in the tree", [] {}, &nested},
        {"its branch hidden", [&] { holder->SetActive(false); }, &lateCam},
        {"turned off", [&] { lateCam.SetEnabled(false); }, &kept},
        {"shown again", [&] { holder->SetActive(true); }, &nested},
        {"moved behind", [&] { holder->SetAsLastSibling(); }, &nested},
        {"the other back on, now first", [&] { lateCam.SetEnabled(true); holder->SetSiblingIndex(1); late->SetSiblingIndex(0); }, &lateCam},
        {"destroyed", [&] { late->DestroyImmediate(); }, &nested},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_EQ(SceneDrawer::FindCamera(world), c.expected);
    }
}

// A component that changes others' state from its own update: the pass sees what the frame
// would have seen walking every component in order.
class Toggler : public Component {
public:
    std::vector<std::string>* log = nullptr;
    std::string name;
    std::function<void()> onUpdate;

protected:
    void Update() override {
        log->push_back(name);
        if (onUpdate) onUpdate();
    }
};

TEST(FrameWalk, ChangesDuringAnUpdatePassReachOnlyComponentsStillAhead) {
    World world;
    std::vector<std::string> log;
    std::vector<Toggler*> t;
    for (const char* n : {"a", "b", "c", "d", "e"}) {
        auto& c = world.CreateNode(n)->Add<Toggler>();
        c.log = &log;
        c.name = n;
        t.push_back(&c);
    }
    world.Frame(0.01f);  // all started
    t[1]->SetEnabled(false);
    t[3]->SetEnabled(false);
    log.clear();
    // c turns b (behind it) and d (ahead) back on and turns e off.
    t[2]->onUpdate = [&] {
        t[1]->SetEnabled(true);
        t[3]->SetEnabled(true);
        t[4]->SetEnabled(false);
    };
    world.Frame(0.01f);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c", "d"}));
    t[2]->onUpdate = nullptr;
    log.clear();
    world.Frame(0.01f);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "d"}));
    // Destroyed in a pass: gone from the pass at once, the rest keep their order.
    t[0]->onUpdate = [&] {
        if (Node* c = world.Find("c")) c->DestroyImmediate();
    };
    log.clear();
    world.Frame(0.01f);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "d"}));
    t[4]->SetEnabled(true);
    log.clear();
    world.Frame(0.01f);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "d", "e"}));
}

}  // namespace

namespace {
// An object's world matrix made afresh from the positions, rotations and scales up its chain.
Affine Afresh(const Node& n) {
    const float r = n.LocalRotation() * kPi / 180.f;
    Affine m;
    m.a = std::cos(r) * n.LocalScale().x;
    m.b = std::sin(r) * n.LocalScale().x;
    m.c = -std::sin(r) * n.LocalScale().y;
    m.d = std::cos(r) * n.LocalScale().y;
    m.tx = n.LocalPosition().x;
    m.ty = n.LocalPosition().y;
    return n.Parent() ? Afresh(*n.Parent()) * m : m;
}

// The walk keeps each object's world matrix until it or one above it moves: what it hands the
// drawables is always the matrix made afresh, through every kind of change.
TEST(FrameWalk, DrawnMatricesFollowEveryChangeAboveAndBelow) {
    HeadlessPlatform platform{{1080, 2340}};
    World world;
    world.SetPlatform(&platform);
    world.CreateNode("Camera")->Add<Camera2D>().HalfExtent = 1000;
    Node* a = world.CreateNode("A");
    Node* b = world.CreateNode("B");
    Node* mid = a->AddChild("Mid");
    Node* leaf = mid->AddChild("Leaf");
    for (Node* n : {a, b, mid, leaf}) n->Add<Picture>();
    mid->SetLocalPosition({10, 20, 0});
    leaf->SetLocalRotation(30);
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"nothing", [] {}},
        {"a parent moved", [&] { a->SetLocalPosition({-50, 5, 0}); }},
        {"a parent turned", [&] { a->SetLocalRotation(45); }},
        {"the object scaled", [&] { leaf->SetLocalScale({2, 0.5f, 1}); }},
        {"moved under another parent", [&] { mid->SetParent(b); }},
        {"moved back keeping its world place", [&] { mid->SetParent(a, true); }},
        {"placed in the world", [&] { leaf->SetWorldPosition({300, 400, 0}); }},
        {"turned in the world", [&] { leaf->SetWorldRotation(-10); }},
        {"a parent moved while hidden",
         [&] {
             mid->SetActive(false);
             world.Frame(0.016f);
             a->SetLocalScale({3, 3, 1});
             world.Frame(0.016f);
             mid->SetActive(true);
         }},
    };
    std::vector<SceneDrawer::Item> items;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        world.Frame(0.016f);
        Camera2D& cam = SceneDrawer::PrepareCamera(world, platform.Null());
        SceneDrawer::Collect(world, platform.Null(), cam, items);
        ASSERT_EQ(items.size(), 4u);
        for (const SceneDrawer::Item& it : items) {
            const Node& n = it.drawable->GetNode();
            SCOPED_TRACE(n.Name());
            const Affine want = Afresh(n);
            EXPECT_NEAR(it.world.a, want.a, 1e-4f);
            EXPECT_NEAR(it.world.b, want.b, 1e-4f);
            EXPECT_NEAR(it.world.c, want.c, 1e-4f);
            EXPECT_NEAR(it.world.d, want.d, 1e-4f);
            EXPECT_NEAR(it.world.tx, want.tx, 1e-3f);
            EXPECT_NEAR(it.world.ty, want.ty, 1e-3f);
        }
    }
}
}  // namespace
