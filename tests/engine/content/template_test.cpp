/*
 * Checks templates, which are XML documents that Template::Parse reads and Templates::Instantiate
 * turns into nodes with components. Test components with many kinds of field record what they
 * received, so the tests can follow a value from its text to the live object. Other tests clone
 * live trees, run animators described in XML, and feed in faulty or exploding documents, where one
 * error line is expected and the sound part must still be made. A template named inside another is
 * found through a static resolver, which the fixture points at its own library for each test.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/scene/EngineComponents.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

using namespace eng;

namespace {

enum class Mode { Idle, Run, Jump };
// One value is negative, so the position in a list of names cannot serve as the value; Probe
// registers this enum with explicit pairs.
enum class Direction { None = -1, Up = 0, Down = 1 };

class Marker : public Component {
public:
    int Id = 0;
    std::string_view TypeName() const override { return "Marker"; }
    static void Fields(FieldTable<Marker>& f) { f("Id", &Marker::Id); }
};

// Has no fields. It shares a node with Marker in some templates, so that a reference must pick the
// right type and not just the first component.
class Other : public Component {
public:
    std::string_view TypeName() const override { return "Other"; }
    static void Fields(FieldTable<Other>&) {}
};

// A plain struct, not a component, with its own field table. It is read from child elements, and
// the handle inside it must be resolved and remapped just like one held directly by a component.
struct Entry {
    Mode Kind = Mode::Idle;
    AssetRef Template;
    Handle<Node> At;
    static void Fields(FieldTable<Entry>& f) {
        // The names are matched to values by position, so Run is 1. Their order must follow the
        // enum.
        f.Enum("Kind", &Entry::Kind, {"Idle", "Run", "Jump"});
        f("Template", &Entry::Template)("At", &Entry::At);
    }
};

// Carries a field and an operation that Probe inherits. It is not registered itself; they are
// reached only through Probe's table.
class ProbeBase : public Component {
public:
    int Count = 0;
    void Bump() { ++Count; }
    static void Fields(FieldTable<ProbeBase>& f) {
        f("Count", &ProbeBase::Count);
        // Makes Bump callable by name, which Registry::Invoke and an animation event both use
        // below.
        f.Op("Bump", &ProbeBase::Bump);
    }
};

// Remembers what its creation hook saw, to show that fields are set before it runs.
class Probe : public ProbeBase {
public:
    float Speed = 1;
    bool Flag = false;
    std::string Label;
    Color Tint = Color::White();
    Vec3 Offset{};
    Vec2 Extent{};
    Mode Mode_ = Mode::Idle;
    Direction Dir = Direction::Up;
    AssetRef Icon;
    Handle<Node> Target;
    Handle<Marker> MarkerRef;
    // A handle to the base class accepts any component, so its text has to name the type, as in
    // Tips/Good:Other.
    Handle<Component> AnyRef;
    std::vector<Handle<Node>> Cells;
    std::vector<Handle<Marker>> Markers;
    std::vector<Mode> Modes;
    std::vector<float> Weights;
    std::vector<std::string> Words;
    std::vector<Entry> Entries;
    Entry Single;

    // These three are left out of the field table, so neither a template nor a clone sets them.
    // What they hold comes only from this object's own Awake.
    int awakeCount = 0;
    bool targetSetInAwake = false;
    int cellsInAwake = 0;

    std::string_view TypeName() const override { return "Probe"; }
    static void Fields(FieldTable<Probe>& f) {
        // Adds the base class's fields and operations; without it Count would be an unknown field
        // on Probe.
        f.Base<ProbeBase>();
        f("Speed", &Probe::Speed)("Flag", &Probe::Flag)("Label", &Probe::Label)("Tint", &Probe::Tint);
        f("Offset", &Probe::Offset)("Extent", &Probe::Extent);
        f.Enum("Mode", &Probe::Mode_, {"Idle", "Run", "Jump"});
        f.EnumValues("Dir", &Probe::Dir, {{"None", -1}, {"Up", 0}, {"Down", 1}});
        f("Icon", &Probe::Icon)("Target", &Probe::Target)("MarkerRef", &Probe::MarkerRef)("AnyRef", &Probe::AnyRef);
        f("Cells", &Probe::Cells)("Markers", &Probe::Markers)("Weights", &Probe::Weights)("Words", &Probe::Words);
        f.Enum("Modes", &Probe::Modes, {"Idle", "Run", "Jump"});
        f("Entries", &Probe::Entries)("Single", &Probe::Single);
    }

protected:
    // Looks at the references while the hook runs. If components were woken before their
    // references were resolved, the target would be null here and the cell count 0.
    void Awake() override {
        ++awakeCount;
        targetSetInAwake = Target.Get() != nullptr;
        cellsInAwake = int(Cells.size());
    }
};

// Gives each test a world and a library of parsed templates, both empty at the start. Templates
// that refer to each other must be added before the outer one is instantiated.
class TemplateTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, because the component registry is static and outlives the
    // single tests.
    static void SetUpTestSuite() {
        RegisterEngineComponents();
        Registry::Register<Marker>("Marker");
        Registry::Register<Other>("Other");
        Registry::Register<Probe>("Probe");
    }
    void SetUp() override {
        Log::SetQuiet(true);
        // The lambda captures this fixture, so TearDown has to remove it before the object is
        // destroyed. A name that is not in the library gives null, which is reported as an unknown
        // template.
        Templates::SetResolver([this](std::string_view tag, std::string_view name) -> std::shared_ptr<const Template> {
            auto it = library.find(std::string(tag) + ":" + std::string(name));
            return it == library.end() ? nullptr : it->second;
        });
    }
    void TearDown() override { Templates::SetResolver(nullptr); }

    // Parses the text and stores it under tag:name, the key the resolver builds. Adding the same
    // name again replaces the earlier entry.
    std::shared_ptr<Template> Add(const std::string& tag, const std::string& name, const std::string& xml) {
        auto t = Template::Parse(xml, name + ".tmpl", tag);
        library[tag + ":" + name] = t;
        return t;
    }

    World world;
    std::map<std::string, std::shared_ptr<const Template>> library;
};

// Target and Cells name nodes that come later in the document, so references can be resolved only
// after the whole tree is made. The range in Cells expands to 49 paths, one for each cell of the
// repeat. In List the pitch is added to the node's own position, so Row2 stands at 100 - 2 * 80 =
// 20 less the further 80 that...
constexpr const char* kBoard = R"(<template>
  <node name="Board" size="1080,2340" tag="page">
    <Probe Count="3" Speed="0.25" Flag="true" Label="Day {i}" Tint="#ff800080" Offset="1,2,3" Extent="4,5"
           Mode="Jump" Dir="None" Icon="ui:panel_blue" Target="Grid" MarkerRef="Tips/Good"
           AnyRef="Tips/Good:Other" Cells="Grid/cell_{0..48}" Weights="0.5; 1; 2">
      <Markers>
        <item>Tips/Good</item>
        <item>Tips/Great:Marker</item>
      </Markers>
      <Modes>Run; Idle</Modes>
      <Words><item>a; b</item><item>c</item></Words>
      <Entries>
        <item Kind="Run" Template="fx:Boom" At="Tips"/>
        <item Kind="Jump"/>
      </Entries>
      <Single Kind="Run" At="."/>
    </Probe>
    <node name="Grid" position="0,-100">
      <repeat count="49" columns="7" pitch="180,-180">
        <node name="cell_{i}" position="-540,540" size="170,170">
          <Marker Id="7"/>
          <Probe Label="cell {row},{col}" Target="Grid/cell_{i}"/>
        </node>
      </repeat>
    </node>
    <node name="List"><repeat count="3" pitch="0,-80"><node name="Row{i}" position="0,100"/></repeat></node>
    <node name="Tips" active="false" opacity="0.5">
      <node name="Good" rotation="90" scale="2" pivot="0,1"><Marker Id="1"/><Other/></node>
      <node name="Great"><Marker Id="2" enabled="false"/></node>
    </node>
    <instance template="Button" name="Play" position="10,20">
      <set target="Label:Marker" Id="42"/>
      <Probe Target="Tips"/>
    </instance>
  </node>
</template>)";

// Made to be changed from outside: the instance in the board overrides its position, sets the Id
// on Label and adds a second Probe, while the size and the first Probe stay as written here.
constexpr const char* kButton = R"(<template>
  <node name="Button" position="1,1" size="300,100">
    <Marker Id="5"/>
    <node name="Label"><Marker Id="6"/></node>
    <Probe Target="Label"/>
  </node>
</template>)";

TEST_F(TemplateTest, InstantiateSetsEveryKindOfFieldBeforeAwake) {
    Add("ui", "Button", kButton);
    auto t = Add("ui", "Board", kBoard);
    LogCapture cap;
    ASSERT_EQ(t->ErrorCount(), 0) << (cap.Errors().empty() ? "" : cap.Errors()[0]);
    Node* board = Templates::Instantiate(*t, &world.SceneRoot());
    ASSERT_NE(board, nullptr);
    // The text after the check is evaluated only when the check fails, and then there is a first
    // error to show.
    EXPECT_TRUE(cap.Errors().empty()) << cap.Errors()[0];
    EXPECT_EQ(board->Name(), "Board");
    EXPECT_EQ(board->Tag(), "page");
    EXPECT_EQ(board->Size(), (Vec2{1080, 2340}));

    auto* p = board->Get<Probe>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->awakeCount, 1);
    EXPECT_TRUE(p->targetSetInAwake);
    EXPECT_EQ(p->cellsInAwake, 49);
    EXPECT_EQ(p->Count, 3);  // a base class's field
    EXPECT_FLOAT_EQ(p->Speed, 0.25f);
    EXPECT_TRUE(p->Flag);
    EXPECT_EQ(p->Label, "Day {i}");  // outside a repeat nothing is replaced
    // The digits are read as red, green, blue, alpha: ff, 80, 00, 80 become 255, 128, 0, 128.
    EXPECT_EQ(p->Tint, Color::Rgba8(255, 128, 0, 128));
    EXPECT_EQ(p->Offset, (Vec3{1, 2, 3}));
    EXPECT_EQ(p->Extent, (Vec2{4, 5}));
    EXPECT_EQ(p->Mode_, Mode::Jump);
    EXPECT_EQ(p->Dir, Direction::None);
    EXPECT_EQ(p->Icon, (AssetRef{"ui", "panel_blue"}));
    EXPECT_EQ(p->Target.Get(), board->Find("Grid"));
    // Tips/Good holds both a Marker and an Other. Without a type in the text, the type of the
    // handle decides which one is taken.
    EXPECT_EQ(p->MarkerRef.Get(), board->Find("Tips/Good")->Get<Marker>());
    EXPECT_EQ(p->AnyRef.Get(), board->Find("Tips/Good")->Get<Other>());
    ASSERT_EQ(p->Cells.size(), 49u);
    for (int i = 0; i < 49; ++i) EXPECT_EQ(p->Cells[i].Get(), board->Find("Grid/cell_" + std::to_string(i)));
    ASSERT_EQ(p->Markers.size(), 2u);
    EXPECT_EQ(p->Markers[1]->Id, 2);
    EXPECT_EQ(p->Modes, (std::vector<Mode>{Mode::Run, Mode::Idle}));
    EXPECT_EQ(p->Weights, (std::vector<float>{0.5f, 1, 2}));
    // Text written in an item element is one entry, semicolon included, while a list in an
    // attribute is split at semicolons, as for Weights.
    EXPECT_EQ(p->Words, (std::vector<std::string>{"a; b", "c"}));
    ASSERT_EQ(p->Entries.size(), 2u);
    EXPECT_EQ(p->Entries[0].Kind, Mode::Run);
    EXPECT_EQ(p->Entries[0].Template.Text(), "fx:Boom");
    EXPECT_EQ(p->Entries[0].At.Get(), board->Find("Tips"));
    EXPECT_EQ(p->Entries[1].Kind, Mode::Jump);
    // An attribute left out keeps the struct's default, and an empty reference is not an error.
    EXPECT_FALSE(p->Entries[1].At.IsSet());
    // A single dot stands for the node that holds the component.
    EXPECT_EQ(p->Single.At.Get(), board);

    // The repeat: 7 x 7 cells, 180 apart, index, row and column replaced in names, texts and paths.
    Node* grid = board->Find("Grid");
    ASSERT_EQ(grid->ChildCount(), 49u);
    // With 7 columns, copy 8 is in row 1, column 1: x is -540 + 180 = -360 and y is 540 - 180 =
    // 360. Copy 48 is in row 6, column 6, and lands at 540, -540.
    Node* c8 = grid->Child(8);
    EXPECT_EQ(c8->Name(), "cell_8");
    EXPECT_EQ(c8->LocalPosition(), (Vec3{-360, 360, 0}));
    EXPECT_EQ(grid->Child(48)->LocalPosition(), (Vec3{540, -540, 0}));
    EXPECT_EQ(c8->Get<Probe>()->Label, "cell 1,1");
    EXPECT_EQ(c8->Get<Probe>()->Target.Get(), c8);
    EXPECT_EQ(c8->Get<Marker>()->Id, 7);
    // Without columns the copies stand in a line, one pitch apart.
    EXPECT_EQ(board->Find("List/Row2")->LocalPosition(), (Vec3{0, -60, 0}));

    // Node attributes.
    Node* tips = board->Find("Tips");
    EXPECT_FALSE(tips->ActiveSelf());
    EXPECT_FLOAT_EQ(tips->Opacity(), 0.5f);
    Node* good = board->Find("Tips/Good");
    EXPECT_FLOAT_EQ(good->LocalRotation(), 90);
    // A single number scales x and y and leaves z at 1.
    EXPECT_EQ(good->LocalScale(), (Vec3{2, 2, 1}));
    EXPECT_EQ(good->Pivot(), (Vec2{0, 1}));
    EXPECT_FALSE(board->Find("Tips/Great")->Get<Marker>()->Enabled());

    // The instance: its own references read from its own root; the outer file's attributes, set
    // and extra components win.
    Node* play = board->Find("Play");
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->LocalPosition(), (Vec3{10, 20, 0}));
    // The instance gives no size, so the one written in Button remains, while its position of 1,1
    // was replaced.
    EXPECT_EQ(play->Size(), (Vec2{300, 100}));
    EXPECT_EQ(play->Find("Label")->Get<Marker>()->Id, 42);
    std::vector<Probe*> probes;
    play->GetAllInChildren(probes, true);
    // The template's own Probe comes first and the one added by the instance second. Their targets
    // start from different roots: Label is found under the button, Tips under the board.
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_EQ(probes[0]->Target.Get(), play->Find("Label"));
    EXPECT_EQ(probes[1]->Target.Get(), tips);
    // Operations of a base class are callable by name.
    EXPECT_TRUE(Registry::Invoke(*board, "Bump"));
    // Count was 3 from the template, and one call makes it 4.
    EXPECT_EQ(p->Count, 4);
}

// Every change below is made to the live tree after instantiation, so a clone rebuilt from the
// template text would fail the checks.
TEST_F(TemplateTest, CloneKeepsCurrentStateAndRemapsOnlyInnerReferences) {
    Add("ui", "Button", kButton);
    auto t = Add("ui", "Board", kBoard);
    Node* outside = world.CreateNode("Outside");
    Node* board = Templates::Instantiate(*t, nullptr);
    ASSERT_NE(board, nullptr);
    auto* p = board->Get<Probe>();
    // Change the live state away from the template.
    p->Speed = 9;
    // This handle pointed inside the board, and now points to a component outside it, so the clone
    // has to keep it as it is.
    p->AnyRef = Handle<Component>(&outside->Add<Other>());
    p->Entries[1].At = outside->Self();
    board->Find("Grid/cell_3")->SetActive(false);
    board->Find("Grid/cell_4")->SetLocalPosition({1, 2, 3});
    board->Find("Grid/cell_4")->Get<Marker>()->SetEnabled(false);
    auto& anim = board->Find("Tips/Good")->Add<Animator>();
    AnimClip clip;
    clip.name = "Pulse";
    clip.loop = true;
    clip.tracks.push_back({"", AnimProp::Scale, "", "", {{0, 1}, {1, 2}}});
    anim.AddClip(clip);
    anim.AddState({"Pulse", "Pulse", 1});
    // Starts half a second into the clip, a time that the copy must carry over instead of starting
    // at 0.
    anim.Play("Pulse", 0.5f);

    // The copy is placed under the very node that some references point to. That node is still
    // outside the copied tree, so those references must not be remapped.
    Node* copy = Templates::Clone(*board, outside);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Parent(), outside);
    auto* q = copy->Get<Probe>();
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p);
    EXPECT_FLOAT_EQ(q->Speed, 9);
    // One, not two: the counter is not a field, so the copy shows only its own waking. The next
    // check shows that references were remapped before it.
    EXPECT_EQ(q->awakeCount, 1);
    EXPECT_TRUE(q->targetSetInAwake);
    // Inside references point into the copy...
    EXPECT_EQ(q->Target.Get(), copy->Find("Grid"));
    EXPECT_EQ(q->MarkerRef.Get(), copy->Find("Tips/Good")->Get<Marker>());
    ASSERT_EQ(q->Cells.size(), 49u);
    EXPECT_EQ(q->Cells[17].Get(), copy->Find("Grid/cell_17"));
    EXPECT_EQ(q->Markers[1].Get(), copy->Find("Tips/Great")->Get<Marker>());
    EXPECT_EQ(q->Entries[0].At.Get(), copy->Find("Tips"));
    EXPECT_EQ(q->Single.At.Get(), copy);
    EXPECT_EQ(copy->Find("Grid/cell_5")->Get<Probe>()->Target.Get(), copy->Find("Grid/cell_5"));
    // ...references outside stay.
    EXPECT_EQ(q->AnyRef.Get(), outside->Get<Other>());
    EXPECT_EQ(q->Entries[1].At.Get(), outside);
    // Current state of nodes and components.
    EXPECT_FALSE(copy->Find("Grid/cell_3")->ActiveSelf());
    EXPECT_EQ(copy->Find("Grid/cell_4")->LocalPosition(), (Vec3{1, 2, 3}));
    EXPECT_FALSE(copy->Find("Grid/cell_4")->Get<Marker>()->Enabled());
    EXPECT_FALSE(copy->Find("Tips")->ActiveSelf());
    // The 42 came from the instance's set element; Button itself says 6.
    EXPECT_EQ(copy->Find("Play/Label")->Get<Marker>()->Id, 42);
    auto* anim2 = copy->Find("Tips/Good")->Get<Animator>();
    ASSERT_NE(anim2, nullptr);
    EXPECT_EQ(anim2->CurrentState(), "Pulse");
    EXPECT_FLOAT_EQ(anim2->StateTime(), 0.5f);
    ASSERT_NE(anim2->FindClip("Pulse"), nullptr);
    // The source is untouched.
    EXPECT_EQ(p->Target.Get(), board->Find("Grid"));
    EXPECT_EQ(board->Find("Grid")->ChildCount(), 49u);
}

// The new parent lies inside the tree being copied. If the copy were attached and then met while
// walking B's children, it would be copied into itself.
TEST_F(TemplateTest, CloneUnderItselfCopiesTheTreeOnce) {
    Node* a = world.CreateNode("A");
    a->AddChild("B")->AddChild("C");
    // The reference goes two levels down, so it also shows that remapping works when source and
    // copy end up in one tree.
    a->Add<Probe>().Target = a->Find("B/C")->Self();
    Node* copy = Templates::Clone(*a, a->Find("B"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Parent(), a->Find("B"));
    EXPECT_EQ(copy->Find("B")->ChildCount(), 1u);  // only C: the copy itself is not copied again
    EXPECT_EQ(copy->Get<Probe>()->Target.Get(), copy->Find("B/C"));
}

TEST_F(TemplateTest, CloneReportsUnregisteredComponents) {
    // It does not override TypeName, so the error can only call it Component, the base class's
    // name.
    class Unlisted : public Component {};
    Node* a = world.CreateNode("A");
    a->Add<Unlisted>();
    a->Add<Marker>().Id = 3;
    LogCapture cap;
    Node* copy = Templates::Clone(*a, nullptr);
    EXPECT_TRUE(cap.Contains("Templates Clone error: component Component on A is not registered"));
    // Only the Marker is made in the copy; the component that cannot be copied does not stop the
    // others.
    EXPECT_EQ(copy->ComponentCount(), 1u);
    EXPECT_EQ(copy->Get<Marker>()->Id, 3);
}

// The clips, states and transitions are child elements of the component instead of fields. The
// test steps through a full round: Idle, then Play on a trigger, then back to Idle when the clip
// has ended. The keys are separated by commas in one place and by spaces in another, and both
// forms must be read.
TEST_F(TemplateTest, AnimatorReadsClipsStatesAndTransitions) {
    auto t = Add("ui", "Tip", R"(<template>
  <node name="Tip">
    <Animator DefaultState="Idle" Speed="2">
      <clip name="Idle" loop="true"/>
      <clip name="Play" length="1">
        <track path="Banner" prop="Opacity" keys="0:0, 0.5:1 1:0"/>
        <track path="Banner" prop="Field" component="Marker" field="Id" keys="0:0 1:10"/>
        <event time="1" handler="Bump"/>
      </clip>
      <state name="Idle"/>
      <state name="Play" clip="Play"/>
      <transition to="Play"><condition param="Play" op="If"/></transition>
      <transition from="Play" to="Idle" exitTime="true"/>
    </Animator>
    <Probe/>
    <node name="Banner"><Marker/></node>
  </node>
</template>)");
    ASSERT_EQ(t->ErrorCount(), 0);
    Node* tip = Templates::Instantiate(*t, nullptr);
    auto* a = tip->Get<Animator>();
    EXPECT_FLOAT_EQ(a->Speed, 2);
    world.RunFrames(2, 0.1f);
    EXPECT_EQ(a->CurrentState(), "Idle");
    a->SetTrigger("Play");
    world.RunFrames(1, 0.1f);  // enters Play and advances 0.2 s at speed 2
    EXPECT_EQ(a->CurrentState(), "Play");
    // One frame of 0.1 s at speed 2 reaches 0.2 s. Opacity goes from 0 to 1 in 0.5 s, so it stands
    // at 0.2 / 0.5 = 0.4.
    EXPECT_NEAR(tip->Find("Banner")->Opacity(), 0.4f, 1e-4);
    // Four more frames add 0.8 s and bring the clip to its end at 1 s. There the event fires once,
    // calling Bump on the Probe, and the field track reaches its last key, 10.
    world.RunFrames(4, 0.1f);
    EXPECT_EQ(tip->Get<Probe>()->Count, 1);  // the event at the clip's end
    EXPECT_EQ(tip->Find("Banner")->Get<Marker>()->Id, 10);
    // The transition back waits for the clip's end, so it is taken in the frame after the end is
    // reached.
    world.RunFrames(1, 0.1f);
    EXPECT_EQ(a->CurrentState(), "Idle");
}

// Each case puts one fault into an otherwise good document. Some faults show while parsing and
// others, such as broken references, only while instantiating, so the log is captured around both
// steps.
TEST_F(TemplateTest, ErrorsNameTheTemplateAndLineAndTheRestStillLoads) {
    struct Case {
        const char* body;  // placed on line 3 of the document
        const char* message;
    };
    const Case cases[] = {
        {R"(<Marker Foo="1"/>)", "Template Case.tmpl:3: unknown field 'Foo' on Marker"},
        {R"(<Pictur/>)", "Template Case.tmpl:3: unknown component type 'Pictur'"},
        {R"(<Marker Id="big"/>)", "Template Case.tmpl:3: bad value 'big' for field 'Id' on Marker (expected a whole number)"},
        {R"(<Probe Tint="red"/>)", "Template Case.tmpl:3: bad value 'red' for field 'Tint' on Probe (expected #RRGGBB or #RRGGBBAA)"},
        {R"(<Probe Mode="Fly"/>)", "Template Case.tmpl:3: bad value 'Fly' for field 'Mode' on Probe (expected one of Idle Run Jump)"},
        {R"(<Probe Target="Kid/Nope"/>)", "Template Case.tmpl:3: broken reference 'Kid/Nope' in field 'Target' on Probe"},
        {R"(<Probe MarkerRef="Kid:Other"/>)", "Template Case.tmpl:3: 'Kid:Other' is not a Marker (field 'MarkerRef' on Probe)"},
        {R"(<Probe MarkerRef="."/>)", "Template Case.tmpl:3: no Marker on '.' (field 'MarkerRef' on Probe)"},
        {R"(<Probe Entries="x"/>)", "Template Case.tmpl:3: field 'Entries' on Probe is a struct: write it as a child element"},
        {R"(<Probe><Entries><item Kind="Fly"/></Entries></Probe>)", "Template Case.tmpl:3: bad value 'Fly' for field 'Kind' on Probe.Entries"},
        {R"(<node nme="x"/>)", "Template Case.tmpl:3: unknown attribute 'nme' on <node>"},
        {R"(<node position="1"/>)", "Template Case.tmpl:3: bad value '1' for attribute 'position' (expected x,y or x,y,z)"},
        {R"(<instance template="Missing"/>)", "Template Case.tmpl:3: unknown template 'Missing'"},
        {R"(<repeat count="-1"><node/></repeat>)", "Template Case.tmpl:3: bad value '-1' for attribute 'count'"},
        {R"(<Animator><clip name="A"><track prop="Size"/></clip></Animator>)", "Template Case.tmpl:3: bad prop 'Size' on <track>"},
        {R"(<Animator DefaultState="Nope"/>)", "Template Case.tmpl:3: DefaultState 'Nope' is not a state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string xml = std::string("<template>\n<node name=\"Case\">\n") + c.body +
                                "\n<node name=\"Kid\"><Other/></node>\n<node name=\"Good\"><Marker Id=\"9\"/></node>\n</node>\n</template>";
        LogCapture cap;
        auto t = Template::Parse(xml, "Case.tmpl");
        Node* n = Templates::Instantiate(*t, nullptr);
        ASSERT_NE(n, nullptr);
        // If the count is wrong but not zero, there are at least two errors, so showing the second
        // one is within bounds.
        ASSERT_EQ(cap.Errors().size(), 1u) << (cap.Errors().empty() ? "no error" : cap.Errors()[1]);
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix; the message may continue after it.
        EXPECT_EQ(cap.Errors()[0].rfind(c.message, 0), 0u) << cap.Errors()[0];
        // What is fine around the fault is made.
        ASSERT_NE(n->Find("Kid"), nullptr);
        ASSERT_NE(n->Find("Good"), nullptr);
        EXPECT_EQ(n->Find("Good")->Get<Marker>()->Id, 9);
        n->DestroyImmediate();
    }
}

TEST_F(TemplateTest, BrokenDocumentsAndSelfContainingTemplatesMakeNothingButDoNotCrash) {
    LogCapture cap;
    auto bad = Template::Parse("<template>\n<node name=\"A\">\n<node>\n</template>", "Bad.tmpl");
    // Parse returns an object even for a broken document, only without a root, so it can be
    // dereferenced and passed on.
    EXPECT_EQ(bad->Root(), nullptr);
    EXPECT_EQ(Templates::Instantiate(*bad, nullptr), nullptr);
    EXPECT_TRUE(cap.Contains("Template Bad.tmpl:4: not well-formed XML"));

    // The instance names no tag, yet finds Loop under ui, the tag of the template it stands in.
    // Without a check for templates already being made this would recurse without end.
    auto loop = Add("ui", "Loop", "<template><node><Marker/><instance template=\"Loop\"/></node></template>");
    Node* n = Templates::Instantiate(*loop, nullptr);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->ChildCount(), 0u);  // the inner copy of itself is cut
    EXPECT_NE(n->Get<Marker>(), nullptr);
    EXPECT_TRUE(cap.Contains("Template Loop.tmpl:1: contains itself"));
}

// Parses a text, stores the value in a component, reads it back and formats it again. The decimal
// numbers are ones a float holds exactly, such as 0.125 and 3.5, so the text can be compared
// letter by letter.
TEST_F(TemplateTest, FieldTextFormsRoundTrip) {
    const TypeInfo* info = Registry::Find("Probe");
    ASSERT_NE(info, nullptr);
    Node* n = world.CreateNode("N");
    auto& p = n->Add<Probe>();
    struct Case {
        const char* field;
        const char* text;
    };
    const Case cases[] = {{"Speed", "0.125"}, {"Flag", "true"},          {"Tint", "#10203040"}, {"Offset", "1,-2,3.5"},
                          {"Mode", "Run"},    {"Dir", "Down"},           {"Icon", "fx:Boom"},   {"Label", "a b"},
                          {"Extent", "3,4"},  {"Count", "-12"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const FieldInfo* f = info->FindField(c.field);
        ASSERT_NE(f, nullptr);
        FieldValue v;
        ASSERT_TRUE(FieldText::Parse(*f, c.text, v));
        // Setting and reading go through the field table, so a wrong accessor shows up as well as
        // a wrong text form.
        f->set(p, v);
        EXPECT_EQ(FieldText::Format(*f, f->get(p)), c.text);
    }
    p.Cells = {n->Self(), Handle<Node>()};
    // Entries are joined by a semicolon and a space, and an empty handle becomes empty text, so
    // its place in the list is kept.
    EXPECT_EQ(std::get<std::string>(info->FindField("Cells")->get(p)), "N; ");
}

}  // namespace

namespace {

// Hostile nesting: far deeper than the stack allows if reading, making or freeing recursed per
// level. The deep part is left out with one error line; the shallow part is made.
TEST_F(TemplateTest, NestingBeyondTheDepthLimitIsLeftOutWithoutExhaustingTheStack) {
    constexpr int kDeep = 20000;
    std::string xml = "<template>";
    for (int i = 0; i < kDeep; ++i) xml += "<node name=\"n\">";
    for (int i = 0; i < kDeep; ++i) xml += "</node>";
    xml += "</template>";
    LogCapture cap;
    auto t = Template::Parse(xml, "Deep.tmpl");
    ASSERT_NE(t->Root(), nullptr);
    // There is one node on each level, so the number of nodes kept equals the depth limit.
    EXPECT_EQ(t->NodeCount(), size_t(Template::kMaxDepth));
    ASSERT_EQ(cap.Errors().size(), 1u);
    EXPECT_NE(cap.Errors()[0].find("nest deeper than 64 levels"), std::string::npos) << cap.Errors()[0];
    Node* n = Templates::Instantiate(*t, nullptr);
    ASSERT_NE(n, nullptr);
    int depth = 1;
    // Walks down in a loop, following the only child, and counts the levels that were really made.
    for (Node* c = n; c->ChildCount() > 0; c = c->Child(0)) ++depth;
    EXPECT_EQ(depth, Template::kMaxDepth);
    n->DestroyImmediate();

    // Nested instances add up too: the made tree stops at a bound of its own.
    cap.Clear();
    std::string chain = "<template><node name=\"c\">";
    // Each link nests one c and 62 n nodes, so with the instance it reaches 64 levels and just
    // fits the limit for one document.
    for (int i = 0; i < Template::kMaxDepth - 2; ++i) chain += "<node name=\"n\">";
    chain += "<instance template=\"Chain{next}\"/>";
    for (int i = 0; i < Template::kMaxDepth - 2; ++i) chain += "</node>";
    chain += "</node></template>";
    // Ten links of 63 nodes would nest 630 deep. The bound of 256 is passed in the fifth link,
    // since four make only 252, so the last link's reference to a template that was never added is
    // not reached.
    for (int k = 0; k < 10; ++k) {
        std::string x = chain;
        x.replace(x.find("{next}"), 6, std::to_string(k + 1));
        Add("ui", "Chain" + std::to_string(k), x);
    }
    Node* c = Templates::Instantiate(*library["ui:Chain0"], nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(cap.Contains("objects nest deeper than 256 levels")) << (cap.Errors().empty() ? "" : cap.Errors()[0]);
    c->DestroyImmediate();
}

TEST_F(TemplateTest, RangesAreCheckedWithoutOverflowAndEndAtTheLargestInt) {
    struct Case {
        const char* range;
        size_t items;  // 0: refused
        const char* last;
    };
    // The first range holds 2^32 numbers, a count that an int cannot hold. From 0 to 20000 is
    // 20001 items, one over the budget, while from 1 it is exactly 20000. In the ranges that end
    // at 2147483647, a loop that raised an int past the last value would overflow instead of
    // stopping.
    const Case cases[] = {
        {"{-2147483648..2147483647}", 0, ""},
        {"{2147483647..-2147483648}", 0, ""},
        {"{0..100001}", 0, ""},
        {"{0..20000}", 0, ""},
        {"{1..20000}", 20000, "w20000"},
        {"{2147483647..2147483647}", 1, "w2147483647"},
        {"{2147483640..2147483647}", 8, "w2147483647"},
        {"{-2147483648..-2147483646}", 3, "w-2147483646"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        LogCapture cap;
        // The letter before the range becomes part of each item, which is why the expected last
        // entries begin with w.
        auto t = Template::Parse(std::string("<template><node><Probe Words=\"w") + c.range + "\"/></node></template>", "R.tmpl");
        Node* n = Templates::Instantiate(*t, nullptr);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->Get<Probe>()->Words.size(), c.items);
        // A refused range leaves the list empty and logs one error; it is not cut down to the part
        // that would fit.
        EXPECT_EQ(cap.Errors().size(), c.items ? 0u : 1u);
        // Calling back on an empty vector is undefined, so refused ranges skip this check.
        if (c.items) {
            EXPECT_EQ(n->Get<Probe>()->Words.back(), c.last);
        }
        n->DestroyImmediate();
    }
}

// Each kind of fan-out stops at the one budget of its template, with one error line.
TEST_F(TemplateTest, ExpansionStopsAtTheTemplatesBudget) {
    Add("ui", "Leaf", "<template><node name=\"leaf\"/></template>");
    // Fan1 alone makes 1001 objects, Fan2 more than a million, and the instances case repeats Fan2
    // 1000 times. No single repeat is large, so the count has to be kept across nested templates.
    Add("ui", "Fan1", "<template><node><repeat count=\"1000\"><instance template=\"Leaf\"/></repeat></node></template>");
    Add("ui", "Fan2", "<template><node><repeat count=\"1000\"><instance template=\"Fan1\"/></repeat></node></template>");
    struct Case {
        const char* what;
        std::string xml;
        const char* message;
    };
    // Two copies fit into the 1048576 bytes, but three would need 1050000. The text budget is
    // therefore spent long before the item or object budget.
    const std::string longText(350000, 'x');
    std::string manyRanges, manyNodes, manyItems;
    // Each of these ranges yields a single value, so all of them together still make one item. The
    // budget on items would not stop them; the limit of 4 ranges does.
    for (int i = 0; i < 60000; ++i) manyRanges += "{0..0}";
    for (int i = 0; i < 30000; ++i) manyNodes += "<node/>";
    for (int i = 0; i < 30000; ++i) manyItems += "<item>w</item>";
    const char* items = "expansion budget of 20000 items or 1048576 bytes of text is spent";
    const Case cases[] = {
        {"ranges", "<template><node><Probe Words=\"{0..999}-{0..999}\"/></node></template>", items},
        {"a long text in a range", "<template><node><Probe Words=\"" + longText + "{0..9999}\"/></node></template>", items},
        {"ranges in ranges", "<template><node><Probe Words=\"" + manyRanges + "\"/></node></template>",
         "(expected at most 4 ranges {first..last} in one item)"},
        {"list items", "<template><node><Probe><Words>" + manyItems + "</Words></Probe></node></template>", items},
        {"elements", "<template><node>" + manyNodes + "</node></template>", "expansion budget of 20000 elements is spent"},
        {"repeats", "<template><node><repeat count=\"100000\"><node><repeat count=\"100000\"><node/></repeat></node></repeat></node></template>",
         "expansion budget of 20000 objects is spent"},
        {"instances", "<template><node><repeat count=\"1000\"><instance template=\"Fan2\"/></repeat></node></template>",
         "expansion budget of 20000 objects is spent"},
        {"a long text repeated", "<template><node><repeat count=\"100000\"><node><Probe Label=\"" + longText + "\"/></node></repeat></node></template>",
         "expansion budget of 1048576 bytes of text is spent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture cap;
        auto t = Template::Parse(c.xml, "Big.tmpl", "ui");
        Node* n = Templates::Instantiate(*t, nullptr);
        ASSERT_NE(n, nullptr);
        size_t made = 0;
        // A lambda cannot name itself, so it receives itself as a parameter. The explicit return
        // type is needed because the body calls it before a type could be deduced.
        auto count = [&](auto& self, Node& x) -> void {
            ++made;
            for (size_t i = 0; i < x.ChildCount(); ++i) self(self, *x.Child(i));
        };
        count(count, *n);
        // The bound allows one object more than the budget, so up to 20001 nodes pass.
        EXPECT_LE(made, Template::kExpansionBudget + 1);
        size_t text = 0;
        auto texts = [&](auto& self, Node& x) -> void {
            if (Probe* p = x.Get<Probe>()) {
                EXPECT_LE(p->Words.size(), Template::kExpansionBudget);
                // Labels and words are added up over the whole tree, because the text budget
                // belongs to the template and not to one component.
                text += p->Label.size();
                for (const std::string& w : p->Words) text += w.size();
            }
            for (size_t i = 0; i < x.ChildCount(); ++i) self(self, *x.Child(i));
        };
        texts(texts, *n);
        EXPECT_LE(text, Template::kTextBudget);
        // Expansion has to stop quietly after the first report; an error for each refused object
        // would flood the log.
        ASSERT_EQ(cap.Errors().size(), 1u);
        EXPECT_NE(cap.Errors()[0].find(c.message), std::string::npos) << cap.Errors()[0];
        // The error must name the outermost template, even where the objects come from Fan2 or
        // Leaf inside it.
        EXPECT_EQ(cap.Errors()[0].rfind("Template Big.tmpl", 0), 0u) << cap.Errors()[0];
        n->DestroyImmediate();
    }
}

}  // namespace
