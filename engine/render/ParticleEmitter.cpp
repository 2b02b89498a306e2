/*
 * Simulates particles and draws them as textured quads. Update passes the frame's time step to
 * Simulate, which ages and moves the living particles, emits new ones by rate and by bursts, then
 * finds contacts and delivers them last. Draw turns the survivors into a single geometry call.
 * Passes that drop or replace particles rebuild the list in the shared scratch buffer m_swap and
 * swap it with m_live, so they must not be nested.
 */
#include "engine/render/ParticleEmitter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/render/Camera2D.h"
#include "engine/scene/World.h"

namespace eng {
namespace {
// Bounds given in the wrong order are swapped, and equal bounds use up no random number.
float RandomIn(float a, float b) { return a == b ? a : EffectRandom::Range(std::min(a, b), std::max(a, b)); }
}  // namespace

// Parses only when the text has changed, so it is cheap to call every step; a change also marks
// all bursts as not yet fired. "0:10; 0.5:20" gives 10 particles at 0 s and 20 at 0.5 s.
void ParticleEmitter::ParseBursts() {
    if (m_parsedBursts == Bursts) return;
    m_parsedBursts = Bursts;
    m_bursts.clear();
    size_t i = 0;
    while (i < Bursts.size()) {
        size_t end = Bursts.find(';', i);
        if (end == std::string::npos) end = Bursts.size();
        const std::string part = Bursts.substr(i, end - i);
        i = end + 1;
        // Blank parts, such as the one after a trailing semicolon, are skipped without an error.
        if (part.find_first_not_of(" \t") == std::string::npos) continue;
        const size_t colon = part.find(':');
        char* e1 = nullptr;
        char* e2 = nullptr;
        ParticleBurst b;
        bool ok = colon != std::string::npos;
        if (ok) {
            const std::string t = part.substr(0, colon), c = part.substr(colon + 1);
            b.time = std::strtof(t.c_str(), &e1);
            b.count = int(std::strtol(c.c_str(), &e2, 10));
            // An end pointer still at the start means that no number was read. Text after a number
            // is accepted, so "0.5s:3" parses as 3 particles at 0.5 s.
            ok = e1 != t.c_str() && e2 != c.c_str() && b.count >= 0 && b.time >= 0;
        }
        if (!ok) {
            Log::Error("ParticleEmitter Bursts error: \"" + part + "\" on " + GetNode().Name());
            continue;
        }
        m_bursts.push_back(b);
    }
    m_burstFired.assign(m_bursts.size(), 0);
}

std::vector<ParticleBurst> ParticleEmitter::GetBursts() {
    ParseBursts();
    return m_bursts;
}

// Goes through the text field, so Bursts stays the one source of the list. Times keep six
// significant digits (%g): 1.2345678 becomes 1.23457.
void ParticleEmitter::SetBursts(const std::vector<ParticleBurst>& b) {
    std::string s;
    for (const ParticleBurst& x : b) {
        if (!s.empty()) s += "; ";
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g:%d", double(x.time), x.count);
        s += buf;
    }
    // Bursts already fired in this cycle stay fired.
    std::vector<char> fired = m_burstFired;
    Bursts = s;
    ParseBursts();
    // Parsing has reset the flags, so they are put back by index; extra bursts at the end start
    // unfired.
    for (size_t i = 0; i < m_burstFired.size() && i < fired.size(); ++i) m_burstFired[i] = fired[i];
}

void ParticleEmitter::SetBurstCount(int count) {
    std::vector<ParticleBurst> b = GetBursts();
    for (ParticleBurst& x : b) x.count = count;
    SetBursts(b);
}

void ParticleEmitter::OnEnable() {
    if (PlayOnAwake) Play();
}

// Restarts the emission clock, including StartDelay, but leaves living particles alone.
void ParticleEmitter::Play() {
    ParseBursts();
    m_playing = true;
    m_time = 0;
    m_emitCarry = 0;
    m_cycle = 0;
    m_burstFired.assign(m_bursts.size(), 0);
}

// Without clear, living particles keep moving until they expire, because Simulate ages them
// whether or not the emitter is playing.
void ParticleEmitter::Stop(bool clear) {
    m_playing = false;
    if (clear) Clear();
}

void ParticleEmitter::Clear() { m_live.clear(); }

// A negative max means all. The vector grows when needed but is never shrunk, so only the first n
// entries, the returned count, are current.
int ParticleEmitter::GetParticles(std::vector<Particle>& out, int max) const {
    const int n = max < 0 ? int(m_live.size()) : std::min(max, int(m_live.size()));
    out.resize(size_t(std::max(n, int(out.size()))));
    for (int i = 0; i < n; ++i) out[size_t(i)] = m_live[size_t(i)].p;
    return n;
}

// Replaces the whole list: living particles that are not passed in are gone. An id of 0 asks for a
// fresh one.
void ParticleEmitter::SetParticles(const Particle* p, int n) {
    m_swap.clear();
    for (int i = 0; i < n; ++i) {
        Live l;
        l.p = p[i];
        // Keep what each particle has touched, matched by id (usually at the same index, as
        // written back after GetParticles).
        const Live* old = size_t(i) < m_live.size() && m_live[size_t(i)].p.id == p[i].id ? &m_live[size_t(i)] : nullptr;
        for (size_t k = 0; !old && k < m_live.size(); ++k)
            if (m_live[k].p.id == p[i].id) old = &m_live[k];
        if (old) {
            l.touchedCount = old->touchedCount;
            std::copy(std::begin(old->touched), std::end(old->touched), std::begin(l.touched));
        }
        if (l.p.id == 0) l.p.id = m_nextId++;
        m_swap.push_back(l);
    }
    m_live.swap(m_swap);
}

void ParticleEmitter::Emit(int n) {
    const Vec3 origin = GetNode().WorldPosition();
    for (int i = 0; i < n && int(m_live.size()) < MaxParticles; ++i) {
        Live l;
        // Direction and Spread are in degrees, with half the spread on each side: Direction 90 and
        // Spread 30 give angles from 75 to 105, around straight up.
        const float angle = (Direction + RandomIn(-Spread / 2, Spread / 2)) * kPi / 180.f;
        const float speed = RandomIn(StartSpeedMin, StartSpeedMax);
        l.p.size = RandomIn(StartSizeMin, StartSizeMax);
        // The lower limit keeps the lifetime above zero, since Draw divides by it.
        l.p.lifetime = l.p.remaining = std::max(0.001f, RandomIn(StartLifetimeMin, StartLifetimeMax));
        Vec3 offset{};
        if (ShapeRadius > 0) {
            // The square root spreads points evenly over the disc's area. Without it they would
            // crowd the centre; a random 0.25 gives half the radius, which encloses a quarter of
            // the area.
            const float r = ShapeRadius * std::sqrt(EffectRandom::Range(0.f, 1.f));
            const float a = EffectRandom::Range(0.f, 2 * kPi);
            offset = {r * std::cos(a), r * std::sin(a), 0};
        }
        l.p.position = origin + offset;
        l.p.velocity = {std::cos(angle) * speed, std::sin(angle) * speed, 0};
        l.p.color = StartColor;
        l.p.id = m_nextId++;
        m_live.push_back(l);
    }
}

bool ParticleEmitter::Touched(const Live& l, const Collider2D* c) const {
    for (int i = 0; i < l.touchedCount; ++i)
        if (l.touched[i].Get() == c) return true;
    return false;
}

void ParticleEmitter::Update() { Simulate(GetWorld().GetTime().deltaTime); }

void ParticleEmitter::Simulate(float dt) {
    if (dt < 0) dt = 0;
    ParseBursts();
    // Age and move the particles already alive.
    m_swap.clear();
    for (Live& l : m_live) {
        l.p.remaining -= dt;
        if (l.p.remaining <= 0) continue;
        // Velocity changes before position, so gravity already acts on this step's move.
        l.p.velocity = l.p.velocity + Vec3{Gravity.x, Gravity.y, 0} * dt;
        l.p.position = l.p.position + l.p.velocity * dt;
        m_swap.push_back(l);
    }
    m_live.swap(m_swap);

    // Emission of this step.
    if (m_playing) {
        // Both times are relative to the end of StartDelay. With a delay of 1, m_time 0.9 and dt
        // 0.2, before is -0.1 and t is 0.1, so only the last 0.1 s emits.
        const float before = m_time - StartDelay;
        m_time += dt;
        const float t = m_time - StartDelay;
        const float duration = std::max(0.01f, Duration);
        if (t >= 0) {
            const float from = std::max(0.f, before);
            const float to = Looping ? t : std::min(t, duration);
            if (EmissionRate > 0 && to > from) {
                // The fraction is carried over, or low rates would emit nothing: at 30 per second
                // and 60 steps per second, each step adds 0.5 and every second step emits one.
                m_emitCarry += EmissionRate * (to - from);
                const int n = int(m_emitCarry);
                m_emitCarry -= float(n);
                Emit(n);
            }
            const int cycle = Looping ? int(t / duration) : 0;
            // The flag keeps a burst from firing twice in a cycle; a burst timed after the
            // duration does not fire at all.
            auto fireUpTo = [&](float cycleTime) {
                for (size_t i = 0; i < m_bursts.size(); ++i)
                    if (!m_burstFired[i] && m_bursts[i].time <= cycleTime && m_bursts[i].time <= duration) {
                        m_burstFired[i] = 1;
                        Emit(m_bursts[i].count);
                    }
            };
            // Cycles that ended during this step (a long stall replays at most a few).
            if (cycle - m_cycle > 8) m_cycle = cycle - 8;
            while (m_cycle < cycle) {
                // Bursts still due in the ending cycle fire before the flags are cleared for the
                // next one.
                fireUpTo(duration);
                std::fill(m_burstFired.begin(), m_burstFired.end(), 0);
                ++m_cycle;
            }
            fireUpTo(Looping ? t - float(cycle) * duration : std::min(t, duration));
            if (!Looping && t >= duration) m_playing = false;
        }
    }

    // Contacts: each particle once per collider.
    if (!Collision || m_live.empty()) return;
    m_colliders.clear();
    for (Collider2D* c : Collider2D::All(GetWorld())) {
        Node& n = c->GetNode();
        if (&n == &GetNode() || !n.ActiveInHierarchy() || !c->Enabled()) continue;
        if (!CollideWith.empty() && n.Tag() != CollideWith) continue;
        // The matrix is inverted once per collider here, not once per particle in the loop below.
        m_colliders.push_back({c, n.WorldMatrix().Inverse()});
    }
    if (m_colliders.empty()) return;
    m_pending.clear();
    m_swap.clear();
    for (Live& l : m_live) {
        bool dead = false;
        for (const ColliderView& cv : m_colliders) {
            const Vec3 local = cv.inverse.Apply(l.p.position);
            if (Touched(l, cv.c) || !cv.c->ContainsLocal({local.x, local.y})) continue;
            if (l.touchedCount < 4)
                l.touched[l.touchedCount++] = Handle<Collider2D>(cv.c);
            else
                l.touched[3] = Handle<Collider2D>(cv.c);
            m_pending.push_back(
                {GetNode().Self(), cv.c->GetNode().Self(), cv.c->GetNode().Tag(), l.p.position, l.p.id});
            // A killed particle reports only the first collider it touches, in list order.
            if (KillOnContact) {
                dead = true;
                break;
            }
        }
        if (!dead) m_swap.push_back(l);
    }
    m_live.swap(m_swap);
    if (m_pending.empty()) return;
    // Deliver after the step: listeners may read or write particles, or destroy things.
    std::vector<ParticleContact>& contacts = m_delivering;
    contacts.swap(m_pending);
    Handle<Component> self(this);
    const std::string myTag = GetNode().Tag();
    // Each contact is copied out: a listener may destroy this emitter (and its buffers) at once.
    for (size_t k = 0; self.Get() && k < contacts.size(); ++k) {
        const ParticleContact c = contacts[k];
        const Handle<Node> me = GetNode().Self();
        // The count is read again on each pass, as a listener may add or remove components.
        for (size_t i = 0; self.Get() && me.Get() && i < me.Get()->ComponentCount(); ++i) {
            Component* comp = me.Get()->ComponentAt(i);
            if (auto* l = dynamic_cast<ParticleContactListener*>(comp); l && comp->IsActiveAndEnabled())
                l->OnParticleContact(c);
        }
        if (self.Get()) m_contact.Call(c);
        // Uses only local copies and handles, so the collider still hears of the contact if the
        // emitter is gone.
        if (Node* other = c.collider.Get())
            if (Collider2D* col = other->Get<Collider2D>()) {
                ParticleContact back = c;
                back.otherTag = myTag;
                col->Deliver(back);
            }
    }
    if (self.Get()) contacts.clear();
}

void ParticleEmitter::Draw(DrawContext& ctx) {
    if (m_live.empty()) return;
    Renderer& r = ctx.renderer;
    static const std::string kDot = "@circle";
    const std::string& name = Sprite.empty() ? kDot : Sprite;
    // The texture id belongs to one renderer, so it is looked up again when the renderer or the
    // picture name changes.
    if (m_texRenderer != &r || m_texName != name) {
        m_tex = r.Texture(name);
        m_texRenderer = &r;
        m_texName = name;
    }
    // Taken from the camera, not the node: sizes are in world units, like the positions, and the
    // emitter's scale does not change them.
    const float ppu = ctx.camera.PixelsPerUnit();
    std::vector<Vertex>& verts = r.BatchVertices();
    std::vector<int>& idx = r.BatchIndices();
    verts.clear();
    idx.clear();
    for (const Live& l : m_live) {
        // Runs from 0 at birth to 1 at the end: lifetime 2 with 0.5 remaining gives 0.75. The
        // clamp covers values written through SetParticles.
        const float age = 1 - std::clamp(l.p.remaining / l.p.lifetime, 0.f, 1.f);
        Color c = l.p.color;
        if (ColorOverLifetime)
            c = {Lerp(c.r, EndColor.r, age), Lerp(c.g, EndColor.g, age), Lerp(c.b, EndColor.b, age),
                 Lerp(c.a, EndColor.a, age)};
        c.a *= ctx.opacity;
        if (c.a <= 0) continue;
        const float half = l.p.size * Lerp(1.f, EndSizeScale, age) * ppu / 2;
        const Vec2 s = ctx.WorldToScreen(l.p.position);
        const int b = int(verts.size());
        // Screen y points up while texture v points down, so the lower corners take v 1.
        verts.push_back({{s.x - half, s.y - half}, c, {0, 1}});
        verts.push_back({{s.x + half, s.y - half}, c, {1, 1}});
        verts.push_back({{s.x + half, s.y + half}, c, {1, 0}});
        verts.push_back({{s.x - half, s.y + half}, c, {0, 0}});
        // Two triangles share the diagonal from b to b + 2; b is this quad's first vertex, so
        // skipped particles leave no gap.
        idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    r.DrawGeometry(m_tex, verts.data(), int(verts.size()), idx.data(), int(idx.size()));
}

}  // namespace eng
