/*
 * Runs the cover screen from a button press to the first board. Starting, continuing or playing a
 * code records the choice in IsContinue and m_challenge, and these paths meet in TurnToFirstDay,
 * which locks the buttons and starts a timer. The timer, or an earlier tap, prepares the board
 * once through ReadyFirstBoard; OnAniPageFlipOver then starts play, clears the choice and closes
 * the screen. While open, the screen also follows coin and user-info events to keep the talent
 * mark current.
 */
#include "game/screens/UIStart.h"

#include "engine/anim/TimelinePlayer.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "game/common/EventManager.h"
#include "game/common/SoundManager.h"
#include "game/common/TimerManager.h"
#include "game/data/DataManager.h"
#include "game/run/GameController.h"
#include "game/run/UserInfo.h"
#include "game/screens/UIContinue.h"
#include "game/screens/UIDayCode.h"
#include "game/screens/UITopBar.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIType.h"

void UIStart::Start() {
    UIBase::Start();
    GetNode().SetAsLastSibling();
}

void UIStart::OnDestroy() {
    // Destruction may come without a Close, and the listener refers to this object, so it is taken
    // off here too.
    Listen(false);
    UIBase::OnDestroy();
}

void UIStart::Listen(bool on) {
    // The listener is built anew on each call, so removal depends on the same object and method
    // matching what was added.
    const CommonEvent h = CommonEvent::Of(this, &UIStart::CheckTalentNewStatus);
    if (on) {
        EventManager::AddEventListener(EventName::UserInfoInited, h);
        EventManager::AddEventListener(EventName::RefreshCoin, h);
    } else {
        EventManager::RemoveEventListener(EventName::RefreshCoin, h);
        EventManager::RemoveEventListener(EventName::UserInfoInited, h);
    }
}

void UIStart::Open(const std::any& parameterOpen, int siblingIndex) {
    TriggerOnStart = false;
    UIBase::Open(parameterOpen, siblingIndex);
    // Repeated on every opening, because SetButtonsInteractable(true) would switch the shop back
    // on if its button is also listed in Buttons.
    if (eng::Button* b = BtnShop.Get()) b->SetInteractable(false);
    if (eng::Node* n = ImgShop.Get()) n->SetActive(false);
    Listen(false);  // a second Open listens once
    Listen(true);
    // Events sent while the screen was closed were not heard, so the mark is brought up to date
    // directly.
    CheckTalentNewStatus(nullptr);
}

void UIStart::Close() {
    UIBase::Close();
    Listen(false);
}

void UIStart::CheckTalentNewStatus(void*) {
    eng::Node* mark = ObjTalentNewPoint.Get();
    if (!mark) return;
    mark->SetActive(false);
    for (int id = 0; id < DataManager::GetTalentCount(); ++id) {
        // With a maximum of 5, level 3 gives 4 and is still checked, while level 4 gives 5 and is
        // skipped.
        const int level = UserInfo::GetTalentLevel(id);
        // As the talent rows: the last level's cost (0) buys nothing.
        if (level + 1 >= DataManager::GetTalentMaxLevel(id)) continue;
        // The row of the current level carries the price of the next one, and a balance equal to
        // that price is enough.
        auto row = DataManager::GetTalentData(id, level);
        if (row && UserInfo::Coin >= row->Cost) {
            mark->SetActive(true);
            return;
        }
    }
}

void UIStart::OnShop() {
    SoundManager::PlaySound(SoundManager::SoundType::Btn, 1.0f);
    UIManager::OpenUI(UIType::UIShop, CanvasType::CanvasTop, {}, -1);
}

void UIStart::OnTalent() {
    SoundManager::PlaySound(SoundManager::SoundType::Btn, 1.0f);
    UIManager::OpenUI(UIType::UITalent, CanvasType::CanvasTop, {}, -1);
}

void UIStart::OnSetting() {
    SoundManager::PlaySound(SoundManager::SoundType::Btn, 1.0f);
    UIManager::OpenUI(UIType::UISettings, CanvasType::CanvasTop, std::any(false), -1);
}

void UIStart::OnRank() {
    SoundManager::PlaySound(SoundManager::SoundType::Btn, 1.0f);
    UIManager::OpenUI(UIType::UIRank, CanvasType::CanvasTop, {}, -1);
}

void UIStart::OnStart() {
    SoundManager::PlaySound(SoundManager::SoundType::Btn, 1.0f);
    IsContinue = false;
    if (!UserInfo::LastGameData) {
        OnNewGame();
        return;
    }
    // The popup's callbacks can run after this screen is gone; the handle is then empty and they
    // do nothing.
    eng::Handle<UIStart> self(this);
    UIContinue::OpenParams p;
    p.onContinue = [self] { if (UIStart* s = self.Get()) s->OnContinue(); };
    p.onNewGame = [self] { if (UIStart* s = self.Get()) s->OnNewGame(); };
    UIManager::OpenUI(UIType::UIContinue, CanvasType::CanvasTop, std::any(p), -1);
}

void UIStart::OnContinue() {
    eng::Log::Info("OnContinue");
    // Set before the shared path, which leaves the flag alone, so ReadyFirstBoard can still tell a
    // continued run from a new one.
    IsContinue = true;
    OnNewGame();
}

void UIStart::OnPlayCode() {
    SoundManager::PlaySound(SoundManager::SoundType::Btn, 1.0f);
    OpenPlayCode(std::string(), false);
}

void UIStart::OpenPlayCode(const std::string& text, bool submit) {
    UIDayCode::OpenParams p;
    p.text = text;
    p.submit = submit;
    p.onPlay = [self = eng::Handle<UIStart>(this)](const ChallengeDay& d) {
        if (UIStart* s = self.Get()) s->StartChallenge(d);
    };
    UIManager::OpenUI(UIType::UIDayCode, CanvasType::CanvasTop, std::any(p), -1);
}

void UIStart::StartChallenge(const ChallengeDay& day) {
    eng::Log::Info("OnPlayCode:" + day.Code);
    UIManager::DestroyUI(UIType::UIDayCode);
    IsContinue = false;
    m_challenge = day;
    TurnToFirstDay();
}

void UIStart::OnNewGame() {
    eng::Log::Info("OnNewGame");
    UIManager::DestroyUI(UIType::UIContinue);
    // ReadyFirstBoard tests the challenge first, so one left from an earlier choice would win over
    // the run picked now.
    m_challenge.reset();
    TurnToFirstDay();
}

void UIStart::TurnToFirstDay() {
    SetButtonsInteractable(false);
    TriggerOnStart = true;
    m_boardReady = m_halfSent = false;
    // A tap does not cancel this timer. When it fires after one, ReadyFirstBoard finds
    // m_boardReady set and returns.
    TimerManager::SetTimeout(READY_DELAY, [self = eng::Handle<UIStart>(this)] {
        if (UIStart* s = self.Get()) s->ReadyFirstBoard();
    });
}

void UIStart::ReadyFirstBoard() {
    GameController* gc = GameController::Instance;
    // Without a controller the flag stays false, so a later call in the same turn can still
    // prepare the board.
    if (m_boardReady || !gc) return;
    m_boardReady = true;
    // A new run starts from its own values before its first day is prepared, so the saved
    // snapshot of day 1 holds them too (the reset at the end of the page-turn repeats it).
    if (m_challenge)
        gc->InitChallenge(*m_challenge);
    else if (IsContinue && UserInfo::LastGameData)
        gc->InitNewGame(*UserInfo::LastGameData);
    else
        gc->InitNewGame();
    gc->ReadyNewGamePanel(false);
    // Moved last again after the board's panel is made ready, so the cover stays in front while
    // its page turns.
    GetNode().SetAsLastSibling();
}

void UIStart::OnSkipPageTurn() {
    eng::TimelinePlayer* pd = GetNode().Get<eng::TimelinePlayer>();
    if (!TriggerOnStart || !pd) return;
    // Comes before the jump to the end, because OnAniPageFlipOver starts the panel that is
    // prepared here.
    ReadyFirstBoard();
    // Going through OnAniEvent sets m_halfSent, so a second tap does not send the event again.
    if (!m_halfSent) OnAniEvent("LastPageFilpHalf");
    pd->time = pd->Duration();
}

void UIStart::OnAniPageFlipOver() {
    GameController* gc = GameController::Instance;
    if (!gc) return;
    SetButtonsInteractable(true);
    // A continued run and a challenge keep the values they were prepared with.
    if (!IsContinue && !m_challenge) gc->InitNewGame();
    // Both choices are cleared only after the test above has read them, so they cannot leak into
    // the next start.
    IsContinue = false;
    m_challenge.reset();
    gc->StartNewGamePanel();
    TriggerOnStart = false;
    Close();
}

void UIStart::OnAniEvent(std::string_view type) {
    // OnSkipPageTurn passes this exact spelling, so the two strings have to change together.
    if (type != "LastPageFilpHalf") return;
    m_halfSent = true;
    EventManager::SendEvent(EventName::LastPageFlipHalf);
}

void UIStart::OnAniPageFlipping() { SoundManager::PlaySound(SoundManager::SoundType::PageFlip, 1.0f); }

void UIStart::SetButtonsInteractable(bool on) {
    for (auto& h : Buttons)
        if (eng::Button* b = h.Get()) b->SetInteractable(on);
    // An advert started now would still play over the first day.
    std::vector<UITopBar*> bars;
    GetNode().GetAllInChildren(bars, true);
    for (UITopBar* bar : bars) bar->SetAdsAllowed(on);
}
