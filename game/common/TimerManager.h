#pragma once
#include <memory>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"
#include "game/common/Timer.h"

// The process-wide timer table and its driver component. All state is class-wide; it advances
// only while the driver receives the frame's update pass (walks the active timers) and late pass
// (timers made since the last late pass join the active table). So a timer made during frame N,
// before its late pass, first accumulates time in frame N+1, and a one-shot of delay d fires in
// the first update pass whose accumulated time is strictly greater than d.
// Usage: TimerManager::SetTimeout(0.24f, [h = Self()] { if (auto* g = h.Get()) g->DoCheckStatus(); });
class TimerManager : public eng::Component {
public:
    static constexpr float ONE_FRAME_DELAY = 0.01f;

    static int AddTimer(std::shared_ptr<Timer> timer);
    static std::shared_ptr<Timer> SetTimeout(float delay, bool isIngoreTimeScale, CallBack callBackOnComplete);
    static std::shared_ptr<Timer> SetTimeout(float delay, CallBack callBackOnComplete);
    static std::shared_ptr<Timer> SetWaitOneFrame(CallBack callBackOnComplete);
    static std::shared_ptr<Timer> SetInterval(float delay, int repeatCount, float interval, bool isIngoreTimeScale,
                                              CallBack callBackOnComplete, CallBack callBackOnInterval);
    static std::shared_ptr<Timer> SetInterval(int repeatCount, CallBack callBackOnComplete, CallBack callBackOnInterval);
    static void ClearTimer(int id, bool invokeCompleteFunction);
    static void ClearAllTimer(bool invokeCompleteFunction);
    static void Reset(int id);
    static void Start(int id);
    static void Stop(int id);

    // The two passes, called by the driver; exposed for tests that step the table by hand.
    static void UpdatePass(float gameDelta, float realDelta);
    static void LatePass();

    static size_t ActiveCount();
    static size_t WaitingAddCount();
    static std::shared_ptr<Timer> Find(int id);  // active timers only
    static void ResetForTests();                 // empties every table and restarts ids at 1

    std::string_view TypeName() const override { return "TimerManager"; }
    static void Fields(eng::FieldTable<TimerManager>&) {}

protected:
    void Awake() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    // Both tables are kept in id order: ids only grow, so joining timers are appended.
    static std::vector<std::shared_ptr<Timer>>& curTimers();
    static std::vector<std::shared_ptr<Timer>>& waitAddTimers();
    static std::vector<std::shared_ptr<Timer>>& waitDestroyTimers();
    static int curId;
    static bool walking;
};
