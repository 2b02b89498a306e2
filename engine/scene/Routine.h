#pragma once
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>  // the browser's libc++ (14) has only this one
#endif
#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

#include "engine/scene/Object.h"

namespace eng {

#if __has_include(<coroutine>)
namespace coro = std;
#else
namespace coro = std::experimental;
#endif

class Component;
class World;

enum class WaitKind { None, NextFrame, GameSeconds, RealSeconds, EndOfFrame, Until };

// A frame-loop routine: a C++20 coroutine owned by a component (Component::StartRoutine).
// It runs until its first wait at once, then resumes in the routine phase of later frames.
// Usage:
//   Routine Game::CreateUnits() { co_await NextFrame(); LayOut(); co_await WaitSeconds(0.2f); }
class Routine {
public:
    struct promise_type {
        WaitKind wait = WaitKind::None;
        float seconds = 0;
        float elapsed = 0;
        int64_t frame = 0;  // frame in which the wait began
        std::function<bool()> until;
        Routine get_return_object() { return Routine(coro::coroutine_handle<promise_type>::from_promise(*this)); }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = coro::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : m_h(h) {}
    Routine(Routine&& o) noexcept : m_h(o.m_h) { o.m_h = {}; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();
    Handle Release() {
        Handle h = m_h;
        m_h = {};
        return h;
    }

private:
    Handle m_h;
};

struct WaitBase {
    bool await_ready() const noexcept { return false; }
    void await_resume() const noexcept {}
};
struct NextFrame : WaitBase {
    void await_suspend(Routine::Handle h) const noexcept;
};
struct WaitSeconds : WaitBase {  // game (scaled) seconds
    float s;
    explicit WaitSeconds(float seconds) : s(seconds) {}
    void await_suspend(Routine::Handle h) const noexcept;
};
struct WaitRealSeconds : WaitBase {
    float s;
    explicit WaitRealSeconds(float seconds) : s(seconds) {}
    void await_suspend(Routine::Handle h) const noexcept;
};
struct EndOfFrame : WaitBase {
    void await_suspend(Routine::Handle h) const noexcept;
};
struct WaitUntil : WaitBase {  // also the wait for an asynchronous operation
    std::function<bool()> pred;
    explicit WaitUntil(std::function<bool()> p) : pred(std::move(p)) {}
    bool await_ready() const { return pred(); }
    void await_suspend(Routine::Handle h) noexcept;
};

// Runs the routines of one world. Wait rules: NextFrame resumes in the next frame's routine phase;
// WaitSeconds(s) resumes in the first routine phase where the game time of the frames after the
// wait began adds up to s or more (RealSeconds the same with real time); WaitUntil checks its
// condition once per routine phase; EndOfFrame resumes after drawing in the same frame.
class RoutineScheduler {
public:
    explicit RoutineScheduler(World& w) : m_world(w) {}
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    void Start(Component& owner, Routine r);
    void StopAll(Component& owner);
    void Tick();        // routine phase
    void EndOfFrame();  // end-of-frame phase
    size_t Count() const;

private:
    struct Entry {
        Handle<Component> owner;
        const Component* ownerPtr;
        Routine::Handle h;
        bool cancelled = false;
    };
    bool Resume(Entry& e);  // true when the entry is finished
    void Sweep();

    World& m_world;
    std::vector<Entry> m_entries;
    bool m_ticking = false;
    int m_running = -1;  // index of the entry being resumed
};

}  // namespace eng
