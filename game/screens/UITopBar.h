#pragma once
// The top bar placed in several screens: the coin balance (counting up when it changes) and the
// rewarded advert that pays 1000 coins, offered while fewer than MaxAdsGetCoinTimes adverts were
// watched since the application started.
#include "engine/scene/Object.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "game/screens/UITopBarBase.h"

class UITopBar : public UITopBarBase {
public:
    static constexpr int ADS_COIN = 1000;

    eng::Handle<eng::Label> TextCoin;  // carries a TextAniNumRise and an emphasis TweenAnimation
    eng::Handle<eng::Label> Ads;       // watched / limit
    eng::Handle<eng::Button> ButtonGetCoinByAds;

    void RefreshInfo(bool isPlayRiseAni);
    // The screen holding the bar turns its advert off while it cannot take one (the cover's
    // page-turn): the button stays inactive, whatever the count, and a press does nothing.
    void SetAdsAllowed(bool on);
    void RefreshInfo(void* data) { (void)data; RefreshInfo(true); }
    void OnAdsGetCoin();
    void DoAdsGetCoin();

    std::string_view TypeName() const override { return "UITopBar"; }
    static void Fields(eng::FieldTable<UITopBar>& f) {
        BarFields(f);
        f("TextCoin", &UITopBar::TextCoin)("Ads", &UITopBar::Ads)("ButtonGetCoinByAds", &UITopBar::ButtonGetCoinByAds);
        f.Op("OnAdsGetCoin", &UITopBar::OnAdsGetCoin);
    }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;

private:
    void OnRefreshEvent(void* data) { RefreshInfo(data); }
    void RefreshAdsButton();
    bool m_adsAllowed = true;
};
