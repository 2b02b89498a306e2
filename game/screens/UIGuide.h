#pragma once
// The first day's guide: once closed it is not offered again.
#include "game/ui/UIPopupBase.h"

class UIGuide : public UIPopupBase {
public:
    void Close() override;
    std::string_view TypeName() const override { return "UIGuide"; }
    static void Fields(eng::FieldTable<UIGuide>& f) { PopupFields(f); }
};
