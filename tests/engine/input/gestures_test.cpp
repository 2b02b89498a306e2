/*
 * Drives swipe and tap recognisers with injected pointer events on a headless platform and checks
 * which gestures come out and what they carry. Each scenario builds its own World, injects events
 * in order and runs 0.1 s frames between them, so press durations come from simulated time rather
 * than the wall clock. Gestures reach the checks in two ways: through a listener component on the
 * recogniser's node, which stores them as they arrive, or through callbacks added in code. The
 * later tests add a camera and pictures, because there the result depends on what lies under the
 * press.
 */
#include "engine/input/Gestures.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/render/Camera2D.h"
#include "engine/render/Canvas.h"
#include "engine/scene/World.h"
#include "engine/ui/Picture.h"

using namespace eng;

namespace {
// Gets its gestures through the listener interfaces by sitting on the same node as the
// recognisers; no AddListener call is needed. Both callbacks end in Record, so pressHits grows by
// one entry per gesture, swipe or tap, in order of arrival.
class Board : public Component, public SwipeListener, public TapListener {
public:
    std::vector<SwipeGesture> swipes;
    std::vector<TapGesture> taps;
    std::vector<std::string> pressHits;  // per gesture, the names of its press's hits, topmost first
    void OnSwipe(const SwipeGesture& g) override {
        swipes.push_back(g);
        Record(g.pressHits);
    }
    void OnTap(const TapGesture& g) override {
        taps.push_back(g);
        Record(g.pressHits);
    }

private:
    void Record(std::span<const Handle<Node>> hits) {
        std::string names;
        // A handle is resolved when the gesture arrives, not when the press happened, so a node
        // destroyed in between reads as "(gone)". Each name is followed by a space, hence the
        // trailing space in the expected strings; a press that hit nothing still adds an empty
        // entry.
        for (const Handle<Node>& h : hits) names += std::string(h.Get() ? h.Get()->Name() : "(gone)") + " ";
        pressHits.push_back(names);
    }
};

// The time between press and release is the sum of the waits before the Up: a Down and a Move with
// 0.1 each make a press of 0.2 s.
struct Step {
    PointerEvent::Kind kind;
    Vec2 pos;
    float wait;  // seconds of frames after the event
};
}  // namespace

TEST(Gestures, SwipesAndTapsFollowTheirThresholds) {
    using K = PointerEvent::Kind;
    // The cases bracket the limits from both sides. On the 1080 wide screen 59 px is too short for
    // a swipe and already too far for a tap, so it gives neither; on the 540 wide screen 35 px is
    // enough, as it equals 70 px at full size. A maxSwipeDuration of 0 sets no limit: the swipe
    // right takes 0.2 s and still counts, while 200 px in 1 s fails against a limit of 0.5.
    struct Case {
        const char* what;
        Vec2 screen;
        float maxSwipeDuration;
        std::vector<Step> steps;
        int swipes, taps;
    } cases[] = {
        {"quick tap", {1080, 2340}, 0, {{K::Down, {100, 100}, 0.1f}, {K::Up, {102, 101}, 0.1f}}, 0, 1},
        {"held too long", {1080, 2340}, 0, {{K::Down, {100, 100}, 0.6f}, {K::Up, {100, 100}, 0.1f}}, 0, 0},
        {"wandered and came back",
         {1080, 2340},
         0,
         {{K::Down, {100, 100}, 0.1f}, {K::Move, {150, 100}, 0.1f}, {K::Up, {100, 100}, 0.1f}},
         0,
         0},
        {"short of a swipe", {1080, 2340}, 0, {{K::Down, {100, 100}, 0.1f}, {K::Up, {159, 100}, 0.1f}}, 0, 0},
        {"swipe right", {1080, 2340}, 0, {{K::Down, {100, 100}, 0.2f}, {K::Up, {200, 100}, 0.1f}}, 1, 0},
        {"too slow for the swipe limit",
         {1080, 2340},
         0.5f,
         {{K::Down, {100, 100}, 1}, {K::Up, {100, 300}, 0.1f}},
         0,
         0},
        {"half-size screen halves the distances",
         {540, 1170},
         0,
         {{K::Down, {100, 100}, 0.1f}, {K::Up, {135, 100}, 0.1f}},
         1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessPlatform platform(c.screen);
        World w;
        w.SetPlatform(&platform);
        Node* n = w.CreateNode("Board");
        Board& board = n->Add<Board>();
        n->Add<SwipeRecognizer>().MaxSwipeDuration = c.maxSwipeDuration;
        n->Add<TapRecognizer>();
        w.Frame(0.1f);
        for (const Step& s : c.steps) {
            // One event per step, followed by its frames, so the recognisers see time pass between
            // events instead of getting them all in one frame.
            platform.Inject({s.kind, s.pos, 0, 0});
            w.RunFor(s.wait, 0.1f);
        }
        EXPECT_EQ(int(board.swipes.size()), c.swipes);
        EXPECT_EQ(int(board.taps.size()), c.taps);
    }
}

TEST(Gestures, SwipeReportsStartEndAndVelocityToCodeListeners) {
    HeadlessPlatform platform;
    World w;
    w.SetPlatform(&platform);
    Node* n = w.CreateNode("Board");
    std::optional<SwipeGesture> got;
    n->Add<SwipeRecognizer>().AddListener([&](const SwipeGesture& g) { got = g; });
    std::optional<TapGesture> tap;
    n->Add<TapRecognizer>().AddListener([&](const TapGesture& g) { tap = g; });
    platform.Inject({PointerEvent::Kind::Down, {300, 400}, 0, 0});
    // These two frames are the 0.2 s that the expected velocity is worked out from; changing their
    // number or length changes the 1000 checked below.
    w.RunFrames(2, 0.1f);
    platform.Inject({PointerEvent::Kind::Up, {300, 600}, 0, 0});
    w.Frame(0.1f);
    // Must stop the test here when no swipe came, since the lines below dereference the optional.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->start, (Vec2{300, 400}));
    EXPECT_EQ(got->end, (Vec2{300, 600}));
    EXPECT_NEAR(got->velocity.y, 1000, 1);  // 200 px in 0.2 s
    // The same press fed both recognisers; a 200 px drag has to end as a swipe alone.
    EXPECT_FALSE(tap.has_value());
}

// A board page with a button of its own, a backdrop drawn beneath it, and a popup's dim background on
// a layer above. The null renderer shows one world unit per pixel, world origin at pixel (540, 1170).
TEST(Gestures, APressOnUIDrawnOverTheObjectMakesNoGesture) {
    using K = PointerEvent::Kind;
    // Sizes are centred on the position, so in world units the page spans x -500 to 500, the
    // button x 350 to 450 and the dim picture y -200 to 800. A press at pixel (540, 400) is world
    // y -770, below the dim picture but on the page; pixel x 1050 is world x 510, just beside the
    // page. A count of 2 is the swipe plus the tap, 0 means both were blocked.
    struct Case {
        const char* what;
        bool popupShown, blocked;
        Vec2 press;  // screen pixels; each case swipes 200 pixels up from here and taps here
        int gestures;
        const char* pressHits;  // what each gesture carries from its press, topmost first
    } cases[] = {
        {"on the board, nothing over it", false, true, {540, 1170}, 2, "Page Backdrop "},
        {"on the popup's dim background", true, true, {540, 1170}, 0, ""},
        {"on the popup, recogniser not blocked", true, false, {540, 1170}, 2, "Dim Page Backdrop "},
        {"on the board below the popup", true, true, {540, 400}, 2, "Page Backdrop "},
        {"beside the board, under the popup", true, true, {1050, 1170}, 0, ""},
        {"on the board's own button under nothing", false, true, {940, 1170}, 2, "Button Page Backdrop "},
        {"on the backdrop beside the board", false, true, {1050, 1170}, 2, "Backdrop "},
        {"on nothing at all", false, true, {540, 2330}, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessPlatform platform;
        World w;
        w.SetPlatform(&platform);
        w.CreateNode("Camera")->Add<Camera2D>();
        auto pic = [&](const char* name, Node* parent, Vec3 pos, Vec2 size) {
            Node* n = w.CreateNode(name, parent);
            n->SetLocalPosition(pos);
            n->SetSize(size);
            n->Add<Picture>();
            return n;
        };
        // Blocks nothing although it is hit as well: it lies beneath the board, and only UI drawn
        // above counts. It ends at world y 1070, so the press at pixel y 2330, world y 1160,
        // misses it too.
        pic("Backdrop", nullptr, {0, -50, 0}, {1080, 2240});
        Node* board = w.CreateNode("Board");
        Board& listener = board->Add<Board>();
        board->Add<SwipeRecognizer>().BlockedByUIAbove = c.blocked;
        board->Add<TapRecognizer>().BlockedByUIAbove = c.blocked;
        pic("Page", board, {0, 0, 0}, {1000, 2000});
        // A child of the board, so a press on it still gives the board its gestures even with
        // blocking on.
        pic("Button", board, {400, 0, 0}, {100, 100});
        Node* layer = w.CreateNode("Top");
        // The high order draws this layer over the board's pictures, which makes Dim the topmost
        // hit wherever it is shown.
        layer->Add<Canvas>().SortingOrder = 100;
        Node* dim = pic("Dim", layer, {0, 300, 0}, {1080, 1000});
        dim->SetActive(c.popupShown);
        w.Frame(0.1f);
        platform.Inject({K::Down, c.press, 0, 0});
        w.Frame(0.1f);
        platform.Inject({K::Move, c.press + Vec2{0, 200}, 0, 0});
        platform.Inject({K::Up, c.press + Vec2{0, 200}, 0, 0});
        w.Frame(0.1f);
        // Press and release fall in the same frame here, as do the move and release above; both
        // have to be handled as separate events in order, or the gesture would be lost.
        platform.Inject({K::Down, c.press, 0, 0});
        platform.Inject({K::Up, c.press, 0, 0});
        w.Frame(0.1f);
        EXPECT_EQ(int(listener.swipes.size() + listener.taps.size()), c.gestures);
        // Checks the swipe and the tap alike. In the blocked cases the list is empty and the loop
        // does nothing, so the count above is what tests them.
        for (const std::string& hits : listener.pressHits) EXPECT_EQ(hits, c.pressHits);
    }
}

TEST(Gestures, AGestureCarriesTheHitsOfItsPressNotOfItsRelease) {
    using K = PointerEvent::Kind;
    HeadlessPlatform platform;
    World w;
    w.SetPlatform(&platform);
    w.CreateNode("Camera")->Add<Camera2D>();
    Node* board = w.CreateNode("Board");
    Board& listener = board->Add<Board>();
    board->Add<TapRecognizer>();
    Node* cells[2];
    for (int i = 0; i < 2; ++i) {
        cells[i] = w.CreateNode(i == 0 ? "Moved" : "Destroyed", board);
        cells[i]->SetSize({100, 100});
        cells[i]->Add<Picture>();
    }
    cells[1]->SetLocalPosition({300, 0, 0});
    w.Frame(0.1f);
    // Pressed on each, then the first moves away and the second goes before the release.
    for (int i = 0; i < 2; ++i) {
        // World x 0 and 300, the centres of the two cells. The release comes at the same point 0.2
        // s later, so it still counts as a tap.
        const Vec2 at{540.f + 300 * i, 1170};
        platform.Inject({K::Down, at, 0, 0});
        w.Frame(0.1f);
        if (i == 0)
            cells[0]->SetLocalPosition({0, 800, 0});
        else
            cells[1]->DestroyImmediate();
        // Lets the change take effect before the release, so that hits looked up at that moment
        // would no longer include the cell.
        w.Frame(0.1f);
        platform.Inject({K::Up, at, 0, 0});
        w.Frame(0.1f);
    }
    EXPECT_EQ(listener.pressHits, (std::vector<std::string>{"Moved ", "(gone) "}));
}
