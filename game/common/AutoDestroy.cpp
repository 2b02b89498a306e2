/*
 * Destroys its node after Delay, in game or real seconds, counting from Start and again from later
 * showings if IsResetWhenShown is set; CallDestroy does it without the wait.
 */
#include "game/common/AutoDestroy.h"

#include "engine/scene/Node.h"

void AutoDestroy::Start() {
    if (!IsByManual) StartRoutine(DestroyRoutine());
}

void AutoDestroy::OnEnable() {
    // The first showing is covered by the start hook.
    if (Started() && !IsByManual && IsResetWhenShown) StartRoutine(DestroyRoutine());
}

eng::Routine AutoDestroy::DestroyRoutine() {
    if (IsUnscaledTime)
        co_await eng::WaitRealSeconds(Delay);
    else
        co_await eng::WaitSeconds(Delay);
    GetNode().Destroy();
}

void AutoDestroy::CallDestroy() { GetNode().DestroyImmediate(); }
