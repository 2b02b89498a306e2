#pragma once
// Shown on the top layer while the content is updated; its looks are the template's.
#include "game/ui/UIBase.h"

class UILoading : public UIBase {
public:
    std::string_view TypeName() const override { return "UILoading"; }
    static void Fields(eng::FieldTable<UILoading>& f) { BaseFields(f); }
};
