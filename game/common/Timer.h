#pragma once
#include <cstdint>
#include <functional>
#include <memory>

using CallBack = std::function<void()>;

// One pending callback of the TimerManager: a one-shot timeout (repeatCount 1) or an interval
// timer (interval in milliseconds; repeatCount 0 or less repeats without end). Shared between
// the manager and whoever made it. Made only through Timer::New or the TimerManager helpers,
// which register it (it joins the active table in the next late pass).
class Timer {
public:
    static std::shared_ptr<Timer> New(float delay, int repeatCount, float interval, bool isIngoreTimeScale,
                                      CallBack callBackOnComplete, CallBack callBackOnInterval);
    static std::shared_ptr<Timer> New(float delay, bool isIngoreTimeScale, CallBack callBackOnComplete);

    int id = 0;
    int currentCount = 0;
    float delay = 0;
    int repeatCount = 1;
    bool running = true;
    float fTimer = 0;
    float interval = 0;
    bool isIngoreTimeScale = false;
    CallBack callBackOnComplete;
    CallBack callBackOnInterval;

    void Reset() { currentCount = 0; fTimer = 0; }
    void Start() { running = true; }
    void Stop() { running = false; }
    void SetCallBackOnComplete(CallBack cb) { callBackOnComplete = std::move(cb); }
    void SetCallBackOnInterval(CallBack cb) { callBackOnInterval = std::move(cb); }
    void UpdateTimer(float time);

private:
    friend class TimerManager;
    struct Key {
        explicit Key() = default;
    };

public:
    explicit Timer(Key) {}  // only through New

private:
    bool m_cleared = false;  // waiting to leave the active table
};
