// Making object trees from templates, against building the same tree by hand in code, and copying
// a live tree. The figure is the ratio of Instantiate to the hand-built reference.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/AllocCounter.h"
#include "engine/anim/Animator.h"
#include "engine/anim/TweenAnimation.h"
#include "engine/content/Templates.h"
#include "engine/scene/EngineComponents.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/ui/Picture.h"
#include "game/app/Gallery.h"

namespace {

// Stands in for a board or screen class: references into its own tree.
class BenchBoard : public eng::Component {
public:
    eng::Handle<eng::Node> TsGrid;
    std::vector<eng::Handle<eng::Node>> Cells;
    std::vector<eng::Handle<eng::Animator>> Tips;
    std::vector<eng::Handle<eng::Picture>> Icons;
    int Day = 0;
    std::string Title;
    std::string_view TypeName() const override { return "BenchBoard"; }
    // The names given here are the attribute names BoardXml writes on <BenchBoard>, so renaming
    // one side without the other breaks the link. BuildByHand bypasses this table and fills the
    // members directly.
    static void Fields(eng::FieldTable<BenchBoard>& f) {
        f("TsGrid", &BenchBoard::TsGrid)("Cells", &BenchBoard::Cells)("Tips", &BenchBoard::Tips)("Icons", &BenchBoard::Icons);
        f("Day", &BenchBoard::Day)("Title", &BenchBoard::Title);
    }
};

constexpr const char* kSkillButton = R"(<template>
  <node name="SkillBtn" size="200,200">
    <Picture Sprite="ui:btn_round" Color="#ffffff"/>
    <node name="Icon" size="120,120"><Picture Sprite="ui:skill_chick"/></node>
    <node name="Gauge" size="180,20" position="0,-90"><Picture Color="#40c040" FillAmount="0.5"/></node>
    <node name="Cost" position="60,60"><Picture Color="#000000"/></node>
  </node>
</template>)";

// 202 nodes: 49 cells with an icon each, 6 animated banners, 4 nested instances, a top bar and 60
// tweened effect slots.
std::string BoardXml() {
    // Positions, sizes and counts here are repeated as plain numbers in BuildByHand. Change both
    // together, or the two benchmarks no longer build the same tree and their ratio means nothing.
    std::string x = R"(<template>
  <node name="Board" size="1080,2340">
    <BenchBoard TsGrid="Grid" Cells="Grid/cell_{0..48}" Tips="Tips/Tip{0..5}" Icons="Grid/cell_{0..48}/Icon" Day="3" Title="Day 3"/>
    <Picture Sprite="scene_bg:bg_1"/>
    <node name="Grid" position="0,-100">
      <repeat count="49" columns="7" pitch="180,-180">
        <node name="cell_{i}" position="-540,540" size="170,170">
          <node name="Icon" size="150,150"><Picture Sprite="unit:chick" Color="#ffffffc0"/></node>
        </node>
      </repeat>
    </node>
    <node name="Tips">
      <repeat count="6" pitch="0,120">
        <node name="Tip{i}" active="false">
          <Animator DefaultState="Idle">
            <clip name="Idle" loop="true"/>
            <clip name="Play" length="1.2">
              <track path="Text" prop="Opacity" keys="0:0 0.2:1 1:1 1.2:0"/>
              <track path="Text" prop="Scale" keys="0:0.5 0.2:1.1 0.3:1"/>
            </clip>
            <state name="Idle"/><state name="Play"/>
            <transition to="Play"><condition param="Play"/></transition>
            <transition from="Play" to="Idle" exitTime="true"/>
          </Animator>
          <node name="Text" size="600,120"><Picture Sprite="ui:tip_good"/></node>
        </node>
      </repeat>
    </node>
    <node name="Skills" position="0,-1000">
      <repeat count="4" pitch="220,0"><instance template="SkillBtn" name="Skill{i}" position="-330,0"/></repeat>
    </node>
    <node name="Top" position="0,1050" size="1080,200">
      <Picture Color="#ffe0b0"/>
)";
    // Item0 lands at x -480, Item4 at 0 and Item8 at 480, a row centred on the bar.
    for (int i = 0; i < 9; ++i)
        x += "      <node name=\"Item" + std::to_string(i) + "\" position=\"" + std::to_string(-480 + 120 * i) +
             ",0\" size=\"100,100\"><Picture Sprite=\"ui:coin\"/></node>\n";
    x += R"(    </node>
    <node name="Fx">
      <repeat count="60" columns="10" pitch="100,100">
        <node name="fx{i}" active="false"><TweenAnimation Type="LocalMoveY" EndValue="40,0" Duration="0.5" AutoPlay="false"/></node>
      </repeat>
    </node>
  </node>
</template>)";
    return x;
}

// Component types are registered before the templates are parsed, because reading an Animator
// looks up component types by name. The resolver is installed before the constructor ends, so it
// is in place before a benchmark instantiates the board with its nested SkillBtn.
struct Setup {
    Setup() {
        eng::RegisterEngineComponents();
        eng::Registry::Register<BenchBoard>("BenchBoard");
        skill = eng::Template::Parse(kSkillButton, "SkillBtn.tmpl", "ui");
        board = eng::Template::Parse(BoardXml(), "Board.tmpl", "ui");
        // The lambda keeps a pointer to this Setup, so the object must stay at one address for as
        // long as the resolver may be called. Names other than SkillBtn resolve to null.
        eng::Templates::SetResolver([this](std::string_view, std::string_view name) -> std::shared_ptr<const eng::Template> {
            return name == "SkillBtn" ? skill : nullptr;
        });
    }
    std::shared_ptr<eng::Template> skill, board;
};

// The first call registers and parses, and later calls return the same object. Benchmarks call it
// ahead of their loops so that this work stays out of the timings, and the static lifetime keeps
// the resolver's captured pointer valid.
Setup& S() {
    static Setup s;
    return s;
}

// Counts the node itself plus its whole subtree by recursion, so a node without children gives 1.
size_t CountNodes(const eng::Node& n) {
    size_t c = 1;
    for (size_t i = 0; i < n.ChildCount(); ++i) c += CountNodes(*n.Child(i));
    return c;
}

// An iteration makes the board, walks it once to count the nodes and destroys it.
// BM_HandBuiltBoard does the same walk and destruction, so these costs fall on both sides of the
// comparison.
void BM_TemplateInstantiateBoard(benchmark::State& state) {
    Setup& s = S();
    eng::World world;
    size_t nodes = 0;
    // Read after the world exists, so allocations made by the setup are left out. The counter
    // reported below is the growth since here divided by the iterations, teardown included.
    const uint64_t before = AllocCount();
    for (auto _ : state) {
        eng::Node* n = eng::Templates::Instantiate(*s.board, nullptr);
        nodes = CountNodes(*n);
        n->DestroyImmediate();
    }
    state.counters["nodes"] = double(nodes);
    state.counters["allocs"] = double(AllocCount() - before) / double(state.iterations());
}
BENCHMARK(BM_TemplateInstantiateBoard);

// The same tree made directly in code, fields set and references taken by hand.
eng::Node* BuildByHand(eng::World& world) {
    // The scope lasts until the function returns, so the whole tree, with its late Day and Title
    // values, is put together inside it.
    eng::World::ConstructionScope scope(world);
    eng::Node* root = world.CreateNode("Board");
    root->SetSize({1080, 2340});
    auto& board = root->Add<BenchBoard>();
    root->Add<eng::Picture>().Sprite = "scene_bg:bg_1";
    eng::Node* grid = root->AddChild("Grid");
    grid->SetLocalPosition({0, -100, 0});
    board.TsGrid = grid->Self();
    for (int i = 0; i < 49; ++i) {
        eng::Node* cell = grid->AddChild("cell_" + std::to_string(i));
        // Seven columns, filled row by row downwards, as the template's columns and pitch ask.
        // Cell 8 is column 1 of row 1 and sits at (-360, 360).
        cell->SetLocalPosition({-540.f + 180.f * float(i % 7), 540.f - 180.f * float(i / 7), 0});
        cell->SetSize({170, 170});
        eng::Node* icon = cell->AddChild("Icon");
        icon->SetSize({150, 150});
        auto& p = icon->Add<eng::Picture>();
        p.Sprite = "unit:chick";
        // An alpha of 192 is the c0 at the end of the template's #ffffffc0.
        p.Tint = eng::Color::Rgba8(255, 255, 255, 192);
        // Cells and Icons grow in step, so the same index in both lists belongs to one cell,
        // matching the order of the {0..48} ranges in the template.
        board.Cells.push_back(cell->Self());
        board.Icons.emplace_back(&p);
    }
    eng::Node* tips = root->AddChild("Tips");
    for (int i = 0; i < 6; ++i) {
        eng::Node* tip = tips->AddChild("Tip" + std::to_string(i));
        // The template's pitch of 0,120 written out: Tip0 is at y 0 and Tip5 at 600.
        tip->SetLocalPosition({0, 120.f * float(i), 0});
        tip->SetActive(false);
        auto& a = tip->Add<eng::Animator>();
        a.DefaultState = "Idle";
        eng::AnimClip idle;
        idle.name = "Idle";
        idle.loop = true;
        eng::AnimClip play;
        play.name = "Play";
        play.length = 1.2f;
        // Key pairs are time then value. Opacity rises from 0 to 1 over the first 0.2 seconds, so
        // it is 0.5 at 0.1, holds at 1 until second 1 and is back at 0 when the clip ends at 1.2.
        play.tracks.push_back({"Text", eng::AnimProp::Opacity, "", "", {{0, 0}, {0.2f, 1}, {1, 1}, {1.2f, 0}}});
        play.tracks.push_back({"Text", eng::AnimProp::Scale, "", "", {{0, 0.5f}, {0.2f, 1.1f}, {0.3f, 1}}});
        a.AddClip(idle);
        a.AddClip(play);
        // State and clip share a name here because the template's <state> elements leave out clip,
        // and the reader then uses the state's own name.
        a.AddState({"Idle", "Idle", 1});
        a.AddState({"Play", "Play", 1});
        // An empty source name means any state, so a nonzero Play parameter starts the banner. The
        // second transition has no conditions and waits for exit time, which returns to Idle once
        // the 1.2 second clip has run.
        a.AddTransition({"", "Play", {{"Play", eng::AnimCondition::Op::If, 0}}, false});
        a.AddTransition({"Play", "Idle", {}, true});
        eng::Node* text = tip->AddChild("Text");
        text->SetSize({600, 120});
        text->Add<eng::Picture>().Sprite = "ui:tip_good";
        board.Tips.emplace_back(&a);
    }
    eng::Node* skills = root->AddChild("Skills");
    skills->SetLocalPosition({0, -1000, 0});
    for (int i = 0; i < 4; ++i) {
        eng::Node* b = skills->AddChild("Skill" + std::to_string(i));
        // The four buttons sit at x -330, -110, 110 and 330. Their contents repeat kSkillButton by
        // hand, so a change to that template has to be copied here.
        b->SetLocalPosition({-330.f + 220.f * float(i), 0, 0});
        b->SetSize({200, 200});
        b->Add<eng::Picture>().Sprite = "ui:btn_round";
        eng::Node* icon = b->AddChild("Icon");
        icon->SetSize({120, 120});
        icon->Add<eng::Picture>().Sprite = "ui:skill_chick";
        eng::Node* gauge = b->AddChild("Gauge");
        gauge->SetSize({180, 20});
        gauge->SetLocalPosition({0, -90, 0});
        auto& g = gauge->Add<eng::Picture>();
        g.Tint = eng::Color::Rgba8(0x40, 0xc0, 0x40);
        g.FillAmount = 0.5f;
        eng::Node* cost = b->AddChild("Cost");
        cost->SetLocalPosition({60, 60, 0});
        cost->Add<eng::Picture>().Tint = eng::Color::Rgba8(0, 0, 0);
    }
    eng::Node* top = root->AddChild("Top");
    top->SetLocalPosition({0, 1050, 0});
    top->SetSize({1080, 200});
    top->Add<eng::Picture>().Tint = eng::Color::Rgba8(0xff, 0xe0, 0xb0);
    for (int i = 0; i < 9; ++i) {
        eng::Node* it = top->AddChild("Item" + std::to_string(i));
        it->SetLocalPosition({-480.f + 120.f * float(i), 0, 0});
        it->SetSize({100, 100});
        it->Add<eng::Picture>().Sprite = "ui:coin";
    }
    eng::Node* fx = root->AddChild("Fx");
    for (int i = 0; i < 60; ++i) {
        eng::Node* f = fx->AddChild("fx" + std::to_string(i));
        // Ten slots to a row: fx23 is column 3 of row 2, at (300, 200).
        f->SetLocalPosition({100.f * float(i % 10), 100.f * float(i / 10), 0});
        f->SetActive(false);
        auto& t = f->Add<eng::TweenAnimation>();
        t.Type = eng::TweenAnimation::Kind::LocalMoveY;
        t.EndValue = {40, 0, 0};
        t.Duration = 0.5f;
        t.AutoPlay = false;
    }
    board.Day = 3;
    board.Title = "Day 3";
    return root;
}

void BM_HandBuiltBoard(benchmark::State& state) {
    // Called for its registration work alone; no template is used by this benchmark.
    S();
    eng::World world;
    size_t nodes = 0;
    const uint64_t before = AllocCount();
    for (auto _ : state) {
        eng::Node* n = BuildByHand(world);
        nodes = CountNodes(*n);
        n->DestroyImmediate();
    }
    state.counters["nodes"] = double(nodes);
    state.counters["allocs"] = double(AllocCount() - before) / double(state.iterations());
}
BENCHMARK(BM_HandBuiltBoard);

void BM_TemplateCloneBoard(benchmark::State& state) {
    Setup& s = S();
    eng::World world;
    // The source board is made before the allocation count is read and stays alive throughout, so
    // the figures cover copying and destroying the copies.
    eng::Node* src = eng::Templates::Instantiate(*s.board, nullptr);
    const uint64_t before = AllocCount();
    for (auto _ : state) eng::Templates::Clone(*src, nullptr)->DestroyImmediate();
    state.counters["allocs"] = double(AllocCount() - before) / double(state.iterations());
}
BENCHMARK(BM_TemplateCloneBoard);

// The widget gallery as authored (labels, buttons, inputs, a scroll list, particles).
void BM_TemplateInstantiateGallery(benchmark::State& state) {
    S();
    // These types have to be registered before the gallery is parsed, for the same reason as in
    // Setup.
    RegisterGalleryComponents();
    std::ifstream f(std::string(BW_SOURCE_DIR) + "/content/templates/ui/Gallery.tmpl");
    std::stringstream xml;
    xml << f.rdbuf();
    auto t = eng::Template::Parse(xml.str(), "Gallery.tmpl", "ui");
    // A file that cannot be opened leaves the text empty. Testing the error count as well as the
    // root stops a partly read gallery from giving figures for a smaller tree.
    if (!t->Root() || t->ErrorCount() > 0) {
        state.SkipWithError("Gallery.tmpl did not load");
        return;
    }
    eng::World world;
    size_t nodes = 0;
    const uint64_t before = AllocCount();
    for (auto _ : state) {
        eng::Node* n = eng::Templates::Instantiate(*t, nullptr);
        nodes = CountNodes(*n);
        n->DestroyImmediate();
    }
    state.counters["nodes"] = double(nodes);
    state.counters["allocs"] = double(AllocCount() - before) / double(state.iterations());
}
BENCHMARK(BM_TemplateInstantiateGallery);

// The XML text is built once outside the loop. Bytes processed is iterations times text length,
// which lets the library report parsing speed as bytes per second.
void BM_TemplateParseBoard(benchmark::State& state) {
    S();
    const std::string xml = BoardXml();
    for (auto _ : state) benchmark::DoNotOptimize(eng::Template::Parse(xml, "Board.tmpl", "ui"));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}
BENCHMARK(BM_TemplateParseBoard);

}  // namespace
