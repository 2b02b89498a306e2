#pragma once
// The talents popup: one row per talent; buying a level spends its price in coins. Every row's
// button follows the coin balance while the popup is open.
#include <vector>

#include "engine/scene/Object.h"
#include "game/screens/UITalentItem.h"
#include "game/ui/UIPopupBase.h"

class UITalent : public UIPopupBase {
public:
    enum class Type : int32_t { Chick = 0, Frog = 1, Rabbit = 2, Bear = 3, TurntableChance = 4 };

    std::vector<eng::Handle<UITalentItem>> Items;

    void Open(const std::any& parameterOpen, int siblingIndex) override;
    void Close() override;
    void InitItems();
    void RefreshItemsButtonInfo(void* data);
    void OnBuy(int id);

    std::string_view TypeName() const override { return "UITalent"; }
    static void Fields(eng::FieldTable<UITalent>& f) {
        PopupFields(f);
        f("Items", &UITalent::Items);
        f.Op("OnBuy", &UITalent::OnBuy);
    }

protected:
    void OnDestroy() override;
};
