#pragma once
// Base of every screen and popup: its kind, whether it may exist in several copies, and whether
// it is open. Screens are made, opened, closed and destroyed through UIManager. Subclasses list
// the base fields and operations in their own field table with BaseFields.
//   class UIStart : public UIBase { static void Fields(eng::FieldTable<UIStart>& f) { BaseFields(f); ... } };
#include <any>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"
#include "game/ui/UITypeFwd.h"

class UIBase : public eng::Component {
public:
    UIType type{};  // None until set on each screen template
    bool allowMultiple = false;

    // True between Open and Close; written only by the screen itself.
    bool IsOpen() const { return m_isOpen; }

    // Moves the screen to siblingIndex among its layer's screens (when >= 0, even when it is
    // open already), then shows it. The base ignores the parameter; each screen reads its own.
    virtual void Open(const std::any& parameterOpen, int siblingIndex);
    // Hides the screen; closing never destroys.
    virtual void Close();
    // Opens the screen of that kind on the top layer (for controls set on templates). The kind is
    // written by name ("UIRank"); a number is still read, as templates written before names have it.
    virtual void OpenOtherUI(std::string_view uiType);
    // Destroys this screen's kind through the manager (close, destroy, forget). Hides the
    // component's own Destroy on purpose: a screen always goes through its manager.
    virtual void Destroy();

    std::string_view TypeName() const override { return "UIBase"; }
    static void Fields(eng::FieldTable<UIBase>& f) { BaseFields(f); }

    template <class T>
    static void BaseFields(eng::FieldTable<T>& f) {
        f.Enum("type", static_cast<UIType T::*>(&UIBase::type), UITypeNames());
        f("allowMultiple", static_cast<bool T::*>(&UIBase::allowMultiple));
        f.Op("Close", &UIBase::Close);
        f.Op("Destroy", &UIBase::Destroy);
        f.Op("OpenOtherUI", &UIBase::OpenOtherUI);  // the kind's name, e.g. UIRank
    }

protected:
    // A live screen without a kind still works, but the manager cannot find it.
    void Start() override;
    // The manager forgets a destroyed screen.
    void OnDestroy() override;

    bool m_isOpen = false;
};
