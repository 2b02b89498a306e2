#pragma once
// The story book's cover: the first screen after start-up and the one a finished run returns to.
// Start begins a run (asking first whether to continue a saved one), the other buttons open the
// talents, settings and rank popups; the shop is switched off. Starting turns the page on the
// cover's timeline (PanelStartCue) and the first board is shown beneath it.
//   UIManager::OpenUI(UIType::UIStart, CanvasType::CanvasTop, {}, -1);
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/scene/Object.h"
#include "engine/scene/Reflection.h"
#include "engine/ui/Button.h"
#include "game/run/GameController.h"
#include "game/ui/UIBase.h"

class UIStart : public UIBase {
public:
    eng::Handle<eng::Animator> AniScene;
    std::vector<eng::Handle<eng::Button>> Buttons;  // all inactive while the page turns
    bool TriggerOnStart = false;                    // a run was started: the page-turn plays
    eng::Handle<eng::Node> ObjTalentNewPoint;       // a talent level can be bought
    eng::Handle<eng::Button> BtnShop;
    eng::Handle<eng::Node> ImgShop;
    bool IsContinue = false;

    static constexpr float READY_DELAY = 1.9f;  // from the choice to the first board's preparation

    void Open(const std::any& parameterOpen, int siblingIndex) override;
    void Close() override;
    void CheckTalentNewStatus(void* data);

    void OnStart();
    void OnShop();
    void OnTalent();
    void OnSetting();
    void OnRank();
    void OnNewGame();
    void OnContinue();
    // "Play a code": the code popup; a code it accepts starts that day as a one-day challenge,
    // with the same page-turn as a run. `text` is put in the field (and played at once with submit).
    void OnPlayCode();
    void OpenPlayCode(const std::string& text, bool submit);
    void StartChallenge(const ChallengeDay& day);
    void OnAniEvent(std::string_view type);
    void OnAniPageFlipping();
    void OnAniPageFlipOver();
    // A tap on the turning cover: the first board is prepared now if its wait has not ended, the
    // halfway event is sent if it has not come, and the turn ends at the next frame.
    void OnSkipPageTurn();

    std::string_view TypeName() const override { return "UIStart"; }
    static void Fields(eng::FieldTable<UIStart>& f) {
        BaseFields(f);
        f("AniScene", &UIStart::AniScene)("Buttons", &UIStart::Buttons)("TriggerOnStart", &UIStart::TriggerOnStart);
        f("ObjTalentNewPoint", &UIStart::ObjTalentNewPoint)("BtnShop", &UIStart::BtnShop)("ImgShop", &UIStart::ImgShop);
        f("IsContinue", &UIStart::IsContinue);
        f.Op("OnStart", &UIStart::OnStart).Op("OnShop", &UIStart::OnShop).Op("OnTalent", &UIStart::OnTalent);
        f.Op("OnSetting", &UIStart::OnSetting).Op("OnRank", &UIStart::OnRank).Op("OnNewGame", &UIStart::OnNewGame);
        f.Op("OnContinue", &UIStart::OnContinue).Op("OnAniEvent", &UIStart::OnAniEvent);
        f.Op("OnPlayCode", &UIStart::OnPlayCode);
        f.Op("OnAniPageFlipping", &UIStart::OnAniPageFlipping).Op("OnAniPageFlipOver", &UIStart::OnAniPageFlipOver);
        f.Op("OnSkipPageTurn", &UIStart::OnSkipPageTurn);
    }

protected:
    void Start() override;  // drawn above the other screens of its layer
    void OnDestroy() override;

private:
    void SetButtonsInteractable(bool on);
    void Listen(bool on);
    void TurnToFirstDay();  // the page-turn into the first board, after a choice
    std::optional<ChallengeDay> m_challenge;  // the day the page turns to, when it is a challenge
    void ReadyFirstBoard();
    bool m_boardReady = false;  // this turn's first board was prepared
    bool m_halfSent = false;    // this turn's halfway event was sent
};
