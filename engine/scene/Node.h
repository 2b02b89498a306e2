#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Object.h"

namespace eng {

class Component;
class World;

// 2D affine transform (x' = a*x + c*y + tx, y' = b*x + d*y + ty); z passes through and adds up.
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0, tz = 0;
    Vec3 Apply(Vec3 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty, p.z + tz}; }
    Affine operator*(const Affine& o) const;  // this after o
    Affine Inverse() const;
};

// A scene object. Owns its children (sibling order = drawing order) and its components.
// The parent pointer is a non-owning back pointer. Made through World::CreateNode or AddChild.
// Usage: Node* cell = grid->Find("cell_12"); cell->SetActive(false);
class Node : public Object {
public:
    ~Node() override;

    const std::string& Name() const { return m_name; }
    void SetName(std::string name);
    // Grows whenever any object is made, destroyed, renamed, moved in the tree or gains or loses
    // a component: lookups by name may be kept while it stays the same.
    static uint64_t ShapeVersion() { return s_shape; }
    const std::string& Tag() const { return m_tag; }
    void SetTag(std::string tag) { m_tag = std::move(tag); }
    World& GetWorld() const { return *m_world; }
    Handle<Node> Self() const { return Handle<Node>(this); }

    // Hierarchy
    Node* Parent() const { return m_parent; }
    Node* AddChild(std::string name);
    size_t ChildCount() const { return m_children.size(); }
    // Room for n children, for a parent that takes children during play.
    void ReserveChildren(size_t n) { m_children.reserve(n); }
    Node* Child(size_t i) const { return m_children[i].get(); }
    Node* FindChild(std::string_view name) const;  // direct child by name, first match
    Node* Find(std::string_view path) const;       // "A/B/C" below this node
    int SiblingIndex() const;
    void SetSiblingIndex(int i);  // clamped; -1 or past the end = last
    void SetAsLastSibling() { SetSiblingIndex(-1); }
    // Moves this node under another parent. keepWorld keeps its world position, rotation and scale.
    void SetParent(Node* parent, bool keepWorld = false);
    bool IsAncestorOf(const Node* n) const;
    std::string Path() const;  // names from the root, "/"-separated (roots excluded)

    // Activity
    bool ActiveSelf() const { return m_activeSelf; }
    bool ActiveInHierarchy() const { return m_activeInHierarchy; }
    void SetActive(bool on);

    // Transform. Rotation is degrees about z (counter-clockwise).
    Vec3 LocalPosition() const { return m_pos; }
    void SetLocalPosition(Vec3 p) {
        m_pos = p;
        TransformChanged();
    }
    float LocalRotation() const { return m_rot; }
    void SetLocalRotation(float deg) {
        m_rot = deg;
        TransformChanged();
    }
    Vec3 LocalScale() const { return m_scale; }
    void SetLocalScale(Vec3 s) {
        m_scale = s;
        TransformChanged();
    }
    const Affine& LocalMatrix() const;  // kept until position, rotation or scale change
    Affine WorldMatrix() const;
    // The world matrix as a walk from the roots down makes it, parentWorld * LocalMatrix(), kept
    // until this transform changes or the parent's matrix is made again: parentStamp names the
    // parent's matrix (kRootStamp above a root, whose parentWorld is the identity), and stamp
    // receives the name of this one for the children.
    static constexpr uint64_t kRootStamp = 1;
    const Affine& WalkWorld(const Affine& parentWorld, uint64_t parentStamp, uint64_t& stamp) const;
    Vec3 WorldPosition() const;
    void SetWorldPosition(Vec3 p);
    float WorldRotation() const;
    void SetWorldRotation(float deg);
    Vec3 LossyScale() const;  // product of the scales up the chain (rotation ignored)

    // Rectangle of a UI element, in local units around the pivot (0..1, 0.5 = centre).
    Vec2 Size() const { return m_size; }
    void SetSize(Vec2 s) { m_size = s; }
    Vec2 Pivot() const { return m_pivot; }
    void SetPivot(Vec2 p) { m_pivot = p; }
    // Opacity multiplies down the tree (a group alpha).
    float Opacity() const { return m_opacity; }
    void SetOpacity(float a) { m_opacity = a; }
    float WorldOpacity() const;

    // Components
    template <class C, class... A>
    C& Add(A&&... args);
    template <class C>
    C* Get() const;
    template <class C>
    C* GetInChildren(bool includeInactive = false) const;
    template <class C>
    void GetAllInChildren(std::vector<C*>& out, bool includeInactive = false) const;
    size_t ComponentCount() const { return m_components.size(); }
    Component* ComponentAt(size_t i) const { return m_components[i].get(); }
    Component& AddComponent(std::unique_ptr<Component> c);

    // Destruction is deferred to the end of the frame; DestroyImmediate runs the hooks now.
    void Destroy();
    void DestroyImmediate();
    bool IsDestroying() const { return m_destroying; }
    // Survive scene loads (moves this root-level object under the persistent root).
    void DontDestroyOnLoad();

private:
    friend class World;
    friend class Component;
    Node(World& world, std::string name, Node* parent);
    static inline uint64_t s_shape = 1;

    void RefreshActive(bool parentActive);
    void TransformChanged() { m_stale = kLocalStale | kWorldStale; }
    void ForEachComponentDeep(void (*fn)(Component&));

    World* m_world;
    std::string m_name;
    std::string m_tag;
    Node* m_parent = nullptr;
    std::vector<std::unique_ptr<Node>> m_children;
    std::vector<std::unique_ptr<Component>> m_components;
    Vec3 m_pos{};
    float m_rot = 0;
    Vec3 m_scale{1, 1, 1};
    Vec2 m_size{100, 100};
    Vec2 m_pivot{0.5f, 0.5f};
    float m_opacity = 1;
    // Derived matrices and what they were made from.
    enum : uint8_t { kLocalStale = 1, kWorldStale = 2 };
    mutable uint8_t m_stale = kLocalStale | kWorldStale;
    mutable Affine m_local;
    mutable Affine m_walkWorld;
    mutable uint64_t m_walkFrom = 0;   // parent's stamp m_walkWorld was made with
    mutable uint64_t m_walkStamp = 0;  // this matrix's own stamp
    static inline uint64_t s_walkStamps = kRootStamp;
    bool m_activeSelf = true;
    bool m_activeInHierarchy = true;
    bool m_destroying = false;
    bool m_dying = false;  // its immediate destruction has begun
};

}  // namespace eng

#include "engine/scene/Component.h"

namespace eng {

template <class C, class... A>
C& Node::Add(A&&... args) {
    static_assert(std::is_base_of_v<Component, C>);
    return static_cast<C&>(AddComponent(std::make_unique<C>(std::forward<A>(args)...)));
}

template <class C>
C* Node::Get() const {
    for (auto& c : m_components)
        if (auto* p = dynamic_cast<C*>(c.get())) return p;
    return nullptr;
}

template <class C>
C* Node::GetInChildren(bool includeInactive) const {
    if (!includeInactive && !m_activeInHierarchy) return nullptr;
    if (C* c = Get<C>()) return c;
    for (auto& ch : m_children)
        if (C* c = ch->GetInChildren<C>(includeInactive)) return c;
    return nullptr;
}

template <class C>
void Node::GetAllInChildren(std::vector<C*>& out, bool includeInactive) const {
    if (!includeInactive && !m_activeInHierarchy) return;
    for (auto& c : m_components)
        if (auto* p = dynamic_cast<C*>(c.get())) out.push_back(p);
    for (auto& ch : m_children) ch->GetAllInChildren<C>(out, includeInactive);
}

}  // namespace eng
