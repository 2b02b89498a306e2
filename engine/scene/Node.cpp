/*
 * Keeps the scene tree, in which a node owns its children and components, and works out transforms
 * and activity from it. Changes to the tree's shape raise the shared s_shape, which tells holders
 * of name lookups to look again. World values are computed by climbing the parents, while
 * WalkWorld caches a matrix for walks that go down. Activity flags are refreshed through the whole
 * subtree before the world is notified.
 */
#include "engine/scene/Node.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/World.h"

namespace eng {

// The right operand applies first: scale 2 with tx 10, times a child with tx 3, gives tx 2 * 3 +
// 10 = 16. Depth is added without scaling.
Affine Affine::operator*(const Affine& o) const {
    Affine r;
    r.a = a * o.a + c * o.b;
    r.b = b * o.a + d * o.b;
    r.c = a * o.c + c * o.d;
    r.d = b * o.c + d * o.d;
    r.tx = a * o.tx + c * o.ty + tx;
    r.ty = b * o.tx + d * o.ty + ty;
    r.tz = o.tz + tz;
    return r;
}

Affine Affine::Inverse() const {
    const float det = a * d - b * c;
    Affine r;
    // A matrix flattened by a zero scale cannot be inverted, so the identity is returned.
    // SetWorldPosition then stores the world point unchanged as the local one.
    if (std::fabs(det) < 1e-12f) return r;
    const float inv = 1.f / det;
    r.a = d * inv;
    r.b = -b * inv;
    r.c = -c * inv;
    r.d = a * inv;
    // Undoes the offset after the linear part: scale 2 with tx 10 gives tx -5, so 16 maps back to
    // 0.5 * 16 - 5 = 3.
    r.tx = -(r.a * tx + r.c * ty);
    r.ty = -(r.b * tx + r.d * ty);
    r.tz = -tz;
    return r;
}

Node::Node(World& world, std::string name, Node* parent) : m_world(&world), m_name(std::move(name)), m_parent(parent) {
    m_activeInHierarchy = parent ? parent->m_activeInHierarchy : true;
    ++s_shape;
}

void Node::SetName(std::string name) {
    m_name = std::move(name);
    ++s_shape;
}

Node::~Node() {
    ++s_shape;
    // Children first, then own components, so that no component outlives its object.
    m_children.clear();
    m_components.clear();
}

Node* Node::AddChild(std::string name) {
    m_children.push_back(std::unique_ptr<Node>(new Node(*m_world, std::move(name), this)));
    return m_children.back().get();
}

Node* Node::FindChild(std::string_view name) const {
    for (auto& c : m_children)
        if (c->m_name == name) return c.get();
    return nullptr;
}

// Empty parts are skipped, so "/A//B" equals "A/B" and an empty path returns this node. Only the
// first child matching each part is searched, without backtracking.
Node* Node::Find(std::string_view path) const {
    const Node* cur = this;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (!part.empty()) {
            cur = cur->FindChild(part);
            if (!cur) return nullptr;
        }
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Node*>(cur);
}

int Node::SiblingIndex() const {
    if (!m_parent) return 0;
    auto& s = m_parent->m_children;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i].get() == this) return int(i);
    return -1;
}

void Node::SetSiblingIndex(int i) {
    if (!m_parent) return;
    auto& s = m_parent->m_children;
    const int from = SiblingIndex();
    // The index counts after removal: in A, B, C, moving A to 1 gives B, A, C.
    int to = (i < 0 || i >= int(s.size())) ? int(s.size()) - 1 : i;
    if (from == to) return;
    std::unique_ptr<Node> me = std::move(s[size_t(from)]);
    s.erase(s.begin() + from);
    s.insert(s.begin() + to, std::move(me));
    ++s_shape;
}

bool Node::IsAncestorOf(const Node* n) const {
    for (const Node* p = n ? n->m_parent : nullptr; p; p = p->m_parent)
        if (p == this) return true;
    return false;
}

void Node::SetParent(Node* parent, bool keepWorld) {
    // Moving under itself or a descendant would make an ownership cycle, so it is ignored, as is
    // null. The current parent just moves the node last.
    if (!parent || parent == m_parent || parent == this || IsAncestorOf(parent)) {
        if (parent == m_parent && parent) SetAsLastSibling();
        return;
    }
    Vec3 wp;
    float wr = 0;
    Vec3 ws;
    // Read before relinking, because these values are computed through the old parent.
    if (keepWorld) {
        wp = WorldPosition();
        wr = WorldRotation();
        ws = LossyScale();
    }
    std::unique_ptr<Node> me;
    if (m_parent) {
        auto& s = m_parent->m_children;
        auto it = std::find_if(s.begin(), s.end(), [&](auto& p) { return p.get() == this; });
        me = std::move(*it);
        s.erase(it);
    }
    m_parent = parent;
    parent->m_children.push_back(std::move(me));
    ++s_shape;
    if (keepWorld) {
        const Vec3 ps = parent->LossyScale();
        // World scale 6 under a parent scale of 3 becomes local 2; a zero parent scale cannot be
        // divided out, so the world value is stored.
        m_scale = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z};
        TransformChanged();
        SetWorldRotation(wr);
        SetWorldPosition(wp);
    }
    const bool was = m_activeInHierarchy;
    RefreshActive(parent->m_activeInHierarchy);
    if (was != m_activeInHierarchy) m_world->NodeActivityChanged(*this);
}

std::string Node::Path() const {
    // A root's name is left out: B under A under a root gives "A/B".
    if (!m_parent || !m_parent->m_parent) return m_name;
    return m_parent->Path() + "/" + m_name;
}

void Node::SetActive(bool on) {
    if (m_activeSelf == on) return;
    m_activeSelf = on;
    const bool was = m_activeInHierarchy;
    RefreshActive(m_parent ? m_parent->m_activeInHierarchy : true);
    if (was != m_activeInHierarchy) m_world->NodeActivityChanged(*this);
}

// A child switched off itself stays inactive when its parent comes on.
void Node::RefreshActive(bool parentActive) {
    m_activeInHierarchy = parentActive && m_activeSelf;
    for (auto& c : m_children) c->RefreshActive(m_activeInHierarchy);
}

const Affine& Node::LocalMatrix() const {
    if (!(m_stale & kLocalStale)) return m_local;
    const float r = m_rot * kPi / 180.f;
    const float cs = std::cos(r), sn = std::sin(r);
    Affine& m = m_local;
    m.a = cs * m_scale.x;
    m.b = sn * m_scale.x;
    m.c = -sn * m_scale.y;
    m.d = cs * m_scale.y;
    m.tx = m_pos.x;
    m.ty = m_pos.y;
    m.tz = m_pos.z;
    m_stale &= uint8_t(~kLocalStale);
    return m;
}

// Each rebuilt matrix takes a fresh stamp, so children holding the old one rebuild too. This also
// catches a new parent without marking the node stale.
const Affine& Node::WalkWorld(const Affine& parentWorld, uint64_t parentStamp, uint64_t& stamp) const {
    if ((m_stale & kWorldStale) || m_walkFrom != parentStamp) {
        m_walkWorld = parentWorld * LocalMatrix();
        m_walkFrom = parentStamp;
        m_walkStamp = ++s_walkStamps;
        m_stale &= uint8_t(~kWorldStale);
    }
    stamp = m_walkStamp;
    return m_walkWorld;
}

Affine Node::WorldMatrix() const { return m_parent ? m_parent->WorldMatrix() * LocalMatrix() : LocalMatrix(); }

Vec3 Node::WorldPosition() const { return m_parent ? m_parent->WorldMatrix().Apply(m_pos) : m_pos; }

void Node::SetWorldPosition(Vec3 p) {
    m_pos = m_parent ? m_parent->WorldMatrix().Inverse().Apply(p) : p;
    TransformChanged();
}

float Node::WorldRotation() const { return m_parent ? m_parent->WorldRotation() + m_rot : m_rot; }

void Node::SetWorldRotation(float deg) {
    // Angles simply add up the chain: 90 wanted under a parent at 30 stores 60.
    m_rot = m_parent ? deg - m_parent->WorldRotation() : deg;
    TransformChanged();
}

Vec3 Node::LossyScale() const { return m_parent ? m_parent->LossyScale().Mul(m_scale) : m_scale; }

float Node::WorldOpacity() const { return m_parent ? m_parent->WorldOpacity() * m_opacity : m_opacity; }

Component& Node::AddComponent(std::unique_ptr<Component> c) {
    Component& ref = *c;
    // Owner and storage are set before registering, since the component reaches its world through
    // m_node.
    ref.m_node = this;
    m_components.push_back(std::move(c));
    ++s_shape;
    m_world->Register(ref);
    return ref;
}

void Node::Destroy() { m_world->QueueDestroy(*this); }

void Node::DestroyImmediate() { m_world->DestroyNodeNow(*this); }

void Node::DontDestroyOnLoad() {
    Node* root = &m_world->PersistentRoot();
    // Returning here keeps the sibling order, which SetParent would change by moving the node
    // last.
    if (m_parent == root) return;
    SetParent(root, true);
}

}  // namespace eng
