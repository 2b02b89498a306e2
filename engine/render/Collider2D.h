#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/scene/Reflection.h"
#include "engine/ui/Binding.h"

namespace eng {

// A particle touching a collider. otherTag is the tag of the other side's object: the
// collider's for the emitter's listeners, the emitter's for the collider's listeners.
struct ParticleContact {
    Handle<Node> emitter;
    Handle<Node> collider;
    std::string otherTag;
    Vec3 position;  // world position of the particle
    uint32_t particleId = 0;
};

// Components on an emitter's object or on a collider's object that hear particle contacts.
class ParticleContactListener {
public:
    virtual ~ParticleContactListener() = default;
    virtual void OnParticleContact(const ParticleContact& c) = 0;
};

// A 2D area that particles can touch: a box (Size, or the object's rectangle when Size is 0)
// or a circle (Radius, or half the rectangle's smaller side when 0), moved by Offset, in the
// object's local units; it follows the object's transform. The object's tag is its tag.
class Collider2D : public Component {
public:
    enum class ShapeKind { Box, Circle };
    ShapeKind Shape = ShapeKind::Box;
    Vec2 Size{0, 0};
    float Radius = 0;
    Vec2 Offset{0, 0};

    std::string_view TypeName() const override { return "Collider2D"; }
    static void Fields(FieldTable<Collider2D>& f) {
        f.Enum("Shape", &Collider2D::Shape, {"Box", "Circle"});
        f("Size", &Collider2D::Size)("Radius", &Collider2D::Radius)("Offset", &Collider2D::Offset);
    }
    // Whether a point given in the object's local units lies inside.
    bool ContainsLocal(Vec2 local) const;
    bool ContainsWorld(Vec3 world) const;
    // The enabled colliders of a world, in the order they were shown.
    static const std::vector<Collider2D*>& All(const World& w);

    int AddContactListener(std::function<void(const ParticleContact&)> f) { return m_listeners.Add(std::move(f)); }
    void RemoveContactListener(int id) { m_listeners.Remove(id); }
    void Deliver(const ParticleContact& c);  // to the listeners on this object, then code listeners

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    Listeners<const ParticleContact&> m_listeners;
};

}  // namespace eng
