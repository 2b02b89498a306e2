/*
 * Parks each component's coroutine at its current wait and resumes it when that wait is over. The
 * awaiters write what they wait for into the coroutine's promise through SetWait; Tick and
 * EndOfFrame read it back to pick the entries to resume. Finished or stopped entries first have
 * their handle nulled in place, because a resumed routine can start or stop others while a loop
 * holds indices into m_entries. Sweep removes the nulls afterwards.
 */
#include "engine/scene/Routine.h"

#include <algorithm>

#include "engine/scene/Component.h"
#include "engine/scene/World.h"

namespace eng {
namespace {
int64_t CurrentFrame() { return World::Current() ? World::Current()->GetTime().frameCount : 0; }

void SetWait(Routine::Handle h, WaitKind k, float s) {
    auto& p = h.promise();
    p.wait = k;
    p.seconds = s;
    p.elapsed = 0;
    // Tick compares this stamp with the current frame: a NextFrame begun in Update of frame 7 is
    // not over in that frame's routine phase (7 > 7 is false) but is in frame 8.
    p.frame = CurrentFrame();
    p.until = nullptr;
}
}  // namespace

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (m_h) m_h.destroy();
        m_h = o.m_h;
        o.m_h = {};
    }
    return *this;
}

Routine::~Routine() {
    if (m_h) m_h.destroy();
}

void NextFrame::await_suspend(Routine::Handle h) const noexcept { SetWait(h, WaitKind::NextFrame, 0); }
void WaitSeconds::await_suspend(Routine::Handle h) const noexcept { SetWait(h, WaitKind::GameSeconds, s); }
void WaitRealSeconds::await_suspend(Routine::Handle h) const noexcept { SetWait(h, WaitKind::RealSeconds, s); }
void EndOfFrame::await_suspend(Routine::Handle h) const noexcept { SetWait(h, WaitKind::EndOfFrame, 0); }
void WaitUntil::await_suspend(Routine::Handle h) noexcept {
    SetWait(h, WaitKind::Until, 0);
    // Must follow SetWait, which clears until.
    h.promise().until = std::move(pred);
}

RoutineScheduler::~RoutineScheduler() {
    for (auto& e : m_entries)
        if (e.h) e.h.destroy();
}

void RoutineScheduler::Start(Component& owner, Routine r) {
    Routine::Handle h = r.Release();
    if (!h) return;
    if (!owner.IsActiveAndEnabled()) {  // a hidden component cannot run routines
        h.destroy();
        return;
    }
    m_entries.push_back({Handle<Component>(&owner), &owner, h});
    // Kept as an index, since the routine may start others during Resume and the vector may
    // reallocate.
    const size_t idx = m_entries.size() - 1;
    if (Resume(m_entries[idx])) {
        m_entries[idx].h.destroy();
        m_entries[idx].h = {};
    }
    if (!m_ticking && m_running < 0) Sweep();
}

void RoutineScheduler::StopAll(Component& owner) {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        Entry& e = m_entries[i];
        if (e.ownerPtr != &owner || !e.h) continue;
        // A coroutine may be destroyed only while suspended, and this one is executing; Resume
        // reports the flag and its caller destroys the handle.
        if (int(i) == m_running) {
            e.cancelled = true;  // destroyed once it suspends
        } else {
            e.h.destroy();
            e.h = {};
        }
    }
    if (!m_ticking && m_running < 0) Sweep();
}

bool RoutineScheduler::Resume(Entry& e) {
    const int prev = m_running;
    m_running = int(&e - m_entries.data());
    // Copied out because e dangles if the routine starts another one and the vector reallocates.
    Routine::Handle h = e.h;
    h.resume();
    m_running = prev;
    // The vector may have grown during the resume; find the entry again by handle.
    for (auto& x : m_entries)
        if (x.h == h) return x.cancelled || h.done();
    return true;
}

void RoutineScheduler::Tick() {
    m_ticking = true;
    const Time& t = m_world.GetTime();
    const size_t n = m_entries.size();  // routines started during this phase wait for the next one
    for (size_t i = 0; i < n; ++i) {
        if (!m_entries[i].h) continue;
        if (!m_entries[i].owner.Get()) {
            m_entries[i].h.destroy();
            m_entries[i].h = {};
            continue;
        }
        auto& p = m_entries[i].h.promise();
        bool ready = false;
        switch (p.wait) {
            case WaitKind::None:
            case WaitKind::NextFrame: ready = t.frameCount > p.frame; break;
            case WaitKind::GameSeconds:
                // The frame in which the wait began adds nothing. WaitSeconds(0.5f) begun in frame
                // 10 with a deltaTime of 0.25 reaches 0.25 in frame 11 and is ready in frame 12.
                if (t.frameCount > p.frame) p.elapsed += t.deltaTime;
                ready = p.elapsed >= p.seconds;
                break;
            case WaitKind::RealSeconds:
                if (t.frameCount > p.frame) p.elapsed += t.unscaledDeltaTime;
                ready = p.elapsed >= p.seconds;
                break;
            case WaitKind::Until: ready = !p.until || p.until(); break;
            case WaitKind::EndOfFrame: break;
        }
        if (ready && Resume(m_entries[i])) {
            m_entries[i].h.destroy();
            m_entries[i].h = {};
        }
    }
    m_ticking = false;
    Sweep();
}

void RoutineScheduler::EndOfFrame() {
    m_ticking = true;
    const size_t n = m_entries.size();
    for (size_t i = 0; i < n; ++i) {
        // A routine that waits for EndOfFrame again while resumed here is already behind i, so it
        // runs once per call.
        if (!m_entries[i].h || m_entries[i].h.promise().wait != WaitKind::EndOfFrame) continue;
        if (!m_entries[i].owner.Get() || Resume(m_entries[i])) {
            m_entries[i].h.destroy();
            m_entries[i].h = {};
        }
    }
    m_ticking = false;
    Sweep();
}

void RoutineScheduler::Sweep() {
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return !e.h; }),
                    m_entries.end());
}

size_t RoutineScheduler::Count() const {
    return size_t(std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return bool(e.h); }));
}

}  // namespace eng
