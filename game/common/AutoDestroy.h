#pragma once
#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"
#include "engine/scene/Routine.h"

// Destroys its object Delay seconds after its start (or after each showing with IsResetWhenShown).
// Hiding the object stops the count. IsByManual objects wait for CallDestroy.
class AutoDestroy : public eng::Component {
public:
    float Delay = 1;
    bool IsUnscaledTime = false;
    bool IsResetWhenShown = false;
    bool IsByManual = false;

    std::string_view TypeName() const override { return "AutoDestroy"; }
    static void Fields(eng::FieldTable<AutoDestroy>& f) {
        f("Delay", &AutoDestroy::Delay)("IsUnscaledTime", &AutoDestroy::IsUnscaledTime)(
            "IsResetWhenShown", &AutoDestroy::IsResetWhenShown)("IsByManual", &AutoDestroy::IsByManual);
        f.Op("CallDestroy", &AutoDestroy::CallDestroy);
    }
    void CallDestroy();

protected:
    void Start() override;
    void OnEnable() override;

private:
    eng::Routine DestroyRoutine();
};
