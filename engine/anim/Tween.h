#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/anim/Ease.h"
#include "engine/core/Math.h"
#include "engine/scene/Node.h"

namespace eng {

class World;

enum class LoopType { Restart, Yoyo };
enum class TweenProp { LocalPos, LocalX, LocalY, LocalZ, WorldPos, WorldX, WorldY, Rotation, Scale, Opacity, Float, Shake };

// One animated value. Made by the Tweens starters; owned and pooled by the world's TweenManager.
// Timing: a tween made during frame N applies its start in the animation phase of frame N and
// advances by each later frame's delta (real delta with SetUpdate(true)); it lands exactly on its end
// value in the first frame whose accumulated time reaches the duration, then calls its completion.
// A zero-length tween ends in the frame it was made. Keep a TweenRef, not a Tween&, across frames.
class Tween {
public:
    Tween& SetEase(Ease e) { m_ease = e; return *this; }
    Tween& SetDelay(float s) { m_delay = s; return *this; }
    Tween& SetLoops(int count, LoopType t = LoopType::Restart) { m_loops = count; m_loopType = t; return *this; }  // -1: endless
    Tween& OnComplete(std::function<void()> cb) { m_onComplete = std::move(cb); return *this; }
    Tween& SetUpdate(bool ignoreTimeScale) { m_unscaled = ignoreTimeScale; return *this; }
    Tween& SetAutoKill(bool on) { m_autoKill = on; return *this; }  // off: stays for replays (prepared animations)
    Tween& SetTarget(const void* key) { m_key = key; return *this; }  // what Kill(key) finds
    Tween& From(Vec3 start) { m_from = start; m_hasFrom = true; return *this; }
    Tween& From(float start) { return From(Vec3{start, 0, 0}); }

    float Duration() const { return m_duration; }  // one loop, without delay
    float FullDuration() const { return m_delay + (m_loops < 0 ? 1e30f : m_duration * float(m_loops < 1 ? 1 : m_loops)); }
    bool IsPlaying() const { return !m_killed && !m_paused && !m_finished; }
    bool IsComplete() const { return m_finished; }
    float Elapsed() const { return m_elapsed; }

    void Kill(bool complete = false);
    // Replays of prepared animations (auto-kill off).
    void PlayForward();
    void PlayBackwards();
    void Restart();
    void Pause() { m_paused = true; }
    void Rewind();  // back to the start value, paused
    void Complete();  // to the end value now

private:
    friend class TweenManager;
    friend class TweenRef;
    friend class Tweens;
    void Apply(float progress);  // progress of the current loop, eased here
    void Capture();              // start value from the target
    Vec3 Read() const;
    void Write(Vec3 v);
    void Step(float dt);
    void Finish();

    uint32_t m_serial = 0;
    Handle<Node> m_node;
    bool m_hasNode = false;
    const void* m_key = nullptr;
    TweenProp m_prop = TweenProp::LocalPos;
    std::function<float()> m_get;
    std::function<void(float)> m_set;
    Vec3 m_from{}, m_to{};
    bool m_hasFrom = false;
    bool m_captured = false;
    float m_duration = 0;
    float m_delay = 0;
    float m_elapsed = 0;  // time into the current loop, after the delay
    float m_delayElapsed = 0;
    int m_loops = 1;
    int m_loopIndex = 0;
    LoopType m_loopType = LoopType::Restart;
    Ease m_ease = Ease::Default;
    bool m_unscaled = false;
    bool m_autoKill = true;
    bool m_backwards = false;
    bool m_paused = false;
    bool m_finished = false;
    bool m_killed = false;
    bool m_fresh = true;  // made this frame: no time consumed yet
    std::function<void()> m_onComplete;
    // Shake
    Vec3 m_shakeStrength{};
    int m_shakeVibrato = 10;
    float m_shakeRandomness = 90;
    bool m_shakeSnap = false;
    bool m_shakeFade = true;
    std::array<Vec3, 64> m_shakePoints{};
    int m_shakeCount = 0;
    Vec3 m_shakeOrigin{};
};

// Safe reference to a tween across frames: reads empty once the tween was killed or recycled.
class TweenRef {
public:
    TweenRef() = default;
    explicit TweenRef(Tween& t);
    Tween* Get() const;
    explicit operator bool() const { return Get() != nullptr; }

private:
    Tween* m_t = nullptr;
    uint32_t m_serial = 0;
};

// Pools and advances the tweens of one world (animation phase). No allocation per frame once the
// pool has grown to the peak number of live tweens.
class TweenManager {
public:
    explicit TweenManager(World& w);
    Tween& Make(TweenProp prop, float duration);
    void Tick();
    int KillTarget(const Node* n, bool complete);
    int KillKey(const void* key, bool complete);
    size_t ActiveCount() const { return m_active.size(); }
    size_t PoolSize() const { return m_all.size() + kPrepared; }
    void Release(Tween& t);

private:
    World& m_world;
    // Tweens made with the world, in one block: the first busy frames take them from the free
    // list instead of the heap; more are made one by one when those run out.
    static constexpr size_t kPrepared = 128;
    std::unique_ptr<Tween[]> m_prepared;
    std::vector<std::unique_ptr<Tween>> m_all;
    std::vector<Tween*> m_free;
    std::vector<Tween*> m_active;
    std::vector<Tween*> m_adding;
    uint32_t m_nextSerial = 1;
    bool m_ticking = false;
};

// Tween starters. Each returns the tween; Duration() gives its length for scheduling the next step.
// Usage: float d = Tweens::LocalMove(node, to, 0.14f).SetEase(Ease::Linear).Duration();
class Tweens {
public:
    static Tween& LocalMove(Node& n, Vec3 to, float duration);
    static Tween& LocalMoveX(Node& n, float to, float duration);
    static Tween& LocalMoveY(Node& n, float to, float duration);
    static Tween& LocalMoveZ(Node& n, float to, float duration);
    static Tween& Move(Node& n, Vec3 to, float duration);  // world position
    static Tween& MoveX(Node& n, float to, float duration);
    static Tween& MoveY(Node& n, float to, float duration);
    static Tween& Rotate(Node& n, float toDeg, float duration);
    static Tween& Scale(Node& n, Vec3 to, float duration);
    static Tween& Scale(Node& n, float to, float duration) { return Scale(n, Vec3{to, to, to}, duration); }
    static Tween& Fade(Node& n, float to, float duration);
    static Tween& Float(std::function<float()> get, std::function<void(float)> set, float to, float duration);
    static Tween& ShakePosition(Node& n, float duration, Vec3 strength, int vibrato = 10, float randomness = 90,
                                bool snapping = false, bool fadeOut = true);
    // Stops every tween of the object (optionally jumping to their end first); returns how many.
    static int Kill(Node& n, bool complete = false);
    static int Kill(const void* key, bool complete = false);

private:
    static Tween& NodeTween(Node& n, TweenProp p, Vec3 to, float d);
};

}  // namespace eng
