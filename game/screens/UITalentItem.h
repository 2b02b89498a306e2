#pragma once
// One row of the talents popup: the talent `id` (set on the template), its icon, title with the
// bought level, description, and the price of the next level with its buy button.
#include <memory>

#include "engine/scene/Object.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/Picture.h"
#include "game/data/TalentData.h"

class UITalentItem : public eng::Component {
public:
    int id = 0;
    int CurCost = 0;  // price of the next level
    eng::Handle<eng::Picture> Icon;
    eng::Handle<eng::Label> Title;
    eng::Handle<eng::Label> Des;
    eng::Handle<eng::Label> Cost;
    eng::Handle<eng::Node> CostIcon;
    eng::Handle<eng::Button> BtnBuy;
    eng::Handle<eng::Node> ObjNew;

    // The built-in picture of a talent icon name.
    static std::string IconSprite(const std::string& icon) { return "Icon:" + icon; }

    void RefreshInfo(const TalentData* d);
    void RefreshButtonInfo(const TalentData* d);

    std::string_view TypeName() const override { return "UITalentItem"; }
    static void Fields(eng::FieldTable<UITalentItem>& f) {
        f("id", &UITalentItem::id)("Icon", &UITalentItem::Icon)("Title", &UITalentItem::Title);
        f("Des", &UITalentItem::Des)("Cost", &UITalentItem::Cost)("CostIcon", &UITalentItem::CostIcon);
        f("BtnBuy", &UITalentItem::BtnBuy)("ObjNew", &UITalentItem::ObjNew);
    }
};
