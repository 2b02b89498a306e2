/*
 * Moves a keyboard focus through the controls of one screen and draws a ring around the focused
 * one. Collect gathers the reachable controls below the root, and Move, Dismiss and SetRoot's
 * check of a held focus work on a freshly gathered list, so controls that appear, hide or get
 * covered between two keys are taken into account. A change of focus goes through Focus, which
 * also hides or rebuilds the ring. Until SetRoot has named a screen the list is empty, and Move
 * then leaves nothing focused.
 */
#include "game/ui/FocusRing.h"

#include <algorithm>

#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Picture.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextInput.h"

namespace {

constexpr eng::Color kRingColor{1.f, 0.78f, 0.1f, 1};
constexpr const char* kRingName = "FocusRingOutline";

// A component that is not active and enabled counts as absent, so IsControl goes on to the next
// kind.
template <class C>
const C* Live(const eng::Node& n) {
    const C* c = n.Get<C>();
    return c && c->IsActiveAndEnabled() ? c : nullptr;
}

// A control the pointer could press now.
bool IsControl(const eng::Node& n) {
    if (auto* b = Live<eng::Button>(n)) return b->Interactable;
    if (auto* t = Live<eng::Toggle>(n)) return t->Interactable;
    if (auto* s = Live<eng::Slider>(n)) return s->Interactable;
    if (auto* i = Live<eng::TextInput>(n)) return i->Interactable;
    return false;
}

// A press anywhere on the screen lands on it: what was drawn before it is out of reach.
bool IsBackdrop(const eng::Node& n, eng::Vec2 screen) {
    const eng::Vec2 s = n.Size();
    return s.x >= screen.x && s.y >= screen.y;
}

// Visits a parent before its children, and siblings in order. A full-size control empties the list
// gathered so far and becomes the backdrop; controls found later, its own children included, are
// kept. Visiting A, a backdrop and then B leaves just B.
void Walk(eng::Node& n, eng::Vec2 screen, std::vector<eng::Node*>& out, eng::Node*& backdrop) {
    if (!n.ActiveInHierarchy() || n.Name() == kRingName) return;
    if (IsControl(n)) {
        if (IsBackdrop(n, screen)) {
            out.clear();
            backdrop = &n;
        } else {
            out.push_back(&n);
        }
    }
    for (size_t i = 0; i < n.ChildCount(); ++i) Walk(*n.Child(i), screen, out, backdrop);
}

// A slider has no branch here: pressing it does nothing, and its value moves through Adjust.
void PressNode(eng::Node& n) {
    const eng::PointerEvent e{};
    if (auto* b = n.Get<eng::Button>()) b->OnPointerClick(e);
    else if (auto* t = n.Get<eng::Toggle>()) t->OnPointerClick(e);
    else if (auto* i = n.Get<eng::TextInput>()) i->Focus();  // the keys type into it until Enter or Escape
}

}  // namespace

FocusRing& FocusRing::Ensure(eng::World& world) {
    if (FocusRing* f = Find(world)) return *f;
    return world.PersistentRoot().AddChild("FocusRing")->Add<FocusRing>();
}

FocusRing* FocusRing::Find(eng::World& world) {
    eng::Node* n = world.PersistentRoot().FindChild("FocusRing");
    return n ? n->Get<FocusRing>() : nullptr;
}

eng::Node* FocusRing::MakeOutline(eng::Node& parent, std::string name, eng::Vec2 size, float width, eng::Color color) {
    eng::World::ConstructionScope scope(parent.GetWorld());
    eng::Node* o = parent.AddChild(std::move(name));
    o->SetSize(size);
    // The edges are inset by half their width to stay within the size: 100 wide with a width of 10
    // puts the right edge at 45, reaching out to 50.
    const float hw = size.x / 2 - width / 2, hh = size.y / 2 - width / 2;
    struct Edge {
        const char* name;
        eng::Vec3 at;
        eng::Vec2 size;
    };
    const Edge edges[] = {{"Top", {0, hh, 0}, {size.x, width}},
                          {"Bottom", {0, -hh, 0}, {size.x, width}},
                          {"Left", {-hw, 0, 0}, {width, size.y}},
                          {"Right", {hw, 0, 0}, {width, size.y}}};
    for (const Edge& e : edges) {
        eng::Node* n = o->AddChild(e.name);
        n->SetLocalPosition(e.at);
        n->SetSize(e.size);
        auto& p = n->Add<eng::Picture>();
        p.Tint = color;
        p.RaycastTarget = false;
    }
    return o;
}

void FocusRing::SetRoot(eng::Node* root) {
    if (root != m_root.Get()) {
        m_root = root ? root->Self() : eng::Handle<eng::Node>();
        Focus(nullptr);
        return;
    }
    if (!m_focus.Get()) return;
    // Asked every frame while something has the focus: the list keeps its room.
    Collect(m_reach);
    if (std::find(m_reach.begin(), m_reach.end(), m_focus.Get()) == m_reach.end()) Focus(nullptr);
}

void FocusRing::Collect(std::vector<eng::Node*>& out, eng::Node** backdrop) const {
    out.clear();
    eng::Node* none = nullptr;
    // A caller that does not ask for the backdrop still gives Walk a slot to write to.
    eng::Node*& top = backdrop ? *backdrop : none;
    top = nullptr;
    if (eng::Node* root = m_root.Get(); root && root->ActiveInHierarchy()) Walk(*root, root->Size(), out, top);
    // The order a player reads the screen in: rows from the top, each from the left.
    std::stable_sort(out.begin(), out.end(), [](const eng::Node* a, const eng::Node* b) {
        return a->WorldPosition().y > b->WorldPosition().y;
    });
    // A row is measured from its topmost control, not from neighbour to neighbour: heights 100, 70
    // and 55 give the rows 100, 70 and then 55, as 45 exceeds the tolerance. Rows are cut after
    // the height sort because a comparison with a tolerance is no consistent order to sort by.
    for (size_t row = 0; row < out.size();) {
        size_t end = row + 1;
        while (end < out.size() && out[row]->WorldPosition().y - out[end]->WorldPosition().y < ROW_TOLERANCE) ++end;
        std::stable_sort(out.begin() + long(row), out.begin() + long(end), [](const eng::Node* a, const eng::Node* b) {
            return a->WorldPosition().x < b->WorldPosition().x;
        });
        row = end;
    }
}

void FocusRing::Move(int step) {
    std::vector<eng::Node*> reach;
    Collect(reach);
    if (reach.empty()) {
        Focus(nullptr);
        return;
    }
    const auto at = std::find(reach.begin(), reach.end(), m_focus.Get());
    const int n = int(reach.size());
    int i = 0;
    // A remainder keeps its sign in C++, hence the second one below: from index 0 of 5, step -1
    // gives -1, then 4.
    if (at == reach.end()) i = step >= 0 ? 0 : n - 1;
    else i = ((int(at - reach.begin()) + step) % n + n) % n;
    Focus(reach[size_t(i)]);
}

void FocusRing::Press() {
    eng::Node* f = m_focus.Get();
    if (!f) {
        Move(+1);
        return;
    }
    PressNode(*f);
}

bool FocusRing::Adjust(int step) {
    eng::Node* f = m_focus.Get();
    eng::Slider* s = f ? f->Get<eng::Slider>() : nullptr;
    if (!s) return false;
    // A range of 0 to 100 moves by 10; a whole-number range of 0 to 5 would move by 0.5, so it is
    // raised to 1.
    float delta = (s->MaxValue - s->MinValue) / SLIDER_STEPS;
    if (s->WholeNumbers) delta = std::max(1.f, delta);
    s->SetValue(s->Value + delta * float(step));
    return true;
}

bool FocusRing::Dismiss() {
    std::vector<eng::Node*> reach;
    eng::Node* backdrop = nullptr;
    Collect(reach, &backdrop);
    // The order of names decides before the reading order: a BtnCancel at the bottom wins over a
    // BtnClose at the top.
    for (std::string_view name : {"BtnCancel", "BtnClose", "BtnBack"})
        for (eng::Node* n : reach)
            if (n->Name() == name) {
                PressNode(*n);
                return true;
            }
    // A backdrop without an action of its own only holds the pointer: the screen has no way out.
    const eng::Button* b = backdrop ? backdrop->Get<eng::Button>() : nullptr;
    if (!b || b->Operation.empty()) return false;
    PressNode(*backdrop);
    return true;
}

eng::Node* FocusRing::Focused() const { return m_focus.Get(); }

std::string FocusRing::FocusedPath() const {
    const eng::Node* f = m_focus.Get();
    return f ? f->Path() : std::string();
}

void FocusRing::Focus(eng::Node* n) {
    m_focus = n ? n->Self() : eng::Handle<eng::Node>();
    eng::Node* ring = m_ring.Get();
    if (!n) {
        // Hidden, not destroyed: the next focus destroys it before making its own ring.
        if (ring) ring->SetActive(false);
        return;
    }
    const eng::Vec2 size = n->Size() + eng::Vec2{2 * RING_MARGIN, 2 * RING_MARGIN};
    // Remade on each control: it takes that control's size and is drawn with it, above it.
    if (ring) ring->Destroy();
    m_ring = MakeOutline(*n, kRingName, size, RING_WIDTH, kRingColor)->Self();
}
