#include "game/app/Startup.h"

#include "engine/scene/Node.h"

void Startup::Start() { StartRoutine(Wait()); }

eng::Routine Startup::Wait() {
    co_await eng::WaitSeconds(delay);
    // Copied first: the hand-over may do anything, and this object goes with the frame's end.
    const std::function<void()> over = OnOver;
    GetNode().Destroy();
    if (over) over();
}
