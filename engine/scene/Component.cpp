/*
 * Passes a component's requests on to the world its node belongs to; only the enabled flag is
 * changed here. Apart from the destructor, these methods count on the component being attached to
 * a node.
 */
#include "engine/scene/Component.h"

#include "engine/scene/Node.h"
#include "engine/scene/Routine.h"
#include "engine/scene/World.h"

namespace eng {

Component::~Component() {
    ++Node::s_shape;
    // A component that was never added to a node has no world to leave.
    if (m_node) m_node->GetWorld().Unregister(*this);
}

World& Component::GetWorld() const { return m_node->GetWorld(); }

bool Component::IsActiveAndEnabled() const { return m_enabled && m_node->ActiveInHierarchy() && !m_destroyed; }

void Component::SetEnabled(bool on) {
    if (m_enabled == on) return;
    m_enabled = on;
    // The flag is already changed, so IsActiveAndEnabled() gives the new answer during either
    // call.
    if (on)
        GetWorld().Activate(*this);
    else
        GetWorld().Deactivate(*this);
}

void Component::StartRoutine(Routine r) { GetWorld().Routines().Start(*this, std::move(r)); }

void Component::StopAllRoutines() { GetWorld().Routines().StopAll(*this); }

void Component::Destroy() { GetWorld().QueueDestroy(*this); }

// Reached only when the class has no hook of its own for that pass.
void Component::FixedUpdate() { GetWorld().NoHook(*this, World::kFixedPass); }
void Component::Update() { GetWorld().NoHook(*this, World::kUpdatePass); }
void Component::LateUpdate() { GetWorld().NoHook(*this, World::kLatePass); }

}  // namespace eng
