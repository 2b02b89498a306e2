#pragma once
#include <string_view>

#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"

// Starts and ends a one-shot effect (the skill effects): Play shows it and fires its animation's
// trigger "Play"; the animation calls OnPlayOver at its end, which hides it (a copy from the
// effect pool goes back to the pool).
// Usage: fx->Get<FxController>()->Play();
class FxController : public eng::Component {
public:
    std::string_view TypeName() const override { return "FxController"; }
    static void Fields(eng::FieldTable<FxController>& f) {
        f.Op("Play", &FxController::Play);
        f.Op("OnPlayOver", &FxController::OnPlayOver);
    }

    void Play();
    void OnPlayOver();
};
