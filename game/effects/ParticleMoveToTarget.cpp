/*
 * Carries one flight of particles from its showing to its end. Init stores the target, count and
 * colour, OnEnable applies them to the emitter and restarts the timer, and FixedUpdate moves the
 * particles until the emitter has stopped. End then recycles the node and sends the global event.
 * The flag m_flying stops the steps after the end and keeps a flight from being taken off the live
 * count twice.
 */
#include "game/effects/ParticleMoveToTarget.h"

#include <charconv>
#include <cmath>

#include "engine/core/CharConv.h"
#include "engine/core/Log.h"
#include "engine/scene/World.h"
#include "game/common/EventManager.h"
#include "game/effects/FxPool.h"

void ParticleMoveToTarget::Awake() {
    if (!particleSys.Get())
        if (auto* e = GetNode().Get<eng::ParticleEmitter>()) particleSys = eng::Handle<eng::ParticleEmitter>(e);
}

eng::ParticleEmitter* ParticleMoveToTarget::Emitter() {
    if (!particleSys.Get())
        if (auto* e = GetNode().Get<eng::ParticleEmitter>()) particleSys = eng::Handle<eng::ParticleEmitter>(e);
    return particleSys.Get();
}

void ParticleMoveToTarget::Reserve(int n) {
    particles.reserve(size_t(n));
    if (eng::ParticleEmitter* e = Emitter()) ReadBursts(*e);
}

// The times are kept because SetBurstCount overwrites the burst text, so they must be read before
// its first rewrite. The 24 characters per burst are room set aside, not a limit.
void ParticleMoveToTarget::ReadBursts(eng::ParticleEmitter& e) {
    if (m_burstsRead) return;
    for (const eng::ParticleBurst& b : e.GetBursts()) m_burstTimes.push_back(b.time);
    m_burstsRead = true;
    e.Bursts.reserve(m_burstTimes.size() * 24);
}

// Writes one time:count entry per burst, all with the same count: two bursts and n = 3 give two
// entries ending in :3, joined by a semicolon. A negative n is written as 0.
void ParticleMoveToTarget::SetBurstCount(int n) {
    eng::ParticleEmitter* e = Emitter();
    if (!e) return;
    ReadBursts(*e);
    // Written in place, so that a reused flight allocates nothing (the emitter reads the text).
    std::string& s = e->Bursts;
    s.clear();
    char buf[48];
    for (size_t i = 0; i < m_burstTimes.size(); ++i) {
        if (i) s += "; ";
        auto r = eng::ToChars(buf, buf + sizeof buf, m_burstTimes[i]);
        s.append(buf, size_t(r.ptr - buf));
        s += ':';
        r = eng::ToChars(buf, buf + sizeof buf, n < 0 ? 0 : n);
        s.append(buf, size_t(r.ptr - buf));
    }
}

void ParticleMoveToTarget::Init(eng::Node* t, int n, bool changeColor, eng::Color c) {
    target = t ? t->Self() : eng::Handle<eng::Node>();
    count = n;
    isChangeColor = changeColor;
    color = c;
    SetBurstCount(count);
}

void ParticleMoveToTarget::OnEnable() {
    eng::ParticleEmitter* e = Emitter();
    if (target.Get()) {
        if (e) {
            if (isChangeColor) e->StartColor = color;
            e->StartDelay = delayStart;
            SetBurstCount(count);
        }
        // Without the guard a negative count would turn into a huge size_t.
        if (count > 0) particles.resize(size_t(count));
    } else {
        eng::Log::Error("ParticleMoveToTarget target == null:" + GetNode().Path());
    }
    timer = 0;
    curSpeed = acceleration;
    m_flying = true;
    ++s_live;
}

void ParticleMoveToTarget::OnDisable() {
    // End calls this directly, so a later disabling of the same node finds the flag cleared and
    // leaves s_live alone.
    if (!m_flying) return;
    m_flying = false;
    --s_live;
}

void ParticleMoveToTarget::End() {
    // The flight is closed first, so listeners to the event no longer find it in LiveCount.
    OnDisable();
    FxPool::Recycle(GetNode());
    EventManager::SendEvent(EventName::ParticleMoveToTargetOver, nullptr);
}

void ParticleMoveToTarget::FixedUpdate() {
    if (!m_flying) return;
    eng::ParticleEmitter* e = Emitter();
    eng::Node* aim = target.Get();
    timer += GetWorld().GetTime().fixedDeltaTime;
    // This return also skips the stop check, so a flight lasts at least delayControl seconds.
    if (timer < delayControl) return;
    // A flight without target (or whose target went) is not steered, but still ends: a flight
    // that never ended would keep a decided day from ever opening its result.
    if (!e || e->IsStopped()) {
        End();
        return;
    }
    if (!aim) return;
    // A distance per step, not per second: with speed 6, acceleration 40 and delayControl 0.3, a
    // timer of 0.8 gives 6 + 40 * 0.5 = 26. Changing the fixed step length therefore changes how
    // fast particles travel.
    curSpeed = speed + acceleration * (timer - delayControl);
    const eng::Vec3 to = aim->WorldPosition();
    const int n = e->GetParticles(particles);
    for (int i = 0; i < n; ++i) {
        eng::Vec3& p = particles[size_t(i)].position;
        const eng::Vec3 d{to.x - p.x, to.y - p.y, to.z - p.z};
        const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // With curSpeed 26, a particle 10 away lands on the target and one 52 away covers half the
        // way. The zero test also keeps the division below from running on a zero length.
        if (len <= curSpeed || len <= 0)
            p = to;  // never past the target
        else
            p = p + d * (curSpeed / len);
    }
    e->SetParticles(particles.data(), n);
}
