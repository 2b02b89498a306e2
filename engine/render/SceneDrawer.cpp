#include "engine/render/SceneDrawer.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Camera2D.h"
#include "engine/render/Canvas.h"
#include "engine/render/Drawable.h"
#include "engine/scene/World.h"

namespace eng {
namespace {
// The display component at i on n, or null: told by its flags, not by a cast.
DisplayComponent* DisplayAt(const Node& n, size_t i) {
    Component* c = n.ComponentAt(i);
    return c->DisplayFlags() & (DisplayComponent::kDraws | DisplayComponent::kClips | DisplayComponent::kCanvas |
                                DisplayComponent::kLayout)
               ? static_cast<DisplayComponent*>(c)
               : nullptr;
}

// Where n stands in the drawing order: the scene before the persistent objects, then the
// sibling indices from the root down.
void TreePlace(World& w, const Node& n, std::vector<int>& out) {
    out.clear();
    const Node* x = &n;
    for (; x->Parent(); x = x->Parent()) out.push_back(x->SiblingIndex());
    out.push_back(x == &w.SceneRoot() ? 0 : 1);
    std::reverse(out.begin(), out.end());
}

int Depth(const Node& n) {
    int d = 0;
    for (const Node* p = n.Parent(); p; p = p->Parent()) ++d;
    return d;
}

int IndexOn(const Component& c) {
    const Node& n = c.GetNode();
    for (size_t i = 0; i < n.ComponentCount(); ++i)
        if (n.ComponentAt(i) == &c) return int(i);
    return -1;
}

// The first enabled canvas on n, as the walk finds it.
const Component* CanvasOn(const Node& n) {
    for (size_t i = 0; i < n.ComponentCount(); ++i) {
        const Component* c = n.ComponentAt(i);
        if ((c->DisplayFlags() & DisplayComponent::kCanvas) && c->Enabled()) return c;
    }
    return nullptr;
}

// One shown layout component, placed where the walk would reach it: ancestors before their
// children, and on one object the anchors before its canvas. Objects at the same depth do not
// read each other's layout, so depth order gives what tree order gives.
struct LayoutStep {
    int depth;
    const Node* node;
    int order;  // component index; a canvas after every anchor of its object
    DisplayComponent* d;
};

struct Layer {
    int order = 0;
    int seq = 0;
    std::vector<SceneDrawer::Item> items;
};

struct Collector {
    std::vector<Layer> layers;
    std::vector<int> sorted;
    int used = 0;
    const Camera2D* cam = nullptr;
    DrawContext* ctx = nullptr;

    int NewLayer(int order) {
        if (used == int(layers.size())) layers.emplace_back();
        Layer& l = layers[size_t(used)];
        l.order = order;
        l.seq = used;
        l.items.clear();
        return used++;
    }

    void Walk(Node& n, const Affine& parentWorld, uint64_t parentStamp, float parentOpacity, Rect clip, bool clipped,
              int layer, bool layerRoot, bool inCanvas) {
        if (!n.ActiveInHierarchy()) return;
        Canvas* canvas = nullptr;
        for (size_t i = 0; i < n.ComponentCount() && !layerRoot; ++i) {
            auto* d = DisplayAt(n, i);
            if (!d || !d->Enabled()) continue;
            if (d->DisplayFlags() & DisplayComponent::kLayout) d->Apply();
            if (!canvas && (d->DisplayFlags() & DisplayComponent::kCanvas)) canvas = static_cast<Canvas*>(d);
        }
        if (canvas) {
            // Only an outermost canvas is placed on the screen; nested ones just sort.
            if (!inCanvas) canvas->Fit(*cam);
            const int l = NewLayer(canvas->SortingOrder);
            Walk(n, parentWorld, parentStamp, parentOpacity, clip, clipped, l, true, true);
            return;
        }
        // Made again only when this object or one above it moved.
        uint64_t stamp = 0;
        const Affine world = n.WalkWorld(parentWorld, parentStamp, stamp);
        const float opacity = parentOpacity * n.Opacity();
        Rect childClip = clip;
        bool childClipped = clipped;
        for (size_t i = 0; i < n.ComponentCount(); ++i) {
            auto* d = DisplayAt(n, i);
            if (!d || !d->Enabled()) continue;
            const uint8_t f = d->DisplayFlags();
            if (f & DisplayComponent::kDraws)
                layers[size_t(layer)].items.push_back({static_cast<Drawable*>(d), opacity, world, clip, clipped});
            if (f & DisplayComponent::kClips) {
                ctx->current = &n;
                ctx->currentWorld = world;
                Rect r;
                if (d->ClipRect(*ctx, r)) {
                    childClip = childClipped ? Intersect(childClip, r) : r;
                    childClipped = true;
                }
                ctx->current = nullptr;
            }
        }
        for (size_t i = 0; i < n.ChildCount(); ++i)
            Walk(*n.Child(i), world, stamp, opacity, childClip, childClipped, layer, false, inCanvas);
    }
};

}  // namespace

struct SceneDrawerScratch {
    // Room for a full board scene made with the scratch, which the frames' layout makes at load:
    // a first hit test or draw later, when nothing was drawn yet, then finds it in place.
    SceneDrawerScratch() {
        constexpr size_t kLayers = 8, kItemsPerLayer = 256, kItems = 1024;
        collector.layers.resize(kLayers);
        for (Layer& l : collector.layers) l.items.reserve(kItemsPerLayer);
        collector.sorted.reserve(kLayers);
        items.reserve(kItems);
    }
    Collector collector;
    std::vector<SceneDrawer::Item> items;
    std::vector<LayoutStep> steps;
    std::vector<int> bestPlace, place;  // tree places of cameras
    Handle<Camera2D> fallback;          // the camera made when a world shows none
    World* fallbackWorld = nullptr;
};

SceneDrawerScratch& Renderer::DrawerScratch() {
    if (!m_drawerScratch)
        m_drawerScratch = {new SceneDrawerScratch, [](SceneDrawerScratch* s) { delete s; }};
    return *m_drawerScratch;
}

namespace {
Camera2D& FallbackCamera(World& w, SceneDrawerScratch& s) {
    if (s.fallbackWorld != &w || !s.fallback.Get()) {
        Node* n = w.PersistentRoot().AddChild("DefaultCamera");
        s.fallback = Handle<Camera2D>(&n->Add<Camera2D>());
        s.fallbackWorld = &w;
    }
    return *s.fallback.Get();
}

// The shown cameras are listed by the world; with several, the first in tree order wins.
Camera2D* FirstCamera(World& w, std::vector<int>& bestPlace, std::vector<int>& place) {
    const auto& cams = w.ShownCameras();
    if (cams.empty()) return nullptr;
    Camera2D* best = static_cast<Camera2D*>(cams.front());
    if (cams.size() == 1) return best;
    TreePlace(w, best->GetNode(), bestPlace);
    for (size_t i = 1; i < cams.size(); ++i) {
        auto* c = static_cast<Camera2D*>(cams[i]);
        TreePlace(w, c->GetNode(), place);
        // On one object the first camera added comes first.
        const bool before = place == bestPlace ? c->GetNode().ComponentCount() > 0 && IndexOn(*c) < IndexOn(*best)
                                               : std::lexicographical_compare(place.begin(), place.end(),
                                                                              bestPlace.begin(), bestPlace.end());
        if (before) {
            best = c;
            bestPlace.swap(place);
        }
    }
    return best;
}
}  // namespace

Vec2 Camera2D::WorldToScreen(Vec3 w) const {
    const Vec3 c = GetNode().WorldPosition();
    const float k = PixelsPerUnit();
    return {m_screen.x / 2 + (w.x - c.x) * k, m_screen.y / 2 + (w.y - c.y) * k};
}

Vec3 Camera2D::ScreenToWorld(Vec2 s) const {
    const Vec3 c = GetNode().WorldPosition();
    const float k = PixelsPerUnit();
    return {c.x + (s.x - m_screen.x / 2) / k, c.y + (s.y - m_screen.y / 2) / k, 0};
}

const Affine& DrawContext::WorldOf(const Node& n, Affine& scratch) const {
    if (&n == current) return currentWorld;
    scratch = n.WorldMatrix();
    return scratch;
}

ScreenQuad DrawContext::NodeQuad(const Node& n) const {
    Affine scratch;
    const Affine& m = WorldOf(n, scratch);
    const Vec2 size = n.Size();
    const Vec2 piv = n.Pivot();
    // Centre of the rectangle in local units, offset from the pivot.
    const Vec3 centreLocal{(0.5f - piv.x) * size.x, (0.5f - piv.y) * size.y, 0};
    const Vec3 centreWorld = m.Apply(centreLocal);
    const float sx = std::sqrt(m.a * m.a + m.b * m.b);
    const float sy = std::sqrt(m.c * m.c + m.d * m.d);
    const float k = camera.PixelsPerUnit();
    ScreenQuad q;
    q.centre = camera.WorldToScreen(centreWorld);
    q.size = {size.x * sx * k, size.y * sy * k};
    q.rotation = std::atan2(m.b, m.a) * 180.f / kPi;
    return q;
}

Vec2 DrawContext::ToScreen(const Node& n, Vec2 local) const {
    Affine scratch;
    return camera.WorldToScreen(WorldOf(n, scratch).Apply({local.x, local.y, 0}));
}

Vec2 DrawContext::WorldToScreen(Vec3 world) const { return camera.WorldToScreen(world); }

float DrawContext::PixelsPerUnit(const Node& n) const {
    Affine scratch;
    const Affine& m = WorldOf(n, scratch);
    return std::sqrt(m.c * m.c + m.d * m.d) * camera.PixelsPerUnit();
}

Rect DrawContext::NodeScreenRect(const Node& n) const {
    const ScreenQuad q = NodeQuad(n);
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (int i = 0; i < 4; ++i) {
        const Vec2 p = q.Corner(i);
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

bool Drawable::HitTest(const DrawContext& ctx, Vec2 screen) const {
    const ScreenQuad q = ctx.NodeQuad(GetNode());
    // Undo the rotation about the centre, then test the axis-aligned box.
    const float r = -q.rotation * kPi / 180.f;
    const Vec2 d = screen - q.centre;
    const Vec2 p{d.x * std::cos(r) - d.y * std::sin(r), d.x * std::sin(r) + d.y * std::cos(r)};
    return std::fabs(p.x) <= q.size.x / 2 && std::fabs(p.y) <= q.size.y / 2;
}

Camera2D* SceneDrawer::FindCamera(World& w) {
    std::vector<int> bestPlace, place;
    return FirstCamera(w, bestPlace, place);
}

Camera2D& SceneDrawer::PrepareCamera(World& w, Renderer& r) {
    SceneDrawerScratch& s = r.DrawerScratch();
    Camera2D* cam = FirstCamera(w, s.bestPlace, s.place);
    if (!cam) cam = &FallbackCamera(w, s);
    cam->SetScreen(r.ScreenSize());
    return *cam;
}

void SceneDrawer::Layout(World& w, Renderer& r) {
    Camera2D& cam = PrepareCamera(w, r);
    std::vector<LayoutStep>& steps = r.DrawerScratch().steps;
    steps.clear();
    for (Component* c : w.ShownLayout()) {
        const Node& n = c->GetNode();
        const bool canvas = c->DisplayFlags() & DisplayComponent::kCanvas;
        if (canvas && CanvasOn(n) != c) continue;  // a second canvas on one object does nothing
        steps.push_back({Depth(n), &n, canvas ? 1 << 30 : IndexOn(*c), static_cast<DisplayComponent*>(c)});
    }
    auto before = [](const LayoutStep& a, const LayoutStep& b) {
        if (a.depth != b.depth) return a.depth < b.depth;
        if (a.node != b.node) return std::less<const Node*>()(a.node, b.node);
        return a.order < b.order;
    };
    // Nearly sorted from one frame to the next: an insertion sort, which needs no buffer.
    for (size_t i = 1; i < steps.size(); ++i)
        for (size_t j = i; j > 0 && before(steps[j], steps[j - 1]); --j) std::swap(steps[j], steps[j - 1]);
    for (const LayoutStep& s : steps) {
        if (s.d->DisplayFlags() & DisplayComponent::kLayout) s.d->Apply();
        if (!(s.d->DisplayFlags() & DisplayComponent::kCanvas)) continue;
        // Only an outermost canvas is placed on the screen; nested ones just sort.
        bool nested = false;
        for (const Node* p = s.node->Parent(); p && !nested; p = p->Parent()) nested = CanvasOn(*p) != nullptr;
        if (!nested) static_cast<Canvas*>(s.d)->Fit(cam);
    }
}

void SceneDrawer::Collect(World& w, Renderer& r, Camera2D& cam, std::vector<Item>& out) {
    Collector& c = r.DrawerScratch().collector;
    DrawContext ctx{r, cam};
    c.cam = &cam;
    c.ctx = &ctx;
    c.used = 0;
    const int base = c.NewLayer(0);
    c.layers[size_t(base)].seq = -1;
    for (Node* root : {&w.SceneRoot(), &w.PersistentRoot()})
        c.Walk(*root, Affine{}, Node::kRootStamp, 1.f, Rect{}, false, base, false, false);
    c.sorted.clear();
    for (int i = 0; i < c.used; ++i) c.sorted.push_back(i);
    // Few layers: a stable insertion sort, which (unlike std::stable_sort) needs no buffer.
    auto before = [&](int a, int b) {
        const Layer& la = c.layers[size_t(a)];
        const Layer& lb = c.layers[size_t(b)];
        return la.order != lb.order ? la.order < lb.order : la.seq < lb.seq;
    };
    for (size_t i = 1; i < c.sorted.size(); ++i)
        for (size_t j = i; j > 0 && before(c.sorted[j], c.sorted[j - 1]); --j) std::swap(c.sorted[j], c.sorted[j - 1]);
    out.clear();
    for (int i : c.sorted) {
        const auto& items = c.layers[size_t(i)].items;
        out.insert(out.end(), items.begin(), items.end());
    }
}

void SceneDrawer::Draw(World& w, Renderer& r) {
    Camera2D& cam = PrepareCamera(w, r);
    r.Clear(cam.Background);
    auto& items = r.DrawerScratch().items;
    Collect(w, r, cam, items);
    DrawContext ctx{r, cam};
    bool clipOn = false;
    Rect clip{};
    for (Item& it : items) {
        const bool same =
            clipOn == it.clipped &&
            (!clipOn || (clip.x == it.clip.x && clip.y == it.clip.y && clip.w == it.clip.w && clip.h == it.clip.h));
        if (!same) {
            if (clipOn) r.PopClip();
            clipOn = it.clipped;
            clip = it.clip;
            if (clipOn) r.PushClip(clip);
        }
        if (clipOn && (clip.w <= 0 || clip.h <= 0)) continue;
        ctx.opacity = it.opacity;
        ctx.current = &it.drawable->GetNode();
        ctx.currentWorld = it.world;
        it.drawable->Draw(ctx);
    }
    if (clipOn) r.PopClip();
}

// Walks the frame's drawables from the top: `seen` hears each one (true ends the walk), `hit` each
// raycast target under the screen point (true ends it too). Hit-testing and the covered check read
// one walk.
template <class Seen, class Hit>
void SceneDrawer::WalkFromTop(World& w, Renderer& r, Vec2 screen, Seen&& seen, Hit&& hit) {
    Camera2D& cam = PrepareCamera(w, r);
    auto& items = r.DrawerScratch().items;
    Collect(w, r, cam, items);
    DrawContext ctx{r, cam};
    for (size_t i = items.size(); i-- > 0;) {
        const Item& it = items[i];
        Node& n = it.drawable->GetNode();
        if (seen(n)) return;
        if (!it.drawable->RaycastTarget) continue;
        if (it.clipped && !it.clip.Contains(screen)) continue;
        ctx.opacity = it.opacity;
        ctx.current = &n;
        ctx.currentWorld = it.world;
        if (it.drawable->HitTest(ctx, screen) && hit(n)) return;
    }
}

void SceneDrawer::HitTest(World& w, Renderer& r, Vec2 screen, std::vector<Node*>& out) {
    out.clear();
    WalkFromTop(
        w, r, screen, [](Node&) { return false; },
        [&out](Node& n) {
            if (std::find(out.begin(), out.end(), &n) == out.end()) out.push_back(&n);
            return false;
        });
}

bool SceneDrawer::HitTestOver(World& w, Renderer& r, Vec2 screen, const Node& owner, std::vector<Node*>& out) {
    out.clear();
    bool ownerSeen = false, covered = false;
    WalkFromTop(
        w, r, screen,
        [&](Node& n) {
            if (!ownerSeen) ownerSeen = &n == &owner || owner.IsAncestorOf(&n);
            return false;
        },
        [&](Node& n) {
            // Only the topmost hit decides: under one of owner's own drawables, owner is drawn over the rest.
            if (out.empty()) covered = !ownerSeen;
            if (std::find(out.begin(), out.end(), &n) == out.end()) out.push_back(&n);
            return false;
        });
    return covered;
}

}  // namespace eng
