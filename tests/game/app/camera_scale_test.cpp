/*
 * Checks how a camera's half-extent is fitted to the shape of the screen, and how a resize sets
 * that fit off again. The fit keeps the designed width: half-extent = designed value * 0.4618227 /
 * (width / height), held at a minimum or, if one is set, at a half-height to keep. The fixture
 * feeds screen sizes through a headless platform and adds the fit to a camera node, so the first
 * fit is done when its helper returns. The later tests go through a notifier that compares sizes
 * from frame to frame, and so must have seen one size before a change counts.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/render/Camera2D.h"
#include "engine/scene/EngineComponents.h"
#include "engine/scene/Node.h"
#include "engine/scene/Reflection.h"
#include "engine/scene/World.h"
#include "game/app/CameraScale.h"
#include "game/app/OnScreenResize.h"

namespace {

// Receives the fit's notification, as any component on the camera's object could.
class ResizeListener : public eng::Component {
public:
    std::vector<std::string> got;
    std::string_view TypeName() const override { return "ResizeListener"; }
    static void Fields(eng::FieldTable<ResizeListener>& f) { f.Op("CameraScaleResizeOver", &ResizeListener::Over); }
    // The scale arrives as text, which is why the tests parse it with stof. Its position in the
    // list tells which fit sent it.
    void Over(std::string_view scale) { got.emplace_back(scale); }
};

struct CameraScaleTest : ::testing::Test {
    eng::World world;
    eng::HeadlessPlatform platform;
    eng::Node* camNode = nullptr;
    eng::Camera2D* cam = nullptr;

    void SetUp() override {
        eng::Registry::Register<ResizeListener>("ResizeListener");
        eng::Registry::Register<CameraScale>("CameraScale");
        world.SetPlatform(&platform);
        camNode = world.CreateNode("Camera");
        cam = &camNode->Add<eng::Camera2D>();
    }
    // The platform is declared after the world and is therefore destroyed before it, so the world
    // has to let go of the pointer first.
    void TearDown() override { world.SetPlatform(nullptr); }

    // A fit made on the given screen; the settings are applied before the fit starts.
    CameraScale& Fit(eng::Vec2 screen, float designed, float minOrtho) {
        platform.Null().SetScreenSize(screen);
        cam->HalfExtent = designed;
        // While the scope is open the new component does not start, so a MinOrthoSize set after
        // Add still counts for the first fit. The scope closes on return and the fit runs then:
        // callers can read the camera at once, with no frame in between.
        eng::World::ConstructionScope scope(world);
        CameraScale& fit = camNode->Add<CameraScale>();
        fit.MinOrthoSize = minOrtho;
        return fit;
    }
};

TEST_F(CameraScaleTest, HalfExtentKeepsTheDesignedWidthButNotBelowTheMinimum) {
    const float designAspect = 0.4618227f;
    struct Case {
        const char* what;
        eng::Vec2 screen;
        float designed, minOrtho, expected;
    };
    // For "a bit wider" the width fit is 11.7 * 0.4618227 / (1080 / 2200) = 11.007, above the
    // minimum of 10.43214, so it stands. At 1080 x 1920 the same sum gives 9.606 and the minimum
    // is taken. In layout units 1080 x 2340 gives 1170.72, a little over the designed 1170,
    // because that screen is slightly narrower than the design's shape.
    const Case cases[] = {
        // the settings' own units (designed 11.7, minimum 10.43214)
        {"design shape", {designAspect * 2000, 2000}, 11.7f, 10.43214f, 11.7f},
        {"taller phone", {1080, 2640}, 11.7f, 10.43214f, 11.7f * designAspect / (1080.f / 2640)},
        {"a bit wider", {1080, 2200}, 11.7f, 10.43214f, 11.7f * designAspect / (1080.f / 2200)},
        {"16:9 portrait", {1080, 1920}, 11.7f, 10.43214f, 10.43214f},
        {"landscape desktop", {1600, 900}, 11.7f, 10.43214f, 10.43214f},
        // this game's layout units: 2340 high, the minimum scaled with it
        {"reference screen", {1080, 2340}, 1170, 1043.214f, 1170 * designAspect / (1080.f / 2340)},
        {"tall 20:9", {1080, 2400}, 1170, 1043.214f, 1170 * designAspect / (1080.f / 2400)},
        {"tablet", {1536, 2048}, 1170, 1043.214f, 1043.214f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fit takes the half-extent it finds at its start as the designed value and then
        // overwrites it, so a new case needs a new camera. Both camNode and cam must be set again,
        // because Fit works through them.
        camNode->DestroyImmediate();
        camNode = world.CreateNode("Camera");
        cam = &camNode->Add<eng::Camera2D>();
        CameraScale& fit = Fit(c.screen, c.designed, c.minOrtho);
        EXPECT_FLOAT_EQ(fit.defaultOrthoSize, c.designed);
        // The tolerance is a share of the expected value, since the cases mix extents near 11 with
        // extents near 1170.
        EXPECT_NEAR(cam->HalfExtent, c.expected, c.expected * 1e-5f);
        EXPECT_GE(cam->HalfExtent, c.minOrtho);
    }
}

// With a half-height to keep, screens where the fit would cut the page's height show all of it;
// taller screens keep the width fit.
TEST_F(CameraScaleTest, AKeptHalfHeightWinsWhereTheFitWouldCutTheHeight) {
    // At 1080 x 1920 the width fit gives 960.6 and the minimum lifts it to 1043.214, still less
    // than the 1170 to keep, so 1170 wins. At 1000 x 2600 the width fit gives 1404.9, more than
    // the kept height, and stands.
    const struct {
        const char* what;
        eng::Vec2 screen;
        float expected;
    } cases[] = {
        {"landscape 16:9", {1920, 1080}, 1170},
        {"phone 9:16", {1080, 1920}, 1170},
        {"320x240", {320, 240}, 1170},
        {"taller than the design", {1000, 2600}, 1170 * 0.4618227f / (1000.f / 2600)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        camNode->DestroyImmediate();
        camNode = world.CreateNode("Camera");
        cam = &camNode->Add<eng::Camera2D>();
        CameraScale& fit = Fit(c.screen, 1170, 1043.214f);
        // The first fit has already run without a kept height, so the setting takes effect through
        // OnResize. That second fit starts from the designed 1170 again, not from the extent the
        // first one left behind.
        fit.KeepHalfHeight = 1170;
        fit.OnResize();
        EXPECT_NEAR(cam->HalfExtent, c.expected, 0.01f);
    }
}

TEST_F(CameraScaleTest, TheFitLogsAndTellsTheOtherComponentsItsScale) {
    // Added before the fit so that it hears the message of the first fit too; the counts below
    // rely on that.
    auto& listener = camNode->Add<ResizeListener>();
    eng::LogCapture cap;
    CameraScale& fit = Fit({1080, 2160}, 11.7f, 10.43214f);
    ASSERT_EQ(cap.Lines().size(), 1u);
    const std::string prefix = "OnResize:aspect(0.5),Size(";
    ASSERT_EQ(cap.Lines()[0].rfind(prefix, 0), 0u) << cap.Lines()[0];
    // The line ends with the half-extent itself.
    EXPECT_NEAR(std::stof(cap.Lines()[0].substr(prefix.size())), 10.8066f, 1e-3) << cap.Lines()[0];
    EXPECT_NE(cap.Lines()[0].back(), ')');
    ASSERT_EQ(listener.got.size(), 1u);
    EXPECT_NEAR(std::stof(listener.got[0]), 0.4618227f / 0.5f, 1e-5);
    EXPECT_NEAR(fit.curScale, 0.9236454f, 1e-5);

    // Held at the minimum, the value sent relates the minimum to the designed half-extent.
    platform.Null().SetScreenSize({1000, 1000});
    fit.OnResize();
    EXPECT_FLOAT_EQ(cam->HalfExtent, 10.43214f);
    EXPECT_EQ(cap.Lines().back(), "OnResize:aspect(1),Size(10.43214");
    ASSERT_EQ(listener.got.size(), 2u);
    // At aspect 1 the width fit would be 11.7 * 0.4618227 = 5.403, so the minimum holds. It is
    // 10.43214 / 11.7 = 0.89164 of the design, and 0.4618227 / 0.89164 = 0.51795 is the scale
    // sent.
    EXPECT_NEAR(fit.curScale, 0.4618227f / (10.43214f / 11.7f), 1e-5);
    EXPECT_NEAR(std::stof(listener.got[1]), fit.curScale, 1e-5);
}

// With a designed half-extent of zero there is nothing to scale: the start and a later OnResize
// both leave the zero in place, without raising it to the minimum and without a log line.
TEST_F(CameraScaleTest, ACameraWithoutADesignedHalfExtentIsLeftAlone) {
    eng::LogCapture cap;
    CameraScale& fit = Fit({1600, 900}, 0, 10.43214f);
    EXPECT_EQ(cam->HalfExtent, 0);
    fit.OnResize();
    EXPECT_EQ(cam->HalfExtent, 0);
    EXPECT_TRUE(cap.Lines().empty());
}

TEST_F(CameraScaleTest, AnotherObjectsCameraCanBeFitted) {
    eng::Node* holder = world.CreateNode("Fit");
    cam->HalfExtent = 1170;
    platform.Null().SetScreenSize({1080, 1920});
    {
        eng::World::ConstructionScope scope(world);
        auto& fit = holder->Add<CameraScale>();
        // The handle points the fit at a camera on a different node. It has to be set inside the
        // scope, because the fit runs when the block ends and the check follows with no frame run.
        fit.Camera = eng::Handle<eng::Camera2D>(cam);
        fit.MinOrthoSize = 1043.214f;
    }
    EXPECT_FLOAT_EQ(cam->HalfExtent, 1043.214f);
}

TEST_F(CameraScaleTest, ScreenResizeRefitsTheCameraThroughTheNotifier) {
    CameraScale& fit = Fit({1080, 2340}, 1170, 1043.214f);
    const float atStart = cam->HalfExtent;
    eng::Node* canvas = world.CreateNode("Canvas");
    auto& resize = canvas->Add<OnScreenResize>();
    resize.FollowScreen = true;
    int calls = 0;
    // The resize is heard in two ways: by a callback, checked through the count, and by an
    // operation on a node found by name, checked through the camera's extent.
    resize.AddListener([&calls] { ++calls; });
    resize.screenResizeEvent.push_back({"Camera", "OnResize"});
    world.RunFrames(3, 1.f / 60);
    EXPECT_EQ(calls, 0);  // the first size seen is no resize
    EXPECT_EQ(cam->HalfExtent, atStart);

    platform.Null().SetScreenSize({1080, 2640});
    world.RunFrames(3, 1.f / 60);
    // Three frames have run but the size changed once, so one call is expected. The extent goes to
    // 1170 * 0.4618227 / 0.40909 = 1320.8.
    EXPECT_EQ(calls, 1);
    EXPECT_NEAR(cam->HalfExtent, 1170 * 0.4618227f / (1080.f / 2640), 1e-2);

    // A resize while the notifier is hidden is reported once it runs again.
    canvas->SetActive(false);
    platform.Null().SetScreenSize({2048, 1536});
    world.RunFrames(2, 1.f / 60);
    EXPECT_EQ(calls, 1);
    canvas->SetActive(true);
    world.RunFrames(2, 1.f / 60);
    EXPECT_EQ(calls, 2);
    EXPECT_FLOAT_EQ(cam->HalfExtent, 1043.214f);
    (void)fit;
}

TEST(OnScreenResizeTest, BrokenHandlersAreReportedAndOthersStillRun) {
    eng::World world;
    eng::Node* n = world.CreateNode("Canvas");
    auto& resize = n->Add<OnScreenResize>();
    int calls = 0;
    const int id = resize.AddListener([&calls] { ++calls; });
    resize.screenResizeEvent = {{"Nowhere", "OnResize"}, {"", "NoSuchOp"}};
    // This frame gives the notifier its first size. Without it the SetSize below would be the
    // first size seen, and no handler would run.
    world.Frame(0.02f);
    eng::LogCapture cap;
    n->SetSize({200, 100});
    world.Frame(0.02f);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(cap.Errors().size(), 2u);
    EXPECT_TRUE(cap.Contains("OnScreenResize error: no operation OnResize on Nowhere"));
    EXPECT_TRUE(cap.Contains("OnScreenResize error: no operation NoSuchOp on Canvas"));

    resize.RemoveListener(id);
    resize.screenResizeEvent.clear();
    n->SetSize({300, 100});
    world.Frame(0.02f);  // no handlers: nothing runs
    EXPECT_EQ(calls, 1);
}

TEST(OnScreenResizeTest, ATemplateWiresTheCameraFitToTheResize) {
    // Template elements become components by their type names, so the types must be registered
    // before the template is instantiated.
    eng::RegisterEngineComponents();
    eng::Registry::Register<CameraScale>("CameraScale");
    eng::Registry::Register<OnScreenResize>("OnScreenResize");
    eng::World world;
    eng::HeadlessPlatform platform({1080, 2340});
    world.SetPlatform(&platform);
    auto t = eng::Template::Parse(R"(<template>
  <node name="Main">
    <node name="Camera"><Camera2D HalfExtent="1170"/></node>
    <node name="Fit"><CameraScale Camera="Camera:Camera2D" MinOrthoSize="1043.214"/></node>
    <node name="Canvas">
      <OnScreenResize FollowScreen="true">
        <screenResizeEvent><item Target="Fit" Operation="OnResize"/></screenResizeEvent>
      </OnScreenResize>
    </node>
  </node>
</template>)", "Main.tmpl", "ui");
    eng::LogCapture cap;
    eng::Node* root = eng::Templates::Instantiate(*t, nullptr);
    ASSERT_TRUE(root);
    // The text after << is evaluated when the check fails, so the index is taken with at least one
    // error in the list.
    EXPECT_TRUE(cap.Errors().empty()) << cap.Errors()[0];
    auto* cam = root->Find("Camera")->Get<eng::Camera2D>();
    // No frame has run yet: the fit starts as part of the instantiation and gives 1170.72 for this
    // screen.
    EXPECT_NEAR(cam->HalfExtent, 1170 * 0.4618227f / (1080.f / 2340), 1e-2);
    // Lets the notifier take 1080 x 2340 as its first size, so that the change below counts as a
    // resize.
    world.RunFrames(2, 1.f / 60);
    platform.Null().SetScreenSize({1600, 900});
    world.RunFrames(2, 1.f / 60);
    EXPECT_FLOAT_EQ(cam->HalfExtent, 1043.214f);
    world.SetPlatform(nullptr);
}

}  // namespace
