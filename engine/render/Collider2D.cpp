/*
 * Keeps a list of enabled colliders per world, tests points against their shapes and passes
 * contacts to listeners. Enabling appends and disabling removes, so a raw pointer stays listed
 * only between those two calls. World points are brought into local units first, so both tests
 * share one shape check.
 */
#include "engine/render/Collider2D.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/scene/World.h"

namespace eng {
namespace {
std::map<const World*, std::vector<Collider2D*>>& Lists() {
    static std::map<const World*, std::vector<Collider2D*>> lists;
    return lists;
}
}  // namespace

const std::vector<Collider2D*>& Collider2D::All(const World& w) {
    static const std::vector<Collider2D*> none;
    auto& l = Lists();
    auto it = l.find(&w);
    return it == l.end() ? none : it->second;
}

void Collider2D::OnEnable() { Lists()[&GetWorld()].push_back(this); }

void Collider2D::OnDisable() {
    auto& l = Lists();
    auto it = l.find(&GetWorld());
    if (it == l.end()) return;
    auto& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    // Dropping the empty entry invalidates a reference that All returned for this world.
    if (v.empty()) l.erase(it);
}

bool Collider2D::ContainsLocal(Vec2 p) const {
    const Node& n = GetNode();
    const Vec2 size = n.Size(), piv = n.Pivot();
    // With pivot (0, 0), size 100 by 40 and no Offset, the centre is (50, 20).
    const Vec2 centre{(0.5f - piv.x) * size.x + Offset.x, (0.5f - piv.y) * size.y + Offset.y};
    const Vec2 d = p - centre;
    if (Shape == ShapeKind::Circle) {
        const float r = Radius > 0 ? Radius : std::min(size.x, size.y) / 2;
        return d.x * d.x + d.y * d.y <= r * r;
    }
    // Both sides must be positive, or the node's whole rectangle is used; edges count as inside.
    const Vec2 s = Size.x > 0 && Size.y > 0 ? Size : size;
    return std::fabs(d.x) <= s.x / 2 && std::fabs(d.y) <= s.y / 2;
}

bool Collider2D::ContainsWorld(Vec3 w) const {
    const Vec3 l = GetNode().WorldMatrix().Inverse().Apply(w);
    return ContainsLocal({l.x, l.y});
}

void Collider2D::Deliver(const ParticleContact& c) {
    // A listener may destroy this collider or its node, so both handles are checked again before
    // each step.
    Handle<Component> self(this);
    const Handle<Node> n = GetNode().Self();
    for (size_t i = 0; self.Get() && n.Get() && i < n.Get()->ComponentCount(); ++i) {
        Component* comp = n.Get()->ComponentAt(i);
        if (auto* l = dynamic_cast<ParticleContactListener*>(comp); l && comp->IsActiveAndEnabled())
            l->OnParticleContact(c);
    }
    if (self.Get()) m_listeners.Call(c);
}

}  // namespace eng
