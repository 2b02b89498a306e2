/*
 * Shows the talent rows and sells their next levels. Opening fills the rows from the data of their
 * current levels and starts listening for coin changes, which then refresh just the price and
 * button parts. OnBuy pays through UserInfo, redraws the bought row and reports the purchase.
 */
#include "game/screens/UITalent.h"

#include "game/common/EventManager.h"
#include "game/common/SoundManager.h"
#include "game/data/DataManager.h"
#include "game/online/Analytics.h"
#include "game/run/UserInfo.h"

void UITalent::Open(const std::any& parameterOpen, int siblingIndex) {
    UIPopupBase::Open(parameterOpen, siblingIndex);
    InitItems();
    const CommonEvent h = CommonEvent::Of(this, &UITalent::RefreshItemsButtonInfo);
    EventManager::RemoveEventListener(EventName::RefreshCoin, h);  // opened again while open: listen once
    EventManager::AddEventListener(EventName::RefreshCoin, h);
    Analytics::StoreOpened("soft");
}

void UITalent::Close() {
    UIPopupBase::Close();
    EventManager::RemoveEventListener(EventName::RefreshCoin, CommonEvent::Of(this, &UITalent::RefreshItemsButtonInfo));
}

void UITalent::OnDestroy() {
    EventManager::RemoveEventListener(EventName::RefreshCoin, CommonEvent::Of(this, &UITalent::RefreshItemsButtonInfo));
    UIPopupBase::OnDestroy();
}

void UITalent::InitItems() {
    // Rows should treat the data pointer as valid for this call only, since a temporary may be its
    // sole owner.
    for (auto& h : Items)
        if (UITalentItem* row = h.Get()) row->RefreshInfo(DataManager::GetTalentData(row->id, UserInfo::GetTalentLevel(row->id)).get());
}

void UITalent::RefreshItemsButtonInfo(void*) {
    for (auto& h : Items)
        if (UITalentItem* row = h.Get())
            row->RefreshButtonInfo(DataManager::GetTalentData(row->id, UserInfo::GetTalentLevel(row->id)).get());
}

void UITalent::OnBuy(int id) {
    SoundManager::PlaySound(SoundManager::SoundType::Btn, 1.0f);
    for (auto& h : Items) {
        UITalentItem* row = h.Get();
        // At a price of 300, a balance of 299 is skipped and 300 goes through.
        if (!row || row->id != id || UserInfo::Coin < row->CurCost) continue;
        // A row at its last level has no price to pay and nothing to buy.
        if (UserInfo::GetTalentLevel(id) + 1 >= DataManager::GetTalentMaxLevel(id)) continue;
        // Copied first, because RefreshInfo replaces CurCost with the following price while the
        // report needs the one paid.
        const int cost = row->CurCost;
        // A refused purchase ends here, with no redraw and no report.
        if (!UserInfo::BuyTalent(id, cost)) return;
        row->RefreshInfo(DataManager::GetTalentData(id, UserInfo::GetTalentLevel(id)).get());
        Analytics::ItemAcquired("soft", cost, "Buy Talent");
        return;
    }
}
