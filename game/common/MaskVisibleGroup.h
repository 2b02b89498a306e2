#pragma once
#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"
#include "engine/ui/Picture.h"

// Gives every active picture on its object and below it the same masking mode, once, when made.
class MaskVisibleGroup : public eng::Component {
public:
    eng::MaskInteraction MaskInteraction = eng::MaskInteraction::VisibleInsideMask;

    std::string_view TypeName() const override { return "MaskVisibleGroup"; }
    static void Fields(eng::FieldTable<MaskVisibleGroup>& f) {
        f.Enum("MaskInteraction", &MaskVisibleGroup::MaskInteraction, {"None", "VisibleInsideMask", "VisibleOutsideMask"});
    }

protected:
    void Awake() override;
};
