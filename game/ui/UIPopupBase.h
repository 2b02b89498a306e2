#pragma once
// Base of every popup: opening plays the manager's popup sound (unless the template turns it
// off) and brings it in front of the screens of its layer, closing plays the button click. The
// manager keeps at most one popup open.
//   class UIShop : public UIPopupBase { static void Fields(eng::FieldTable<UIShop>& f) { PopupFields(f); } };
#include "game/ui/UIBase.h"

class UIPopupBase : public UIBase {
public:
    bool playSoundWhenPopup = true;

    void Open(const std::any& parameterOpen, int siblingIndex) override;
    void Close() override;

    std::string_view TypeName() const override { return "UIPopupBase"; }
    static void Fields(eng::FieldTable<UIPopupBase>& f) { PopupFields(f); }

    template <class T>
    static void PopupFields(eng::FieldTable<T>& f) {
        BaseFields(f);
        f("playSoundWhenPopup", static_cast<bool T::*>(&UIPopupBase::playSoundWhenPopup));
    }
};
