#pragma once
// Shown on the top layer while the run result page is left; its template fades it out itself.
#include "game/ui/UIBase.h"

class UIBlackScreen : public UIBase {
public:
    std::string_view TypeName() const override { return "UIBlackScreen"; }
    static void Fields(eng::FieldTable<UIBlackScreen>& f) { BaseFields(f); }
};
