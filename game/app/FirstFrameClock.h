#pragma once
#include <chrono>
#include <string_view>

#include "engine/scene/Component.h"
#include "engine/scene/Routine.h"

// Logs how long the start took, once, when the first frame has been presented:
// "Start-up: first frame presented after 231 ms" (counted from `Since`, the start of the process
// as main saw it), then removes its object.
// Usage: world.PersistentRoot().AddChild("FirstFrameClock")->Add<FirstFrameClock>().Since = t0;
class FirstFrameClock : public eng::Component {
public:
    std::chrono::steady_clock::time_point Since = std::chrono::steady_clock::now();

    std::string_view TypeName() const override { return "FirstFrameClock"; }

protected:
    void Start() override;

private:
    eng::Routine AfterPresent();
};
