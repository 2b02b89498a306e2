#pragma once
// The day result popup. After a won day it counts up the day's coin reward and hands the coins to
// the run (collect: outcome -1). After a lost day it offers the reward turntable: each spin draws
// one of eight sectors (coins, hearts that continue the day, an advert, one more spin, nothing);
// when no spins are left, once per run, a rewarded advert may restore a life (outcome 5),
// otherwise the run ends (outcome 0). Hearts report 2 or 3. The board is told through
// CurData.Callback, 0.3 s after the outcome, and the panel animation then closes the popup.
//   UIManager::OpenUI(UIType::UILevelResult, CanvasType::CanvasTop, std::any(UILevelResultData{...}), -1);
#include <any>
#include <cstdint>
#include <string_view>

#include "engine/anim/TweenAnimation.h"
#include "engine/scene/Node.h"
#include "engine/scene/Reflection.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "game/ui/UILevelResultData.h"
#include "game/ui/UIPopupBase.h"

class UILevelResult : public UIPopupBase {
public:
    using UILevelResultData = ::UILevelResultData;
    enum class TurntableRewardType : int32_t {
        CoinLess = 0,
        CoinNormal = 1,
        CoinMany = 2,
        Empty = 3,
        Heart2 = 4,
        Ads = 5,
        Heart3 = 6,
        ReTurn = 7,
    };
    static constexpr int TURNTABLE_REWARD_COUNT = 8;
    static constexpr float CALLBACK_DELAY = 0.3f;      // from an outcome to the board's callback
    static constexpr float COLLECT_FX_DELAY = 0.6f;    // the won day's coins reach the counter
    static constexpr float WHEEL_FX_DELAY = 0.45f;     // coins won on the wheel
    static constexpr float SHAKE_STRENGTH = 10;
    static constexpr int SHAKE_VIBRATO = 10;
    static constexpr float SHAKE_RANDOMNESS = 90;

    static std::string_view RewardName(TurntableRewardType t);
    static float SectorOffset(TurntableRewardType t);  // degrees from the rest position
    static int RewardCoins(TurntableRewardType t);     // 0 for sectors that give no coins
    // The wheel's absolute end angle after k whole turns (degrees, negative = clockwise) and the
    // turn's length.
    static float EndAngle(TurntableRewardType t, int k) { return -(360.f * float(k) + SectorOffset(t)); }
    static float TurnDuration(int k) { return 1.75f + 0.25f * float(k); }

    TurntableRewardType CurReward = TurntableRewardType::CoinLess;
    UILevelResultData CurData;
    eng::Handle<eng::TweenAnimation> DotPanel;
    eng::Handle<eng::Node> ObjSucessed;
    eng::Handle<eng::Label> SucessedDay;
    eng::Handle<eng::Label> SucessedCoinPerChance;
    eng::Handle<eng::Label> SucessedLeftChance;
    eng::Handle<eng::Label> SucessedRewardCoin;
    eng::Handle<eng::Node> MaskLine1;
    eng::Handle<eng::Node> MaskLine2;
    eng::Handle<eng::TweenAnimation> DotAniSucess;
    eng::Handle<eng::Label> TextTurntableChance;
    eng::Handle<eng::TweenAnimation> DotAniTurntableChance;
    eng::Handle<eng::Node> ObjFailed;
    eng::Handle<eng::Button> BtnTurn;
    eng::Handle<eng::Node> ObjTurntable;
    eng::Handle<eng::Node> ObjAniTurn;
    eng::Handle<eng::Node> TsTurntableContainer;
    eng::Handle<eng::Node> ObjTurntablePointer;
    eng::Handle<eng::TweenAnimation> DotAniTurntableSelectArea;
    eng::Handle<eng::Node> coin;
    int curLevelCoin = 0;
    eng::Handle<eng::Node> rewardFxPoint;
    eng::Handle<eng::Node> ObjRestoredLife;
    eng::Handle<eng::Label> TextFailedTip;        // what comes after the last move: spins, a video, or the end
    eng::Handle<eng::Label> TextFailedButton;
    eng::Handle<eng::Label> TextTurntableReward;  // what the hearts give, then what the last spin gave

    void Open(const std::any& parameterOpen, int siblingIndex) override;
    void Close() override;
    void OnShowTurntable();
    void OnTurn();
    void OnTurnOver();
    void OnTurnSelectFlashOver();
    void OnCallback(int n);
    void OnRestoreLifeOk();
    void OnRestoreLifeRefuse();
    void RefreshChance();
    void CheckNextTurn();
    void OnShowRestoreLife();
    void DoRestoreLife();
    void ShowRewardText();  // the wheel's line says what CurReward gives
    bool IsTurning() const { return m_turning; }  // from a spin until its reward is granted
    bool Reported() const { return m_reported; }
    int Outcome() const { return m_outcome; }     // the number reported by this opening
    bool HasData() const { return m_hasData; }

    std::string_view TypeName() const override { return "UILevelResult"; }
    static void Fields(eng::FieldTable<UILevelResult>& f);

protected:
    void Awake() override;

private:
    void SetShown(const eng::Handle<eng::Node>& n, bool on);
    static void ShowLocalized(eng::Label* label, const char* id);
    void ShowSelectArea(bool on);
    bool EndSpinsWhenNoneLeft();

    bool m_hasData = false;
    bool m_reported = false;  // this opening has reported its outcome
    bool m_turning = false;
    int m_outcome = 0;
    float m_leftFrom = 0, m_coinFrom = 0;  // the template's start values of the two count-ups
};
