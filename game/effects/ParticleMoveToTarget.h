#pragma once
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/ParticleEmitter.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/scene/Reflection.h"

// A burst of particles that flies to a target: after delayControl seconds every particle is
// steered straight at the target's world position in the engine's fixed steps, at a distance per
// step that starts at `speed` and grows by `acceleration` per second. The particles end on their
// own lifetime or on touching the target's collider. When the emitter has stopped, the effect
// leaves the page (back to its pool) and the global event ParticleMoveToTargetOver is sent.
// Usage (the effect is hidden until shown): flight->Init(target, 3, true, colour); fx->SetActive(true);
class ParticleMoveToTarget : public eng::Component {
public:
    float delayStart = 0;     // the emitter's start delay, seconds
    float delayControl = 0.3f; // seconds after the start before steering begins
    float speed = 6;          // steering distance per step when steering begins
    float acceleration = 40;  // growth of that distance per second of steering
    int count = 1;            // particles per burst
    bool isChangeColor = false;
    eng::Color color = eng::Color::White();
    eng::Handle<eng::Node> target;
    eng::Handle<eng::ParticleEmitter> particleSys;  // the emitter on the same object when empty
    std::vector<eng::Particle> particles;           // read and written back each step
    float timer = 0;
    float curSpeed = 0;

    std::string_view TypeName() const override { return "ParticleMoveToTarget"; }
    static void Fields(eng::FieldTable<ParticleMoveToTarget>& f) {
        f("delayStart", &ParticleMoveToTarget::delayStart)("delayControl", &ParticleMoveToTarget::delayControl);
        f("speed", &ParticleMoveToTarget::speed)("acceleration", &ParticleMoveToTarget::acceleration);
        f("count", &ParticleMoveToTarget::count)("isChangeColor", &ParticleMoveToTarget::isChangeColor);
        f("color", &ParticleMoveToTarget::color)("target", &ParticleMoveToTarget::target);
        f("particleSys", &ParticleMoveToTarget::particleSys);
    }

    // Aims the flight before it is shown.
    void Init(eng::Node* target, int count, bool isChangeColor, eng::Color color);
    // Room for n particles in the step buffer and the emitter's bursts read, made ahead by the pool.
    void Reserve(int n);
    bool IsFlying() const { return m_flying; }

    // Flights shown and not yet ended, over every world.
    static int LiveCount() { return s_live; }

protected:
    void Awake() override;
    void OnEnable() override;  // each showing starts a new flight (pooled copies are shown again)
    void OnDisable() override;
    void FixedUpdate() override;

private:
    eng::ParticleEmitter* Emitter();
    void ReadBursts(eng::ParticleEmitter& e);
    void SetBurstCount(int n);
    void End();

    std::vector<float> m_burstTimes;  // the emitter's burst times, read once
    bool m_burstsRead = false;
    bool m_flying = false;
    static inline int s_live = 0;
};
