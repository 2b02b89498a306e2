#include "engine/render/SceneDrawer.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Camera2D.h"
#include "engine/render/Drawable.h"
#include "engine/scene/World.h"

namespace eng {
namespace {
Camera2D* FindIn(Node& n) {
    if (!n.ActiveInHierarchy()) return nullptr;
    if (auto* c = n.Get<Camera2D>(); c && c->Enabled()) return c;
    for (size_t i = 0; i < n.ChildCount(); ++i)
        if (Camera2D* c = FindIn(*n.Child(i))) return c;
    return nullptr;
}

Camera2D& FallbackCamera(World& w) {
    static Camera2D* cam = nullptr;
    static World* owner = nullptr;
    if (owner != &w || !cam) {
        Node* n = w.PersistentRoot().AddChild("DefaultCamera");
        cam = &n->Add<Camera2D>();
        owner = &w;
    }
    return *cam;
}

template <class F>
void Walk(Node& n, float opacity, F&& f) {
    if (!n.ActiveInHierarchy()) return;
    const float o = opacity * n.Opacity();
    for (size_t i = 0; i < n.ComponentCount(); ++i)
        if (auto* d = dynamic_cast<Drawable*>(n.ComponentAt(i)); d && d->Enabled()) f(*d, o);
    for (size_t i = 0; i < n.ChildCount(); ++i) Walk(*n.Child(i), o, f);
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

ScreenQuad DrawContext::NodeQuad(const Node& n) const {
    const Affine m = n.WorldMatrix();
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

bool Drawable::HitTest(const DrawContext& ctx, Vec2 screen) const {
    const ScreenQuad q = ctx.NodeQuad(GetNode());
    // Undo the rotation about the centre, then test the axis-aligned box.
    const float r = -q.rotation * kPi / 180.f;
    const Vec2 d = screen - q.centre;
    const Vec2 p{d.x * std::cos(r) - d.y * std::sin(r), d.x * std::sin(r) + d.y * std::cos(r)};
    return std::fabs(p.x) <= q.size.x / 2 && std::fabs(p.y) <= q.size.y / 2;
}

Camera2D* SceneDrawer::FindCamera(World& w) {
    if (Camera2D* c = FindIn(w.SceneRoot())) return c;
    return FindIn(w.PersistentRoot());
}

void SceneDrawer::Draw(World& w, Renderer& r) {
    Camera2D* cam = FindCamera(w);
    if (!cam) cam = &FallbackCamera(w);
    cam->SetScreen(r.ScreenSize());
    r.Clear(cam->Background);
    DrawContext ctx{r, *cam};
    auto draw = [&](Drawable& d, float o) {
        ctx.opacity = o;
        d.Draw(ctx);
    };
    Walk(w.SceneRoot(), 1.f, draw);
    Walk(w.PersistentRoot(), 1.f, draw);
}

void SceneDrawer::HitTest(World& w, Renderer& r, Vec2 screen, std::vector<Node*>& out) {
    out.clear();
    Camera2D* cam = FindCamera(w);
    if (!cam) cam = &FallbackCamera(w);
    cam->SetScreen(r.ScreenSize());
    DrawContext ctx{r, *cam};
    auto test = [&](Drawable& d, float) {
        if (d.RaycastTarget && d.HitTest(ctx, screen)) {
            Node* n = &d.GetNode();
            if (out.empty() || out.back() != n) out.push_back(n);
        }
    };
    Walk(w.SceneRoot(), 1.f, test);
    Walk(w.PersistentRoot(), 1.f, test);
    std::reverse(out.begin(), out.end());
}

}  // namespace eng
