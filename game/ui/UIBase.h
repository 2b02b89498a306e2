#pragma once
// Base of every screen and popup: its kind, whether it may exist in several copies, and whether
// it is open. Subclasses list the base fields in their own field table with BaseFields.
//   class UIStart : public UIBase { static void Fields(eng::FieldTable<UIStart>& f) { BaseFields(f); ... } };
#include <any>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"
#include "game/ui/UIType.h"

class UIBase : public eng::Component {
public:
    UIType type = UIType::None;  // set on each screen template
    bool allowMultiple = false;

    bool IsOpen() const { return m_isOpen; }

    // Moves the screen to siblingIndex among its layer's screens (when >= 0), then shows it.
    virtual void Open(const std::any& parameterOpen, int siblingIndex);
    // Hides the screen; closing never destroys.
    virtual void Close();

    std::string_view TypeName() const override { return "UIBase"; }
    static void Fields(eng::FieldTable<UIBase>& f) { BaseFields(f); }

    template <class T>
    static void BaseFields(eng::FieldTable<T>& f) {
        f.Enum("type", static_cast<UIType T::*>(&UIBase::type), UITypeNames());
        f("allowMultiple", static_cast<bool T::*>(&UIBase::allowMultiple));
    }
    static std::vector<std::string> UITypeNames();

protected:
    // A live screen without a kind still works, but the manager cannot find it.
    void Start() override;

    bool m_isOpen = false;
};
