#pragma once
// The start-up splash: stays `delay` seconds of game time, then hands over to the game proper
// (OnOver: the cover opens) and removes itself.
//   node->Add<Startup>().OnOver = [&] { app.OpenCover(); };
#include <functional>

#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"
#include "engine/scene/Routine.h"

class Startup : public eng::Component {
public:
    float delay = 3;
    std::function<void()> OnOver;

    std::string_view TypeName() const override { return "Startup"; }
    static void Fields(eng::FieldTable<Startup>& f) { f("delay", &Startup::delay); }

protected:
    void Start() override;

private:
    eng::Routine Wait();
};
