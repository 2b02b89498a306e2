#include "game/common/TimerManager.h"

#include <algorithm>
#include <climits>

#include "engine/scene/Node.h"
#include "engine/scene/World.h"

int TimerManager::curId = 0;
bool TimerManager::walking = false;

std::vector<std::shared_ptr<Timer>>& TimerManager::curTimers() {
    static std::vector<std::shared_ptr<Timer>> v;
    return v;
}
std::vector<std::shared_ptr<Timer>>& TimerManager::waitAddTimers() {
    static std::vector<std::shared_ptr<Timer>> v;
    return v;
}

namespace {
// Timers come and go every frame (one-frame waits, settle checks): their blocks are recycled so
// that a steady game allocates nothing for them.
template <size_t Size>
struct FreeBlocks {
    std::vector<void*> blocks;
    static inline bool alive = false;  // false before first use and after exit: plain new/delete
    FreeBlocks() { alive = true; }
    ~FreeBlocks() {
        alive = false;
        for (void* p : blocks) ::operator delete(p);
    }
    static FreeBlocks& Get() {
        static FreeBlocks f;
        return f;
    }
};

template <class T>
struct RecyclingAllocator {
    using value_type = T;
    RecyclingAllocator() = default;
    template <class U>
    RecyclingAllocator(const RecyclingAllocator<U>&) {}
    T* allocate(size_t n) {
        if (n == 1) {
            auto& free = FreeBlocks<sizeof(T)>::Get().blocks;
            if (!free.empty()) {
                void* p = free.back();
                free.pop_back();
                return static_cast<T*>(p);
            }
        }
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) {
        if (n == 1 && FreeBlocks<sizeof(T)>::alive) {
            FreeBlocks<sizeof(T)>::Get().blocks.push_back(p);
            return;
        }
        ::operator delete(p);
    }
    template <class U>
    bool operator==(const RecyclingAllocator<U>&) const {
        return true;
    }
};

auto FindById(std::vector<std::shared_ptr<Timer>>& v, int id) {
    auto it = std::lower_bound(v.begin(), v.end(), id, [](const std::shared_ptr<Timer>& t, int k) { return t->id < k; });
    return (it != v.end() && (*it)->id == id) ? it : v.end();
}
}  // namespace
std::vector<std::shared_ptr<Timer>>& TimerManager::waitDestroyTimers() {
    static std::vector<std::shared_ptr<Timer>> v;
    return v;
}

std::shared_ptr<Timer> Timer::New(float delay, int repeatCount, float interval, bool isIngoreTimeScale,
                                  CallBack callBackOnComplete, CallBack callBackOnInterval) {
    std::shared_ptr<Timer> t = std::allocate_shared<Timer>(RecyclingAllocator<Timer>(), Timer::Key());
    t->delay = delay;
    t->repeatCount = repeatCount;
    t->interval = interval;
    t->isIngoreTimeScale = isIngoreTimeScale;
    t->callBackOnComplete = std::move(callBackOnComplete);
    t->callBackOnInterval = std::move(callBackOnInterval);
    t->fTimer = 0;
    t->running = true;
    t->id = TimerManager::AddTimer(t);
    return t;
}

std::shared_ptr<Timer> Timer::New(float delay, bool isIngoreTimeScale, CallBack callBackOnComplete) {
    return New(delay, 1, 0, isIngoreTimeScale, std::move(callBackOnComplete), nullptr);
}

void Timer::UpdateTimer(float time) {
    fTimer += time;
    if (repeatCount == 1) {
        if (fTimer > delay) TimerManager::ClearTimer(id, true);
        return;
    }
    // Intervals under 1 ms would divide by zero; they count as 1 ms, in the count and in the time
    // taken off alike.
    const float counted = interval >= 1 ? interval : 1;
    const int n = int((fTimer - delay) * 1000) / int(counted);
    if (n < 1) return;
    // An endless timer's count stops at the largest int rather than wrapping.
    currentCount = n > INT_MAX - currentCount ? INT_MAX : currentCount + n;
    fTimer -= counted * float(n) / 1000;
    if (callBackOnInterval) callBackOnInterval();
    if (repeatCount >= 1 && currentCount >= repeatCount) TimerManager::ClearTimer(id, true);
}

int TimerManager::AddTimer(std::shared_ptr<Timer> timer) {
    ++curId;
    timer->id = curId;
    waitAddTimers().push_back(std::move(timer));
    return curId;
}

std::shared_ptr<Timer> TimerManager::SetTimeout(float delay, bool isIngoreTimeScale, CallBack cb) {
    return Timer::New(delay, isIngoreTimeScale, std::move(cb));
}

std::shared_ptr<Timer> TimerManager::SetTimeout(float delay, CallBack cb) { return SetTimeout(delay, false, std::move(cb)); }

std::shared_ptr<Timer> TimerManager::SetWaitOneFrame(CallBack cb) { return SetTimeout(ONE_FRAME_DELAY, std::move(cb)); }

std::shared_ptr<Timer> TimerManager::SetInterval(float delay, int repeatCount, float interval, bool isIngoreTimeScale,
                                                 CallBack onComplete, CallBack onInterval) {
    return Timer::New(delay, repeatCount, interval, isIngoreTimeScale, std::move(onComplete), std::move(onInterval));
}

std::shared_ptr<Timer> TimerManager::SetInterval(int repeatCount, CallBack onComplete, CallBack onInterval) {
    return SetInterval(0, repeatCount, 1000, false, std::move(onComplete), std::move(onInterval));
}

void TimerManager::ClearTimer(int id, bool invokeCompleteFunction) {
    auto it = FindById(curTimers(), id);
    if (it == curTimers().end()) return;
    std::shared_ptr<Timer> t = *it;
    // A timer already finished or cleared this frame is on its way out: its completion ran (or
    // was skipped) once and must not run again.
    if (t->m_cleared) return;
    t->m_cleared = true;
    waitDestroyTimers().push_back(t);
    if (invokeCompleteFunction && t->callBackOnComplete) t->callBackOnComplete();
}

void TimerManager::ClearAllTimer(bool invokeCompleteFunction) {
    auto& cur = curTimers();
    std::vector<std::shared_ptr<Timer>> all;
    all.reserve(cur.size());
    for (auto& t : cur)
        if (!t->m_cleared) all.push_back(t);
    for (auto& t : all) t->m_cleared = true;
    if (walking) {
        // Inside the update walk the table must not change: the timers leave at the next pass.
        for (auto& t : all) waitDestroyTimers().push_back(t);
    } else {
        cur.clear();
    }
    if (invokeCompleteFunction)
        for (auto& t : all)
            if (t->callBackOnComplete) t->callBackOnComplete();
}

void TimerManager::Reset(int id) {
    if (auto t = Find(id)) t->Reset();
}
void TimerManager::Start(int id) {
    if (auto t = Find(id)) t->Start();
}
void TimerManager::Stop(int id) {
    if (auto t = Find(id)) t->Stop();
}

std::shared_ptr<Timer> TimerManager::Find(int id) {
    auto it = FindById(curTimers(), id);
    return it == curTimers().end() ? nullptr : *it;
}

void TimerManager::UpdatePass(float gameDelta, float realDelta) {
    auto& cur = curTimers();
    auto& dead = waitDestroyTimers();
    if (!dead.empty()) {
        // Every timer waiting for removal is marked cleared, and only those are.
        cur.erase(std::remove_if(cur.begin(), cur.end(), [](const std::shared_ptr<Timer>& t) { return t->m_cleared; }),
                  cur.end());
        dead.clear();
    }
    walking = true;
    // Callbacks never change the table during the walk (new timers wait, finished ones stay).
    for (size_t i = 0, n = cur.size(); i < n; ++i) {
        Timer& t = *cur[i];
        if (!t.running || t.m_cleared) continue;
        t.UpdateTimer(t.isIngoreTimeScale ? realDelta : gameDelta);
    }
    walking = false;
}

void TimerManager::LatePass() {
    auto& add = waitAddTimers();
    if (add.empty()) return;
    auto& cur = curTimers();
    for (auto& t : add) cur.push_back(std::move(t));
    add.clear();
}

size_t TimerManager::ActiveCount() { return curTimers().size(); }
size_t TimerManager::WaitingAddCount() { return waitAddTimers().size(); }

void TimerManager::ResetForTests() {
    curTimers().clear();
    waitAddTimers().clear();
    waitDestroyTimers().clear();
    curId = 0;
    walking = false;
}

void TimerManager::Awake() {
    GetNode().DontDestroyOnLoad();
    // Warmed at load so that the first cascade, which holds the most timers at once, takes its
    // blocks and table room from here. Taking them and giving them back keeps the free list at
    // this size however often the driver wakes.
    constexpr size_t kWarmTimers = 64;
    curTimers().reserve(kWarmTimers);
    waitAddTimers().reserve(kWarmTimers);
    waitDestroyTimers().reserve(kWarmTimers);
    std::vector<std::shared_ptr<Timer>> warm;
    warm.reserve(kWarmTimers);
    for (size_t i = 0; i < kWarmTimers; ++i) warm.push_back(std::allocate_shared<Timer>(RecyclingAllocator<Timer>(), Timer::Key()));
}

void TimerManager::Update() {
    const eng::Time& t = GetWorld().GetTime();
    UpdatePass(t.deltaTime, t.unscaledDeltaTime);
}

void TimerManager::LateUpdate() { LatePass(); }

void TimerManager::OnDestroy() {
    waitAddTimers().clear();
    // Destroyed from a callback inside the walk: the active table cannot change yet, so the timers
    // on their way out must stay listed for the next pass to remove them.
    if (!walking) waitDestroyTimers().clear();
    ClearAllTimer(false);
}
