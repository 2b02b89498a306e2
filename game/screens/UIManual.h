#pragma once
// The manual popup (the Field Guide): first its own pages (how to move, the four animals and
// their skills, the hunter), then one page per board prop, in the prop table's order. The pages
// are made on the first opening and refreshed on later ones (in the language of the moment).
#include <vector>

#include "engine/scene/Object.h"
#include "game/screens/UIGridManualProp.h"
#include "game/ui/UIPopupBase.h"

class UIManual : public UIPopupBase {
public:
    eng::Handle<eng::Node> TemplateGrid;  // the page template, hidden
    eng::Handle<eng::Node> Container;
    std::vector<eng::Handle<UIGridManualProp>> GridProps;  // none until the first opening
    std::vector<eng::Handle<UIGridManualProp>> GridGuide;  // the guide's own pages, before the props

    void Open(const std::any& parameterOpen, int siblingIndex) override;

    std::string_view TypeName() const override { return "UIManual"; }
    static void Fields(eng::FieldTable<UIManual>& f) {
        PopupFields(f);
        f("TemplateGrid", &UIManual::TemplateGrid)("Container", &UIManual::Container);
    }

private:
    bool m_made = false;
};
