/*
 * Checks which nodes SceneDrawer::HitTest returns for a screen point, and in what order, topmost
 * first. The fixture builds a world with one camera on a headless platform; its helpers make
 * pictures and canvases, and Hits turns a world point into a pixel and the found nodes into names.
 * The first two tests cover drawing order and clipping through Hits. The last two change the
 * screen size, so they call HitTest with pixels of their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/render/Camera2D.h"
#include "engine/render/Canvas.h"
#include "engine/render/SceneDrawer.h"
#include "engine/scene/World.h"
#include "engine/ui/Picture.h"
#include "engine/ui/RectAnchor.h"
#include "engine/ui/ScrollView.h"

using namespace eng;

namespace {
// The null renderer's screen is 1080 x 2340 and the camera's half-extent 1170: one pixel per
// world unit, world origin at pixel (540, 1170).
struct HitScene : ::testing::Test {
    // Must stay above the world: members are destroyed in reverse order, so the world goes first
    // while its platform still exists.
    HeadlessPlatform platform;
    World world;
    void SetUp() override {
        world.SetPlatform(&platform);
        world.CreateNode("Camera")->Add<Camera2D>();
    }
    // The position is the picture's centre, so the default size reaches 50 units to each side.
    Node* Pic(const char* name, Node* parent, Vec3 pos = {}, Vec2 size = {100, 100}) {
        Node* n = world.CreateNode(name, parent);
        n->SetLocalPosition(pos);
        n->SetSize(size);
        n->Add<Picture>();
        return n;
    }
    Node* CanvasNode(const char* name, int order) {
        Node* n = world.CreateNode(name);
        n->Add<Canvas>().SortingOrder = order;
        n->Add<CanvasScaler>();
        return n;
    }
    // The added offsets hold only for the 1080 x 2340 screen with the camera at the origin. After
    // SetScreenSize the pixel must be worked out anew.
    std::vector<std::string> Hits(Vec2 worldPoint) {
        std::vector<Node*> hits;
        SceneDrawer::HitTest(world, *platform.GetRenderer(), {worldPoint.x + 540, worldPoint.y + 1170}, hits);
        std::vector<std::string> names;
        for (Node* n : hits) names.push_back(n->Name());
        return names;
    }
};
}  // namespace

// All the pictures overlap at the origin, so one point shows the whole order. Pictures without a
// canvas rank between the orders 5 and -1. The inactive one and the one that is no raycast target
// are left out rather than listed lower.
TEST_F(HitScene, TopmostFirstByCanvasOrderThenTreeOrder) {
    Pic("A", nullptr);
    Pic("B", nullptr);  // later sibling: above A
    Pic("Hidden", nullptr)->SetActive(false);
    Pic("Glass", nullptr)->Get<Picture>()->RaycastTarget = false;
    Pic("TopPic", CanvasNode("Top", 5));
    Pic("BgPic", CanvasNode("Bg", -1));
    Pic("MidPic", CanvasNode("Mid", 5));  // same order as Top, later in the tree
    // Its parent canvas has the lowest order, yet it comes first: a nested canvas is sorted by its
    // own order, not within its parent's.
    Node* nested = Pic("Nested", world.Find("Bg"));
    nested->Add<Canvas>().SortingOrder = 10;  // its own layer, above everything
    EXPECT_EQ(Hits({0, 0}), (std::vector<std::string>{"Nested", "MidPic", "TopPic", "B", "A", "BgPic"}));
    EXPECT_EQ(Hits({300, 0}), std::vector<std::string>{});
}

TEST_F(HitScene, MasksAndScrollViewsClipHits) {
    Node* mask = world.CreateNode("Mask");
    mask->SetLocalPosition({300, 0});
    mask->SetSize({100, 100});
    mask->Add<RectMask>();
    // Spans x 100 to 500, while the mask lets through only 250 to 350. The mask node has no
    // picture and so never appears in the hits itself.
    Pic("Wide", mask, {}, {400, 50});
    EXPECT_EQ(Hits({320, 0}), std::vector<std::string>{"Wide"});
    EXPECT_TRUE(Hits({450, 0}).empty());  // on the picture, outside the mask

    Node* view = world.CreateNode("View");
    view->SetLocalPosition({-300, 0});
    view->SetSize({200, 200});
    view->Add<ScrollView>();
    Node* content = world.CreateNode("Content", view);
    content->SetSize({200, 1000});
    Pic("Row", content, {0, -300}, {200, 100});
    world.Frame(1.f / 60);  // the view places its content: top edge at the view's top
    // Row's centre: content top at 100, content centre at -400, row at -700 in the view.
    EXPECT_TRUE(Hits({-300, -700}).empty());
    // Scrolling by 700 lifts the row's centre from -700 to 0, the middle of the view. No frame
    // runs before the next check, so the new offset must already count.
    view->Get<ScrollView>()->SetOffset(700);
    EXPECT_EQ(Hits({-300, 0}), std::vector<std::string>{"Row"});

    // A picture shown only inside (or outside) the nearest sprite mask is hit only there.
    Node* group = world.CreateNode("Group");
    // The mask covers x -50 to 50 around the group, and both pictures below reach from -150 to
    // 150. At x = 0 only "In" may answer and at x = 120 only "Out", although both lie under both
    // points.
    Node* sm = world.CreateNode("SpriteMask", group);
    sm->SetSize({100, 100});
    sm->Add<SpriteMask>();
    group->SetLocalPosition({0, 600});
    Pic("In", group, {}, {300, 100})->Get<Picture>()->Mask = MaskInteraction::VisibleInsideMask;
    Pic("Out", group, {}, {300, 100})->Get<Picture>()->Mask = MaskInteraction::VisibleOutsideMask;
    EXPECT_EQ(Hits({0, 600}), std::vector<std::string>{"In"});
    EXPECT_EQ(Hits({120, 600}), std::vector<std::string>{"Out"});
}

// The reference is 1080 x 2340. Match 0 scales by width, so 540 / 1080 = 0.5; match 1 scales by
// height, so 1080 / 2340, about 0.46.
TEST_F(HitScene, ScreenSpaceCanvasScalesFromTheReferenceResolution) {
    struct Case {
        Vec2 screen;
        float match;
        float pixelsPerCanvasUnit;
    } cases[] = {
        {{540, 1170}, 0, 0.5f},
        {{1080, 1080}, 0, 1},
        {{1080, 1080}, 1, 1080.f / 2340},
    };
    Node* c = CanvasNode("UI", 0);
    Node* p = Pic("Dot", c, {200, 0}, {20, 20});
    for (const Case& k : cases) {
        SCOPED_TRACE(k.screen.x);
        platform.Null().SetScreenSize(k.screen);
        c->Get<CanvasScaler>()->MatchWidthOrHeight = k.match;
        std::vector<Node*> hits;
        // For the half-size screen this is 270 + 200 * 0.5 = 370. The dot is only 20 units wide,
        // so a wrong scale would miss it.
        const Vec2 centre{k.screen.x / 2 + 200 * k.pixelsPerCanvasUnit, k.screen.y / 2};
        // No frame runs after the screen changes, so the hit test must work with the new layout by
        // itself.
        SceneDrawer::HitTest(world, *platform.GetRenderer(), centre, hits);
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0], p);
        EXPECT_FLOAT_EQ(c->Size().x, k.screen.x / k.pixelsPerCanvasUnit);
    }
}

TEST_F(HitScene, AnchoredBarFollowsTheScreenEdge) {
    Node* c = CanvasNode("UI", 0);
    Node* bar = Pic("TopBar", c);
    // With the pivot on the top edge and both anchors at the top, the bar hangs down from the
    // screen's edge.
    bar->SetPivot({0.5f, 1});
    RectAnchor& a = bar->Add<RectAnchor>();
    a.AnchorMin = {0, 1};
    a.AnchorMax = {1, 1};
    // Added to the anchored span: 1080 - 40 = 1040 wide, a margin of 20 on each side, and 0 + 200
    // high. This replaces the size that Pic gave.
    a.SizeDelta = {-40, 200};
    for (float h : {2340.f, 1800.f}) {
        SCOPED_TRACE(h);
        platform.Null().SetScreenSize({1080, h});
        std::vector<Node*> hits;
        SceneDrawer::HitTest(world, *platform.GetRenderer(), {540, h - 100}, hits);
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0], bar);
        // Ten pixels below the bar. The vector still holds the bar from the call before, so an
        // empty result also shows that HitTest clears it first.
        SceneDrawer::HitTest(world, *platform.GetRenderer(), {540, h - 210}, hits);
        EXPECT_TRUE(hits.empty());
        SceneDrawer::HitTest(world, *platform.GetRenderer(), {10, h - 100}, hits);  // inside the side margins
        EXPECT_TRUE(hits.empty());
        EXPECT_EQ(bar->Size(), (Vec2{1040, 200}));
    }
}
