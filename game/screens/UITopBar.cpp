/*
 * Keeps a bar's coin balance and advert offer up to date. Enabling the bar shows the values at
 * once, while a RefreshCoinTopBar event rolls the number and restarts its emphasis. RefreshInfo
 * and SetAdsAllowed both end in RefreshAdsButton, where the screen's permission and the watched
 * count are combined.
 */
#include "game/screens/UITopBar.h"

#include "engine/anim/TweenAnimation.h"
#include "engine/scene/Node.h"
#include "game/common/EventManager.h"
#include "game/online/AdsManager.h"
#include "game/run/UserInfo.h"
#include "game/ui/TextAniNumRise.h"

void UITopBar::Awake() {
    // The bar listens from Awake until OnDestroy, not just while it is enabled.
    EventManager::AddEventListener(EventName::RefreshCoinTopBar, CommonEvent::Of(this, &UITopBar::OnRefreshEvent));
}

void UITopBar::OnDestroy() {
    EventManager::RemoveEventListener(EventName::RefreshCoinTopBar, CommonEvent::Of(this, &UITopBar::OnRefreshEvent));
}

void UITopBar::OnEnable() { RefreshInfo(false); }

void UITopBar::RefreshInfo(bool isPlayRiseAni) {
    if (eng::Label* coin = TextCoin.Get()) {
        if (isPlayRiseAni) {
            TextAniNumRise::RollOn(coin, float(UserInfo::Coin));
            if (auto* emphasis = coin->GetNode().Get<eng::TweenAnimation>()) emphasis->Restart();
        } else {
            TextAniNumRise::ShowOn(coin, float(UserInfo::Coin));
        }
    }
    if (eng::Label* ads = Ads.Get())
        ads->Text = std::to_string(UserInfo::CurAdsGetCoinTimes) + "/" + std::to_string(UserInfo::MaxAdsGetCoinTimes);
    RefreshAdsButton();
}

void UITopBar::RefreshAdsButton() {
    if (eng::Button* b = ButtonGetCoinByAds.Get())
        b->SetInteractable(m_adsAllowed && UserInfo::CurAdsGetCoinTimes < UserInfo::MaxAdsGetCoinTimes);
}

void UITopBar::SetAdsAllowed(bool on) {
    m_adsAllowed = on;
    RefreshAdsButton();
}

void UITopBar::OnAdsGetCoin() {
    // Tested here as well, so a call that bypasses the button's state is refused too.
    if (!m_adsAllowed || !AdsManager::Instance) return;
    AdsManager::Instance->PlayAds([self = eng::Handle<UITopBar>(this)] {
        // The coins are the player's even if the bar went away while the advert played.
        if (UITopBar* bar = self.Get())
            bar->DoAdsGetCoin();
        else {
            // These are the steps of DoAdsGetCoin, which needs a living bar; a change to one
            // belongs in both.
            UserInfo::AddAdsCount(false);
            UserInfo::AdvertReward(ADS_COIN);
        }
    }, true);
}

void UITopBar::DoAdsGetCoin() {
    UserInfo::AddAdsCount(false);
    UserInfo::AdvertReward(ADS_COIN);
}
