/*
 * Moves node properties and plain floats from a start value to an end value over time, using
 * pooled tween objects. The Tweens functions take a tween from a world's manager and fill in its
 * target. On each Tick, Step turns the time passed into progress through the current loop, Apply
 * turns progress into a value, and Write stores it. The start value is read by Capture once the
 * delay is over, not when the tween is made. Killing only sets a flag; the sweep at the end of
 * Tick returns the tween to the pool under a new serial.
 */
#include "engine/anim/Tween.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Random.h"
#include "engine/scene/World.h"

namespace eng {
namespace {
// Accumulated float time may fall a hair short of a duration it has reached in whole frames.
constexpr float kTimeEpsilon = 1e-5f;

TweenManager& ManagerOf(Node& n) { return n.GetWorld().Tweens(); }
TweenManager& CurrentManager() { return World::Current()->Tweens(); }
}  // namespace

// Matches the exact spelling, case included, and leaves out untouched when nothing matches, so a
// caller can preset a fallback.
bool EaseFromName(std::string_view name, Ease& out) {
    static const std::pair<std::string_view, Ease> kNames[] = {
        {"Linear", Ease::Linear},       {"InSine", Ease::InSine},   {"OutSine", Ease::OutSine},
        {"InOutSine", Ease::InOutSine}, {"InQuad", Ease::InQuad},   {"OutQuad", Ease::OutQuad},
        {"InOutQuad", Ease::InOutQuad}, {"OutCubic", Ease::OutCubic}, {"OutBack", Ease::OutBack},
        {"Default", Ease::Default},
    };
    for (auto& [n, e] : kNames)
        if (n == name) {
            out = e;
            return true;
        }
    return false;
}

TweenRef::TweenRef(Tween& t) : m_t(&t), m_serial(t.m_serial) {}

// The serial tells a reused pool slot from the tween this reference was made for. A killed tween
// reads as gone at once, even before Tick recycles it.
Tween* TweenRef::Get() const { return (m_t && m_t->m_serial == m_serial && !m_t->m_killed) ? m_t : nullptr; }

// Single values travel in x with y and z at zero, so Apply can blend every kind of property as a
// Vec3. A node that is gone reads as zero.
Vec3 Tween::Read() const {
    if (m_prop == TweenProp::Float) return {m_get ? m_get() : 0.f, 0, 0};
    Node* n = m_node.Get();
    if (!n) return {};
    switch (m_prop) {
        case TweenProp::LocalPos:
        case TweenProp::Shake: return n->LocalPosition();
        case TweenProp::LocalX: return {n->LocalPosition().x, 0, 0};
        case TweenProp::LocalY: return {n->LocalPosition().y, 0, 0};
        case TweenProp::LocalZ: return {n->LocalPosition().z, 0, 0};
        case TweenProp::WorldPos: return n->WorldPosition();
        case TweenProp::WorldX: return {n->WorldPosition().x, 0, 0};
        case TweenProp::WorldY: return {n->WorldPosition().y, 0, 0};
        case TweenProp::Rotation: return {n->LocalRotation(), 0, 0};
        case TweenProp::Scale: return n->LocalScale();
        case TweenProp::Opacity: return {n->Opacity(), 0, 0};
        case TweenProp::Float: break;
    }
    return {};
}

void Tween::Write(Vec3 v) {
    if (m_prop == TweenProp::Float) {
        if (m_set) m_set(v.x);
        return;
    }
    Node* n = m_node.Get();
    if (!n) return;
    // The single-axis cases take the other axes from the node's present position, so an X tween
    // and a Y tween can run on one node without undoing each other.
    Vec3 p = n->LocalPosition();
    switch (m_prop) {
        case TweenProp::LocalPos:
        case TweenProp::Shake: n->SetLocalPosition(v); break;
        case TweenProp::LocalX: n->SetLocalPosition({v.x, p.y, p.z}); break;
        case TweenProp::LocalY: n->SetLocalPosition({p.x, v.x, p.z}); break;
        case TweenProp::LocalZ: n->SetLocalPosition({p.x, p.y, v.x}); break;
        case TweenProp::WorldPos: n->SetWorldPosition(v); break;
        case TweenProp::WorldX: {
            Vec3 w = n->WorldPosition();
            n->SetWorldPosition({v.x, w.y, w.z});
            break;
        }
        case TweenProp::WorldY: {
            Vec3 w = n->WorldPosition();
            n->SetWorldPosition({w.x, v.x, w.z});
            break;
        }
        case TweenProp::Rotation: n->SetLocalRotation(v.x); break;
        case TweenProp::Scale: n->SetLocalScale(v); break;
        case TweenProp::Opacity: n->SetOpacity(v.x); break;
        case TweenProp::Float: break;
    }
}

// Runs once per tween: Restart and Rewind keep the captured start, and a looping shake repeats the
// same kicks.
void Tween::Capture() {
    m_captured = true;
    if (m_prop == TweenProp::Shake) {
        m_shakeOrigin = Read();
        // One segment per vibration: vibrato 10 over 0.5 s gives 5 segments, so points 0 to 5.
        // Points 0 and 5 are zero and the 4 between are kicks, scaled 0.8, 0.6, 0.4 and 0.2 when
        // fading. The upper limit keeps the last index inside m_shakePoints.
        const int segs = std::clamp(int(float(m_shakeVibrato) * m_duration), 1, int(m_shakePoints.size()) - 1);
        m_shakeCount = segs;
        float angle = EffectRandom::Range(0.f, 360.f);
        m_shakePoints[0] = {};
        for (int k = 1; k < segs; ++k) {
            // Each kick points roughly away from the last one, within the randomness.
            angle += 180.f + EffectRandom::Range(-m_shakeRandomness, m_shakeRandomness);
            const float fade = m_shakeFade ? 1.f - float(k) / float(segs) : 1.f;
            const float r = angle * kPi / 180.f;
            Vec3 o{std::cos(r) * m_shakeStrength.x * fade, std::sin(r) * m_shakeStrength.y * fade, 0};
            if (m_shakeSnap) o = {std::round(o.x), std::round(o.y), 0};
            m_shakePoints[size_t(k)] = o;
        }
        m_shakePoints[size_t(segs)] = {};
        return;
    }
    if (!m_hasFrom) m_from = Read();
}

void Tween::Apply(float progress) {
    if (m_prop == TweenProp::Shake) {
        // With 5 segments, progress 0.5 gives f = 2.5, halfway between points 2 and 3. At progress
        // 1, f is 5 and k is held at 4 so that k + 1 is still a valid point.
        const float f = std::clamp(progress, 0.f, 1.f) * float(m_shakeCount);
        const int k = std::min(int(f), m_shakeCount - 1);
        Vec3 o = Lerp(m_shakePoints[size_t(k)], m_shakePoints[size_t(k + 1)], f - float(k));
        if (m_shakeSnap) o = {std::round(o.x), std::round(o.y), 0};
        // Offsets are added to the captured origin, not to the present position, so they don't add
        // up, and the node ends exactly where it began.
        Write(progress >= 1 ? m_shakeOrigin : m_shakeOrigin + o);
        return;
    }
    float p = progress;
    // Odd loops run from end to start. A yoyo of 2 loops finishes at index 1, where progress 1
    // becomes 0, so it ends on its start value.
    if (m_loopType == LoopType::Yoyo && (m_loopIndex & 1)) p = 1 - p;
    const float e = Evaluate(m_ease, p);
    // Exact ends: the end value is written as given, not recomputed.
    Write(e >= 1 ? m_to : e <= 0 ? m_from : m_from + (m_to - m_from) * e);
}

// The flags are set before the callback, so a callback that kills or completes this tween again
// does not trigger a second completion.
void Tween::Finish() {
    m_finished = true;
    if (m_autoKill) m_killed = true;
    if (m_onComplete) {
        auto cb = m_onComplete;  // the callback may start tweens that grow the pool
        cb();
    }
}

void Tween::Step(float dt) {
    if (m_backwards) {
        // Backwards play runs the current loop's elapsed time down to 0, then pauses at the start
        // value. It skips the delay and does not call the completion callback.
        m_elapsed -= dt;
        if (m_elapsed <= 0) {
            m_elapsed = 0;
            m_loopIndex = 0;
            Apply(0);
            m_paused = true;
            return;
        }
        Apply(m_duration > 0 ? m_elapsed / m_duration : 0);
        return;
    }
    if (m_delayElapsed < m_delay) {
        m_delayElapsed += dt;
        if (m_delayElapsed < m_delay - kTimeEpsilon) return;
        // Time beyond the delay counts towards the motion: with a delay of 0.5 and 0.55 elapsed,
        // 0.05 carries over.
        dt = m_delayElapsed - m_delay;
        m_delayElapsed = m_delay;
    }
    if (!m_captured) Capture();
    m_elapsed += dt;
    // One long step may cross several loops: duration 0.5, 3 loops and 1.2 elapsed leave 0.2 in
    // loop index 2, so progress is 0.4. A negative loop count never reaches a last loop, and 0
    // plays once. A zero duration finishes here whatever the count, which also keeps the division
    // below valid.
    while (m_elapsed >= m_duration - kTimeEpsilon) {
        const bool last = m_loops >= 0 && m_loopIndex + 1 >= std::max(1, m_loops);
        if (last || m_duration <= 0) {
            m_elapsed = m_duration;
            Apply(1);
            Finish();
            return;
        }
        m_elapsed -= m_duration;
        ++m_loopIndex;
    }
    Apply(m_elapsed / m_duration);
}

void Tween::Kill(bool complete) {
    if (m_killed) return;
    if (complete && !m_finished) Complete();
    m_killed = true;
}

// Jumps to the end, skipping any remaining delay, and runs the completion callback. The start must
// be captured even so, since a shake ends on its origin and a yoyo may end on its start value.
void Tween::Complete() {
    if (m_finished) return;
    if (!m_captured) Capture();
    // The last loop's index decides which end a yoyo stops on. An endless tween stays on its
    // current loop.
    if (m_loops > 0) m_loopIndex = m_loops - 1;
    m_backwards = false;
    m_elapsed = m_duration;
    m_delayElapsed = m_delay;
    Apply(1);
    Finish();
}

// Does nothing for a tween already at its end; otherwise it continues from the elapsed time where
// it was paused or reversed.
void Tween::PlayForward() {
    if (m_finished && !m_backwards) return;
    m_backwards = false;
    m_paused = false;
    m_finished = false;
}

void Tween::PlayBackwards() {
    if (!m_captured) return;  // never played: already at its start
    m_backwards = true;
    m_paused = false;
    m_finished = false;
}

void Tween::Restart() {
    m_elapsed = 0;
    m_delayElapsed = 0;
    m_loopIndex = 0;
    m_finished = false;
    m_paused = false;
    m_backwards = false;
    // With a delay, the target keeps its present value until the delay has passed again; Rewind
    // writes the start value regardless.
    if (m_captured && m_delay <= 0) Apply(0);
}

void Tween::Rewind() {
    m_elapsed = 0;
    m_delayElapsed = 0;
    m_loopIndex = 0;
    m_finished = false;
    m_paused = true;
    m_backwards = false;
    if (m_captured) Apply(0);
}

TweenManager::TweenManager(World& w) : m_world(w), m_prepared(std::make_unique<Tween[]>(kPrepared)) {
    m_free.reserve(kPrepared);
    m_active.reserve(kPrepared);
    m_adding.reserve(kPrepared);
    // Filled in reverse because Make takes from the back, so slots are handed out from index 0
    // upwards.
    for (size_t i = kPrepared; i-- > 0;) m_free.push_back(&m_prepared[i]);
}

Tween& TweenManager::Make(TweenProp prop, float duration) {
    Tween* t;
    if (!m_free.empty()) {
        t = m_free.back();
        m_free.pop_back();
    } else {
        // Each extra tween has its own allocation, so references to it stay valid when m_all
        // grows.
        m_all.push_back(std::make_unique<Tween>());
        t = m_all.back().get();
    }
    const uint32_t serial = m_nextSerial++;
    *t = Tween{};
    // Must follow the reset above, which would otherwise wipe the serial.
    t->m_serial = serial;
    t->m_prop = prop;
    t->m_duration = std::max(0.f, duration);
    (m_ticking ? m_adding : m_active).push_back(t);
    return *t;
}

void TweenManager::Release(Tween& t) {
    t.m_serial = m_nextSerial++;  // outstanding TweenRefs read empty
    // Dropping the functions now frees whatever they captured, instead of holding it until the
    // slot is reused.
    t.m_onComplete = nullptr;
    t.m_get = nullptr;
    t.m_set = nullptr;
    m_free.push_back(&t);
}

void TweenManager::Tick() {
    const Time& time = m_world.GetTime();
    // While set, Make puts new tweens in m_adding, so m_active does not grow under the loop below.
    m_ticking = true;
    auto step = [&](Tween* t) {
        if (t->m_killed) return;
        // Checked before the pause test, so a paused tween is also dropped once its node is gone.
        // Its completion callback is not called.
        if (t->m_hasNode && !t->m_node.Get()) {
            t->m_killed = true;
            return;
        }
        // A finished tween without auto-kill stays in the list idle, ready for Restart or
        // PlayBackwards.
        if (t->m_paused || (t->m_finished && !t->m_backwards)) return;
        // The first step of a fresh tween has no time: without a delay it captures and writes its
        // start, and time counts from the next Tick.
        const float dt = t->m_fresh ? 0.f : (t->m_unscaled ? time.unscaledDeltaTime : time.deltaTime);
        t->m_fresh = false;
        t->Step(dt);
    };
    for (size_t i = 0; i < m_active.size(); ++i) step(m_active[i]);
    // Tweens started by completions this phase begin now, so chains have no one-frame gap.
    while (!m_adding.empty()) {
        const size_t from = m_active.size();
        m_active.insert(m_active.end(), m_adding.begin(), m_adding.end());
        m_adding.clear();
        for (size_t i = from; i < m_active.size(); ++i) step(m_active[i]);
    }
    m_ticking = false;
    // Closes the gaps in place and keeps the survivors in order. Slots are recycled only here,
    // after all stepping is done.
    size_t w = 0;
    for (size_t r = 0; r < m_active.size(); ++r) {
        Tween* t = m_active[r];
        if (t->m_killed)
            Release(*t);
        else
            m_active[w++] = t;
    }
    m_active.resize(w);
}

int TweenManager::KillTarget(const Node* n, bool complete) {
    int k = 0;
    for (auto* list : {&m_active, &m_adding})
        for (Tween* t : *list)
            if (!t->m_killed && t->m_hasNode && (t->m_node.Get() == n || !t->m_node.Get())) {
                t->Kill(complete);
                ++k;
            }
    return k;
}

// A null key matches nothing. Tweens already killed are not counted, though they stay listed until
// the next sweep.
int TweenManager::KillKey(const void* key, bool complete) {
    int k = 0;
    for (auto* list : {&m_active, &m_adding})
        for (Tween* t : *list)
            if (!t->m_killed && t->m_key == key && key) {
                t->Kill(complete);
                ++k;
            }
    return k;
}

Tween& Tweens::NodeTween(Node& n, TweenProp p, Vec3 to, float d) {
    Tween& t = ManagerOf(n).Make(p, d);
    t.m_node = n.Self();
    t.m_hasNode = true;
    // The node's address serves as the first key, so Kill by key finds the tween when given that
    // pointer.
    t.m_key = &n;
    t.m_to = to;
    return t;
}

Tween& Tweens::LocalMove(Node& n, Vec3 to, float d) { return NodeTween(n, TweenProp::LocalPos, to, d); }
Tween& Tweens::LocalMoveX(Node& n, float to, float d) { return NodeTween(n, TweenProp::LocalX, {to, 0, 0}, d); }
Tween& Tweens::LocalMoveY(Node& n, float to, float d) { return NodeTween(n, TweenProp::LocalY, {to, 0, 0}, d); }
Tween& Tweens::LocalMoveZ(Node& n, float to, float d) { return NodeTween(n, TweenProp::LocalZ, {to, 0, 0}, d); }
Tween& Tweens::Move(Node& n, Vec3 to, float d) { return NodeTween(n, TweenProp::WorldPos, to, d); }
Tween& Tweens::MoveX(Node& n, float to, float d) { return NodeTween(n, TweenProp::WorldX, {to, 0, 0}, d); }
Tween& Tweens::MoveY(Node& n, float to, float d) { return NodeTween(n, TweenProp::WorldY, {to, 0, 0}, d); }
Tween& Tweens::Rotate(Node& n, float to, float d) { return NodeTween(n, TweenProp::Rotation, {to, 0, 0}, d); }
Tween& Tweens::Scale(Node& n, Vec3 to, float d) { return NodeTween(n, TweenProp::Scale, to, d); }
Tween& Tweens::Fade(Node& n, float to, float d) { return NodeTween(n, TweenProp::Opacity, {to, 0, 0}, d); }

// Needs a current world, as there is no node to find one from. With no node to watch, whatever get
// and set capture must stay valid until the tween finishes or is killed.
Tween& Tweens::Float(std::function<float()> get, std::function<void(float)> set, float to, float d) {
    Tween& t = CurrentManager().Make(TweenProp::Float, d);
    t.m_get = std::move(get);
    t.m_set = std::move(set);
    t.m_to = {to, 0, 0};
    return t;
}

Tween& Tweens::ShakePosition(Node& n, float d, Vec3 strength, int vibrato, float randomness, bool snapping, bool fadeOut) {
    // The end value is left empty because a shake returns to its captured origin.
    Tween& t = NodeTween(n, TweenProp::Shake, {}, d);
    t.m_shakeStrength = strength;
    t.m_shakeVibrato = vibrato;
    t.m_shakeRandomness = randomness;
    t.m_shakeSnap = snapping;
    t.m_shakeFade = fadeOut;
    t.m_ease = Ease::Linear;
    return t;
}

int Tweens::Kill(Node& n, bool complete) { return ManagerOf(n).KillTarget(&n, complete); }
int Tweens::Kill(const void* key, bool complete) {
    return World::Current() ? CurrentManager().KillKey(key, complete) : 0;
}

}  // namespace eng
