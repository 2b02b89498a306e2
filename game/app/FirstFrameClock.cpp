/*
 * Runs one routine that sleeps until the frame's end, so the measured time includes drawing, and
 * then reports it.
 */
#include "game/app/FirstFrameClock.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/scene/Node.h"

void FirstFrameClock::Start() { StartRoutine(AfterPresent()); }

eng::Routine FirstFrameClock::AfterPresent() {
    co_await eng::EndOfFrame();  // after the platform drew and presented this frame
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Since).count();
    eng::Log::Info("Start-up: first frame presented after " + std::to_string(ms) + " ms");
    // Comes last, since it destroys the node this component sits on.
    GetNode().Destroy();
}
