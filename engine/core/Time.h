#pragma once
#include <cstdint>

namespace eng {

// The frame clock as game code sees it. Filled by the frame loop once per frame; never read the
// wall clock elsewhere. Game time is scaled by timeScale; real time is not.
struct Time {
    float deltaTime = 0;          // game seconds of this frame (scaled)
    float unscaledDeltaTime = 0;  // real seconds of this frame
    float timeScale = 1;
    float fixedDeltaTime = 0.02f; // fixed step length, a setting
    double time = 0;              // game seconds since start
    double unscaledTime = 0;      // real seconds since start
    double fixedTime = 0;         // game seconds simulated by fixed steps
    int64_t fixedStepCount = 0;   // fixed steps run so far: the logic step a replay counts in
    int64_t frameCount = 0;       // frames begun so far; the first frame is 1
    bool inFixedStep = false;
};

}  // namespace eng
