#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/render/Collider2D.h"
#include "engine/render/Drawable.h"
#include "engine/scene/Reflection.h"
#include "engine/ui/Binding.h"

namespace eng {

// A live particle as GetParticles/SetParticles see it. World space (particles stay where they
// were emitted when the emitter moves); size in world units; seconds.
struct Particle {
    Vec3 position;
    Vec3 velocity;
    Color color;  // start colour (the colour over lifetime is applied when drawn)
    float size = 10;
    float lifetime = 1;   // total
    float remaining = 1;  // left
    uint32_t id = 0;      // stable for the particle's life
};

struct ParticleBurst {
    float time = 0;  // seconds into each cycle
    int count = 10;
};

// Emits particles from its object's world position: continuously (EmissionRate per second)
// and in Bursts ("time:count" pairs separated by ";"), for Duration seconds after StartDelay,
// again and again when Looping. Particles start with a random speed, size and lifetime from
// their ranges, in a direction within Spread degrees around Direction (90 = up), from a circle
// of ShapeRadius; Gravity pulls them (units/s²). Simulated each frame on game time with the
// engine's seeded random numbers, so the same seed and frames give the same particles.
// With Collision on, a particle entering a Collider2D (whose object's tag equals CollideWith,
// or any when empty) is reported once per collider to the ParticleContactListener components
// of both objects and the code listeners, and dies if KillOnContact. Drawn as one batch.
// Usage: e.Bursts = "0:12"; e.Looping = false; e.Play(); ... if (e.IsStopped()) ...
class ParticleEmitter : public Drawable {
public:
    std::string Sprite;  // picture; empty: a soft round dot
    Color StartColor = Color::White();
    bool ColorOverLifetime = false;  // blend to EndColor as a particle ages
    Color EndColor{1, 1, 1, 0};
    float EndSizeScale = 1;  // size at the end of life, times the start size
    float StartDelay = 0;
    float Duration = 1;
    bool Looping = false;
    bool PlayOnAwake = true;  // plays each time it is shown
    float StartLifetimeMin = 1, StartLifetimeMax = 1;
    float StartSpeedMin = 200, StartSpeedMax = 200;
    float StartSizeMin = 20, StartSizeMax = 20;
    float EmissionRate = 0;
    std::string Bursts;
    Vec2 Gravity{0, 0};
    float Direction = 90;
    float Spread = 360;
    float ShapeRadius = 0;
    int MaxParticles = 1000;
    bool Collision = false;
    std::string CollideWith;
    bool KillOnContact = true;

    ParticleEmitter() { RaycastTarget = false; }
    std::string_view TypeName() const override { return "ParticleEmitter"; }
    static void Fields(FieldTable<ParticleEmitter>& f) {
        f("Sprite", &ParticleEmitter::Sprite)("StartColor", &ParticleEmitter::StartColor);
        f("ColorOverLifetime", &ParticleEmitter::ColorOverLifetime)("EndColor", &ParticleEmitter::EndColor);
        f("EndSizeScale", &ParticleEmitter::EndSizeScale)("StartDelay", &ParticleEmitter::StartDelay);
        f("Duration", &ParticleEmitter::Duration)("Looping", &ParticleEmitter::Looping)("PlayOnAwake",
                                                                                        &ParticleEmitter::PlayOnAwake);
        f("StartLifetimeMin", &ParticleEmitter::StartLifetimeMin)("StartLifetimeMax",
                                                                  &ParticleEmitter::StartLifetimeMax);
        f("StartSpeedMin", &ParticleEmitter::StartSpeedMin)("StartSpeedMax", &ParticleEmitter::StartSpeedMax);
        f("StartSizeMin", &ParticleEmitter::StartSizeMin)("StartSizeMax", &ParticleEmitter::StartSizeMax);
        f("EmissionRate", &ParticleEmitter::EmissionRate)("Bursts", &ParticleEmitter::Bursts);
        f("Gravity", &ParticleEmitter::Gravity)("Direction", &ParticleEmitter::Direction)("Spread",
                                                                                          &ParticleEmitter::Spread);
        f("ShapeRadius", &ParticleEmitter::ShapeRadius)("MaxParticles", &ParticleEmitter::MaxParticles);
        f("Collision", &ParticleEmitter::Collision)("CollideWith", &ParticleEmitter::CollideWith);
        f("KillOnContact", &ParticleEmitter::KillOnContact);
        f.Op("Play", &ParticleEmitter::Play);
        f.Op("Stop", &ParticleEmitter::StopEmitting);
        f.Op("Clear", &ParticleEmitter::Clear);
    }

    void Play();                    // starts a new run (live particles stay)
    void Stop(bool clear = false);  // no more emission; clear also removes the live particles
    void StopEmitting() { Stop(false); }
    void Clear();
    bool IsEmitting() const { return m_playing; }
    // Emission finished (or stopped) and no particle alive.
    bool IsStopped() const { return !m_playing && m_live.empty(); }
    int ParticleCount() const { return int(m_live.size()); }
    // Copies up to max live particles (all when max < 0) into out; returns how many.
    int GetParticles(std::vector<Particle>& out, int max = -1) const;
    // The live particles become the first n of these (the rest die); particles keep their
    // contact history by id.
    void SetParticles(const Particle* p, int n);
    void SetParticles(const std::vector<Particle>& p) { SetParticles(p.data(), int(p.size())); }

    std::vector<ParticleBurst> GetBursts();
    void SetBursts(const std::vector<ParticleBurst>& b);
    void SetBurstCount(int count);  // every burst

    // Advances the simulation by dt game seconds (the frame does this itself).
    void Simulate(float dt);

    int AddContactListener(std::function<void(const ParticleContact&)> f) { return m_contact.Add(std::move(f)); }
    void RemoveContactListener(int id) { m_contact.Remove(id); }

    void Draw(DrawContext& ctx) override;

protected:
    void OnEnable() override;
    void Update() override;

private:
    struct Live {
        Particle p;
        Handle<Collider2D> touched[4];
        int touchedCount = 0;
    };
    void ParseBursts();
    void Emit(int n);
    bool Touched(const Live& l, const Collider2D* c) const;

    std::vector<Live> m_live;
    std::vector<Live> m_swap;
    std::vector<ParticleBurst> m_bursts;
    std::string m_parsedBursts = "\x01";
    std::vector<char> m_burstFired;
    std::vector<ParticleContact> m_pending;
    std::vector<ParticleContact> m_delivering;
    Listeners<const ParticleContact&> m_contact;
    bool m_playing = false;
    float m_time = 0;
    float m_emitCarry = 0;
    int m_cycle = 0;
    uint32_t m_nextId = 1;
    int m_tex = -1;
    const Renderer* m_texRenderer = nullptr;
    std::string m_texName;
    struct ColliderView {
        Collider2D* c;
        Affine inverse;
    };
    std::vector<ColliderView> m_colliders;
};

}  // namespace eng
