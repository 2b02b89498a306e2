#pragma once
#include <cstdint>
#include <string_view>

#include "engine/scene/Object.h"

namespace eng {

class Node;
class World;
class Routine;

// Behaviour attached to a Node. The frame loop calls the hooks, in this order for one component:
//   Awake     once, when it is added to an object active in the hierarchy (or when that object
//             first becomes active; after a template's fields are set when made from a template)
//   OnEnable  right after Awake, and each time it becomes enabled and active in the hierarchy
//   Start     once, in the start phase of the frame before its first Update
//   FixedUpdate, Update, LateUpdate   each frame while enabled, started and active; a class that
//             does not override one of them is dropped from that pass after its first call (the
//             base hooks tell the world), so an override never calls the base hook
//   OnDisable each time it stops being enabled and active (also before destruction)
//   OnDestroy once, when it or its object is destroyed (only if Awake ran)
// Routines started on a component stop when it is disabled or destroyed.
class Component : public Object {
public:
    ~Component() override;

    Node& GetNode() const { return *m_node; }
    World& GetWorld() const;
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool on);
    bool IsActiveAndEnabled() const;
    bool Started() const { return m_started; }

    // Starts a routine now; it runs until its first wait before this returns.
    void StartRoutine(Routine r);
    void StopAllRoutines();

    // Class name used by templates, animation events and button bindings.
    virtual std::string_view TypeName() const { return "Component"; }

    void Destroy();  // deferred removal of this component alone

    // What the scene drawer does with this component (see DisplayComponent), 0 for most: read
    // by the frame walk instead of a cast. Cameras and layout components (anchors, canvases)
    // are listed by the world while they are shown.
    enum : uint8_t { kDisplayDraws = 1, kDisplayClips = 2, kDisplayCanvas = 4, kDisplayLayout = 8, kDisplayCamera = 16 };
    uint8_t DisplayFlags() const { return m_displayFlags; }

protected:
    Component() = default;
    explicit Component(uint8_t displayFlags) : m_displayFlags(displayFlags) {}
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate();
    virtual void Update();
    virtual void LateUpdate();
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class Node;
    friend class World;
    Node* m_node = nullptr;  // owner, non-owning back pointer
    int m_worldIndex = -1;   // slot in the world's pass list
    bool m_running = false;  // listed in the world's running lists
    uint8_t m_noHook = 0;    // per-frame passes whose hook this class leaves empty (bit per pass)
    uint8_t m_displayFlags = 0;
    bool m_enabled = true;
    bool m_awoken = false;
    bool m_started = false;
    bool m_enabledCalled = false;  // OnEnable ran and OnDisable has not
    bool m_destroyed = false;
};

}  // namespace eng
