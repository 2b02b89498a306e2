/*
 * Drives the UI controls without a window. The fixture builds a world on a HeadlessPlatform,
 * injects pointer and text events and runs a frame after each, so the effect can be checked as
 * soon as the helper returns. Controls name their receiver by node and operation, here the node
 * UIStart with a TestScreen on it, which records the calls with their values in order. The tests
 * compare that list with the control's own state and with the nodes it moves, scales or hides.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/input/EventSystem.h"
#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/render/Camera2D.h"
#include "engine/scene/Reflection.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/Picture.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextInput.h"

using namespace eng;

namespace {
class TestScreen : public Component {
public:
    std::vector<std::string> calls;
    void OnStart() { calls.push_back("OnStart"); }
    void OnValue(std::string_view a) { calls.push_back("OnValue:" + std::string(a)); }
    void OnSubmit(std::string_view a) { calls.push_back("OnSubmit:" + std::string(a)); }
    std::string_view TypeName() const override { return "TestScreen"; }
    // Controls find an operation by these strings. A name that is not listed ends in a log line,
    // as "Nope" does in the button test.
    static void Fields(FieldTable<TestScreen>& f) {
        f.Op("OnStart", &TestScreen::OnStart);
        f.Op("OnValue", &TestScreen::OnValue);
        f.Op("OnSubmit", &TestScreen::OnSubmit);
    }
};

// One pixel per world unit, world origin at pixel (540, 1170).
struct Controls : ::testing::Test {
    HeadlessPlatform platform;
    World world;
    Node* screen = nullptr;
    TestScreen* ui = nullptr;
    void SetUp() override {
        Registry::Register<TestScreen>("TestScreen");
        world.SetPlatform(&platform);
        world.CreateNode("Camera")->Add<Camera2D>();
        EventSystem::Ensure(world);
        // The tests use this node name as Target; renaming it here would cut the controls off from
        // ui.
        screen = world.CreateNode("UIStart");
        ui = &screen->Add<TestScreen>();
    }
    Node* Box(const char* name, Node* parent, Vec3 pos, Vec2 size) {
        Node* n = world.CreateNode(name, parent);
        n->SetLocalPosition(pos);
        n->SetSize(size);
        n->Add<Picture>();
        return n;
    }
    // Takes a world point and gives the pixel the platform would report: (10, 10) becomes (550,
    // 1180). Y is not flipped.
    static PointerEvent At(PointerEvent::Kind k, Vec2 worldPoint) {
        return {k, {worldPoint.x + 540, worldPoint.y + 1170}, 0, 0};
    }
    void Press(Vec2 p) {
        platform.Inject(At(PointerEvent::Kind::Down, p));
        world.Frame(1.f / 60);
    }
    void Move(Vec2 p) {
        platform.Inject(At(PointerEvent::Kind::Move, p));
        world.Frame(1.f / 60);
    }
    void Release(Vec2 p) {
        platform.Inject(At(PointerEvent::Kind::Up, p));
        world.Frame(1.f / 60);
    }
    // Two frames, one for the press and one for the release, so the pressed state exists for a
    // frame in between.
    void Click(Vec2 p) {
        Press(p);
        Release(p);
    }
    void Text(TextEvent::Kind k, std::string s = {}) {
        platform.InjectText({k, std::move(s), 0});
        world.Frame(1.f / 60);
    }
};
}  // namespace

TEST_F(Controls, ButtonCallsItsOperationOnClickWithThePressedLook) {
    Node* btn = Box("BtnStart", screen, {0, 0}, {200, 100});
    Button& b = btn->Add<Button>();
    b.Target = "UIStart";
    b.Operation = "OnStart";
    int listened = 0;
    b.AddClickListener([&] { ++listened; });

    Press({10, 10});
    EXPECT_FLOAT_EQ(btn->LocalScale().x, 0.92f);
    Release({10, 10});
    EXPECT_FLOAT_EQ(btn->LocalScale().x, 1);
    EXPECT_EQ(ui->calls, std::vector<std::string>{"OnStart"});
    EXPECT_EQ(listened, 1);

    Press({10, 10});
    Release({400, 400});  // released elsewhere: no click
    b.SetInteractable(false);
    Click({10, 10});
    // Still the one call of the first click: neither the release outside nor the click while
    // disabled has added any.
    EXPECT_EQ(ui->calls.size(), 1u);

    // Tint look on the picture, kept apart from the picture's own colour.
    b.SetInteractable(true);
    b.Transition = Button::Look::Tint;
    btn->Get<Picture>()->Tint = {1, 0, 0, 1};
    Press({10, 10});
    // The look writes to StateTint and leaves Tint alone, so the red set above outlives the press.
    EXPECT_EQ(btn->Get<Picture>()->StateTint(), b.PressedColor);
    EXPECT_EQ(btn->Get<Picture>()->Tint, (Color{1, 0, 0, 1}));
    Release({10, 10});
    EXPECT_EQ(btn->Get<Picture>()->StateTint(), b.NormalColor);

    LogCapture cap;
    b.Operation = "Nope";
    Click({10, 10});
    EXPECT_TRUE(cap.Contains("no operation Nope"));
}

TEST_F(Controls, ToggleFlipsAndReportsItsValue) {
    Node* sw = Box("ToggleSound", screen, {0, 0}, {100, 100});
    Node* mark = world.CreateNode("Checkmark", sw);
    Toggle& t = sw->Add<Toggle>();
    t.Target = "UIStart";
    t.Operation = "OnValue";
    world.Frame(1.f / 60);
    EXPECT_FALSE(mark->ActiveSelf());
    Click({0, 0});
    EXPECT_TRUE(t.IsOn);
    EXPECT_TRUE(mark->ActiveSelf());
    Click({0, 0});
    EXPECT_EQ(ui->calls, (std::vector<std::string>{"OnValue:True", "OnValue:False"}));
    // The second argument turns the report off. The value and the checkmark still change, as the
    // last check shows.
    t.SetIsOn(true, false);  // silent
    t.SetIsOn(true);         // unchanged: silent
    EXPECT_EQ(ui->calls.size(), 2u);
    EXPECT_TRUE(mark->ActiveSelf());
}

TEST_F(Controls, TextInputTakesTypedTextAndImeComposition) {
    Node* field = world.CreateNode("Name", screen);
    field->SetSize({400, 80});
    TextInput& in = field->Add<TextInput>();
    in.MaxLength = 4;
    in.Target = "UIStart";
    in.OnValueChanged = "OnValue";
    in.OnSubmit = "OnSubmit";
    // The two labels are just children of the field; nothing here hands them to the input.
    Label& shown = world.CreateNode("Text", field)->Add<Label>();
    Node* placeholder = world.CreateNode("Placeholder", field);
    placeholder->Add<Label>().Text = "Your name";
    world.Frame(1.f / 60);

    Text(TextEvent::Kind::Commit, "ignored");  // not focused yet
    EXPECT_EQ(in.Text, "");
    Click({0, 0});
    EXPECT_TRUE(platform.TextInputActive());
    Text(TextEvent::Kind::Commit, "ab");
    EXPECT_FALSE(placeholder->ActiveSelf());
    // A composition is shown behind the committed text but is not part of in.Text and is not
    // reported: no "abni" turns up in the calls.
    Text(TextEvent::Kind::Composition, "ni");
    EXPECT_EQ(shown.Text, "abni");
    Text(TextEvent::Kind::Backspace);  // the IME edits its own composition
    EXPECT_EQ(in.Text, "ab");
    Text(TextEvent::Kind::Commit, "你");
    EXPECT_EQ(shown.Text, "ab你");
    Text(TextEvent::Kind::Backspace);
    // The backspace took the whole character 你, not one of its bytes, which leaves "ab". Without
    // the line break the commit is "c<>de", and of that only "c<" fits into the four characters.
    Text(TextEvent::Kind::Commit, "c<\n>de");  // control characters dropped, cut to 4
    EXPECT_EQ(in.Text, "abc<");
    Text(TextEvent::Kind::Submit);
    EXPECT_FALSE(in.Focused());
    EXPECT_FALSE(platform.TextInputActive());
    EXPECT_EQ(ui->calls,
              (std::vector<std::string>{"OnValue:ab", "OnValue:ab你", "OnValue:ab", "OnValue:abc<", "OnSubmit:abc<"}));
    Click({0, 0});
    Press({0, 500});  // a press elsewhere ends the editing
    EXPECT_FALSE(in.Focused());
}

TEST_F(Controls, ScrollViewScrollsByWheelAndDragAndSpringsBack) {
    Node* view = world.CreateNode("View", screen);
    view->SetSize({200, 200});
    view->Add<HitArea>();  // drags on empty space reach the view
    ScrollView& sv = view->Add<ScrollView>();
    Node* content = world.CreateNode("Content", view);
    content->SetSize({200, 1000});
    Node* btn = Box("Row", content, {0, 450}, {200, 100});  // the top row
    btn->Add<Button>().Operation = "OnStart";
    btn->Get<Button>()->Target = "UIStart";
    world.Frame(1.f / 60);
    // 1000 units of content less the 200 in view.
    EXPECT_FLOAT_EQ(sv.MaxOffset(), 800);
    // With its centre at -400 the content's top is at -400 + 500 = 100, the view's own top edge.
    // The row's centre is then at -400 + 450 = 50, where the drag below starts.
    EXPECT_FLOAT_EQ(content->LocalPosition().y, -400);  // top edge at the view's top

    platform.Inject({PointerEvent::Kind::Wheel, {540, 1170}, 0, -2});
    world.Frame(1.f / 60);
    // Two wheel steps of 80 units each; a negative step raises the offset.
    EXPECT_FLOAT_EQ(sv.Offset(), 160);

    // A drag that starts on a button scrolls and does not click.
    sv.SetOffset(0);
    Press({0, 50});
    Move({0, 150});
    Move({0, 350});
    // 350 - 50: the way covered before the press became a drag counts as well.
    EXPECT_FLOAT_EQ(sv.Offset(), 300);
    Release({0, 350});
    EXPECT_TRUE(ui->calls.empty());
    const float released = sv.Offset();
    world.RunFrames(5, 1.f / 60);
    EXPECT_GT(sv.Offset(), released);  // a flick glides on

    // Pulled past the end it stretches less than the pull, then springs back.
    sv.SetOffset(800);
    // The pull is 300 units from the end at 800. Without resistance the offset would be 1100, but
    // it has to stay under 1000.
    Press({0, -50});
    Move({0, 50});
    Move({0, 250});
    const float pulled = sv.Offset();
    EXPECT_GT(pulled, 800);
    EXPECT_LT(pulled, 1000);
    Release({0, 250});
    world.RunFor(1.f);
    EXPECT_FLOAT_EQ(sv.Offset(), 800);
    // 0 is the bottom end, where the offset equals MaxOffset().
    EXPECT_FLOAT_EQ(sv.NormalizedPosition(), 0);
}

TEST_F(Controls, SliderJumpsOnTheTrackFollowsADragAndReportsItsValue) {
    // A 400-unit track from x -200 (0) to 200 (100) with a 40-unit knob.
    Node* track = Box("SliderMusic", screen, {0, 0}, {400, 60});
    Node* fill = Box("Fill", track, {0, 0}, {400, 60});
    Node* knob = Box("Knob", track, {0, 0}, {40, 80});
    Slider& s = track->Add<Slider>();
    s.MaxValue = 100;
    s.WholeNumbers = true;
    s.Target = "UIStart";
    s.Operation = "OnValue";
    std::vector<float> heard;
    s.AddValueListener([&](float v) { heard.push_back(v); });
    s.SetValue(50, false);  // silent
    world.Frame(1.f / 60);
    EXPECT_FLOAT_EQ(knob->LocalPosition().x, 0);
    EXPECT_FLOAT_EQ(fill->Get<Picture>()->FillAmount, 0.5f);

    Click({100, 0});  // the track: the value jumps there
    // x 100 lies 300 units along the 400-unit track, so three quarters of 100.
    EXPECT_EQ(s.Value, 75);
    EXPECT_FLOAT_EQ(knob->LocalPosition().x, 100);
    EXPECT_FLOAT_EQ(fill->Get<Picture>()->FillAmount, 0.75f);

    // The knob's centre is at 100 and it reaches from 80 to 120. Taken as a press on the track,
    // 110 would have meant 77.5 and changed the value.
    Click({110, 0});  // the knob, off its centre: the value stays
    EXPECT_EQ(s.Value, 75);

    // Dragged by the knob 10 units right of its centre: the knob keeps under the finger.
    Press({110, 0});
    // The grip 10 units off centre is kept: a finger at 130 puts the knob at 120, value 80, and
    // one at 150 puts it at 140, (140 + 200) / 4 = 85. The finger's y has no effect.
    Move({130, 5});
    Move({150, 5});
    EXPECT_EQ(s.Value, 85);
    Move({900, 0});  // past the end
    EXPECT_EQ(s.Value, 100);
    Release({900, 0});
    EXPECT_EQ(s.Value, 100);

    Click({-199, 0});  // whole numbers: 0.25 rounds to 0
    EXPECT_EQ(s.Value, 0);
    Click({1, 0});  // 50.25
    EXPECT_EQ(s.Value, 50);

    s.Interactable = false;
    Click({150, 0});
    EXPECT_EQ(s.Value, 50);
    s.Interactable = true;
    s.SetValue(1e9f);  // clamped
    EXPECT_EQ(s.Value, 100);

    // Both receivers get the same values in the same order. Missing are the silent 50, the click
    // on the knob, the release at the end and the click while disabled, none of which was a change
    // to report.
    EXPECT_EQ(ui->calls, (std::vector<std::string>{"OnValue:75", "OnValue:80", "OnValue:85", "OnValue:100", "OnValue:0",
                                                   "OnValue:50", "OnValue:100"}));
    EXPECT_EQ(heard, (std::vector<float>{75, 80, 85, 100, 0, 50, 100}));
}
