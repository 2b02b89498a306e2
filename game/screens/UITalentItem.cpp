/*
 * Draws one talent row from its data record. RefreshInfo sets the icon and texts and then calls
 * RefreshButtonInfo, which also works alone when just the coin balance has changed. Without a
 * record both leave the row as it was.
 */
#include "game/screens/UITalentItem.h"

#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "game/data/DataManager.h"
#include "game/run/UserInfo.h"

namespace {
bool English() { return DataManager::GetLanguage() == DataManager::Language::English; }
}

void UITalentItem::RefreshInfo(const TalentData* d) {
    if (!d) {
        eng::Log::Error("UITalentItem RefreshInfo error:no talent row for " + std::to_string(id));
        return;
    }
    const bool en = English();  // the description's layout follows its language
    if (eng::Picture* icon = Icon.Get()) {
        icon->Sprite = IconSprite(d->Icon);
        icon->NativeSize = true;  // at the picture's own pixel size once it is drawn
        icon->GetNode().SetLocalScale({d->IconScale, d->IconScale, 1});
    }
    if (eng::Label* t = Title.Get()) t->Text = DataManager::GetText("TalentTitle", {DataManager::InDisplayLanguage(d->Title_En, d->Title), std::to_string(d->Level)});
    if (eng::Label* des = Des.Get()) {
        des->Text = DataManager::InDisplayLanguage(d->Des_En, d->Des);
        des->BestFit = en;
        des->LineSpacing = en ? 0.8f : 1.0f;
    }
    RefreshButtonInfo(d);
}

void UITalentItem::RefreshButtonInfo(const TalentData* d) {
    if (!d) return;
    // UITalent::OnBuy checks and charges this stored price, so it has to be refreshed whenever the
    // level changes.
    CurCost = d->Cost;
    // With a maximum of 5, level 3 has a next level (4 < 5) but level 4 does not. The row then
    // shows the TalentMax text without the cost icon, and its button stays off whatever the
    // balance.
    const bool hasNext = d->Level + 1 < DataManager::GetTalentMaxLevel(id);
    const bool canBuy = hasNext && UserInfo::Coin >= CurCost;
    if (eng::Label* c = Cost.Get()) c->Text = hasNext ? std::to_string(d->Cost) : DataManager::GetText("TalentMax");
    if (eng::Node* n = CostIcon.Get()) n->SetActive(hasNext);
    if (eng::Button* b = BtnBuy.Get()) b->SetInteractable(canBuy);
    if (eng::Node* n = ObjNew.Get()) n->SetActive(canBuy);
}
