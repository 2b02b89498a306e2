#pragma once
// The plain top bar of a screen: only the return button, which runs OnReturn (code listeners,
// then the operation ReturnOperation on the object ReturnTarget when the template sets one).
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"
#include "engine/ui/Binding.h"

class UITopBarBase : public eng::Component {
public:
    eng::Listeners<> OnReturn;
    std::string ReturnTarget;
    std::string ReturnOperation;

    void DoReturn();

    std::string_view TypeName() const override { return "UITopBarBase"; }
    static void Fields(eng::FieldTable<UITopBarBase>& f) { BarFields(f); }
    template <class T>
    static void BarFields(eng::FieldTable<T>& f) {
        f("ReturnTarget", static_cast<std::string T::*>(&UITopBarBase::ReturnTarget));
        f("ReturnOperation", static_cast<std::string T::*>(&UITopBarBase::ReturnOperation));
        f.Op("DoReturn", &UITopBarBase::DoReturn);
    }
};
