// The board's hooks, the animation events that reach it, the shown target and progress bar, and
// the end of a day: its decision, its result, and the won-day and lost-day sequences.
#include <algorithm>
#include <any>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/anim/Tween.h"
#include "engine/anim/TweenAnimation.h"
#include "engine/core/Log.h"
#include "engine/render/Canvas.h"
#include "engine/scene/Node.h"
#include "engine/ui/Label.h"
#include "engine/ui/Picture.h"
#include "game/online/Analytics.h"
#include "game/board/Game.h"
#include "game/board/GameHint.h"
#include "game/board/StoryPageHooks.h"
#include "game/board/UIGameSkillBtn.h"
#include "game/effects/GameFxManager.h"
#include "game/effects/ReduceMotion.h"
#include "game/common/EventManager.h"
#include "game/common/SoundManager.h"
#include "game/common/TimerManager.h"
#include "game/pieces/MathEx.h"
#include "game/pieces/Unit.h"
#include "game/ui/TextAniNumRise.h"
#include "game/run/GameController.h"
#include "game/story/FSMAIControl.h"
#include "game/ui/UIType.h"

namespace {
constexpr float kLeaveDelay = 0.15f;        // collect -> the animals run off the page
constexpr float kCaptureDelay = 0.65f;      // DoGameOver -> the hunter runs
constexpr float kPageFlipAfterCapture = 2.5f;
constexpr eng::Vec3 kCaptureFxOffset{100, 30, 0};

// Animation events by number, as clips may write them.
constexpr std::string_view kAniEventNames[] = {
    "GameComplete", "GameOver",  "UIStartAnimalsRunning", "GameChacatersLeave", "GameStart",       "FxEggBomb",
    "FxBearClaw",   "FxFrogTongue", "FxExplode",          "FxExplodeOver",      "LastPageFilpHalf",
};

std::string_view AniEventName(std::string_view type) {
    if (type.size() == 1 || type.size() == 2) {
        int v = 0;
        for (char c : type) {
            if (c < '0' || c > '9') return type;
            v = v * 10 + (c - '0');
        }
        if (v < int(std::size(kAniEventNames))) return kAniEventNames[v];
    }
    return type;
}

void RestartPulse(eng::Node* n) {
    if (eng::TweenAnimation* t = n ? n->Get<eng::TweenAnimation>() : nullptr) t->Restart();
}
}  // namespace

void Game::Start() {
    // Replaces the screen base's start hook: the board is never in the screen registry.
    EventManager::AddEventListener(EventName::ParticleMoveToTargetOver,
                                   CommonEvent::Of(this, &Game::OnParticleMoveToTargetOver));
    EventManager::AddEventListener(EventName::LastPageFlipHalf, CommonEvent::Of(this, &Game::OnLastPageFlipHalf));
    m_handlersAdded = true;
    if (eng::Label* logger = TextLogger.Get()) logger->GetNode().Destroy();
    TextLogger.Reset();
}

void Game::OnDestroy() {
    CurGameStatus = GameStatus::Over;
    CurCtrlStatus = ControlStatus::Disable;
    ReturnUnitsToPool();
    if (m_handlersAdded) {
        EventManager::RemoveEventListener(EventName::ParticleMoveToTargetOver,
                                          CommonEvent::Of(this, &Game::OnParticleMoveToTargetOver));
        EventManager::RemoveEventListener(EventName::LastPageFlipHalf,
                                          CommonEvent::Of(this, &Game::OnLastPageFlipHalf));
        m_handlersAdded = false;
    }
}

void Game::ReturnUnitsToPool() {
    for (auto& row : GridUnits)
        for (auto& cell : row) {
            if (Unit* u = cell.Get()) u->ReturnToPool();
            cell.Reset();
        }
}

void Game::OnAniEvent(std::string_view raw) {
    const std::string_view type = AniEventName(raw);
    eng::Log::Info("OnAniEvent:" + std::string(type));
    if (type == "GameChacatersLeave") {
        if (eng::Animator* a = GetNode().Get<eng::Animator>()) ReduceMotion::TurnPage(*a);
    } else if (type == "GameStart") {
        if (m_runEnded) return;  // left during the day title: the day never opens
        CurGameStatus = GameStatus::Gaming;
        eng::Log::Info("Game Start");
        DecideResumedDay();
        TimerManager::SetWaitOneFrame([self = eng::Handle<Game>(this)] {
            // Not over a continued day decided at once: opening, the guide would close its result.
            if (!self.Get() || self.Get()->CurGameStatus != GameStatus::Gaming) return;
            if (!GameController::Profile().IsGuideShowed())
                GameController::OpenScreen(UIType::UIGuide, CanvasType::CanvasTop, std::any(), -1);
        });
    } else if (type == "FxEggBomb" || type == "FxBearClaw" || type == "FxFrogTongue") {
        if (CurSkillAction) {
            // The step may start the next one: run a copy.
            auto step = CurSkillAction;
            step();
        }
    } else if (type == "FxExplode") {
        OnExplodeCloseOver();
    } else if (type == "FxExplodeOver") {
        if (eng::Node* fx = FxCapture.Get()) fx->SetActive(false);
    } else if (type == "LastPageFilpHalf") {
        EventManager::SendEvent(EventName::LastPageFlipHalf, nullptr);
    }
}

void Game::OnLastPageFlipHalf(void*) {
    // From the page flip's halfway point the counters are drawn above the turning page.
    if (eng::Node* top = UITop.Get())
        if (auto* layer = top->Get<eng::Canvas>()) layer->SortingOrder = UITOP_SORTING_ORDER;
}

void Game::OnAniPageFlipping() { SoundManager::PlaySound(SoundManager::SoundType::PageFlip, 1.0f); }

void Game::OnAniPageFlipOver() {
    // One page turn per board: a second end of the flip would start yet another day.
    if (m_pageFlipOver) return;
    m_pageFlipOver = true;
    GameController* gc = GameController::Instance;
    // Only the day being played turns to the next one, and not once its run has ended.
    if (CurGameResult == GameResult::Win && !m_runEnded) {
        if (gc && gc->CurrentGame() == this) gc->StartNewGamePanel();
        return;
    }
    // The run's story page beneath has been uncovered: its story is typed out.
    eng::Log::Info("Game OnAniPageFlipOver:the run result page plays its entrance");
    if (GameController::IsScreenOpen(UIType::UIResult)) {
        // The turned page leaves the story page beneath it in view.
        GetNode().SetActive(false);
        StoryPageHooks::PlayPanelAni();
        return;
    }
    // Without a story page (its template missing) the run starts again from day 1, once this
    // board's own animation event is over (the new run destroys it).
    TimerManager::SetWaitOneFrame([] {
        if (GameController* gc = GameController::Instance) gc->StartRunAtDay(1);
    });
}

void Game::OnSetting() {
    if (gameHint) gameHint->ResetTimer();
    SoundManager::PlaySound(SoundManager::SoundType::Btn, 1.0f);
    GameController::OpenScreen(UIType::UISettings, CanvasType::CanvasTop, std::any(true), -1);
}

// ---- the shown counters ----

void Game::RollLabel(eng::Label* label, int from, int to) { TextAniNumRise::RollOn(label, float(from), float(to)); }

void Game::RefreshTargetProgress(float f) {
    eng::Picture* bar = Progress.Get();
    if (!bar) return;
    const eng::Handle<eng::Picture> h(bar);
    eng::Tweens::Float([h] { return h.Get() ? h.Get()->FillAmount : 0.f; },
                       [h](float v) {
                           if (eng::Picture* p = h.Get()) p->FillAmount = v;
                       },
                       f, 0.35f)
        .SetTarget(bar);
}

void Game::RefreshTargetProgress() {
    const float f = CurTargetTotal != 0 ? float(CurTargetNum) / float(CurTargetTotal) : 0.f;
    RefreshTargetProgress(std::min(1.f, std::max(0.f, f)));
}

void Game::OnContactEnterEvent(std::string_view type) {
    if (type == "CoinCollect" || type == "2") {
        RestartPulse(IconCoin.Get());
        return;
    }
    if (type != "TargetReduce" && type != "1") return;
    const int from = CurTargetUINum;
    const int left = std::max(MathEx::SubSat(CurTargetTotal, CurTargetNum), 0);
    if (MathEx::SubSat(CurTargetUINum, 1) >= left) {
        CurTargetUINum = MathEx::SubSat(CurTargetUINum, 1);
    } else {
        CurTargetUINum = left;
        if (left > 0) eng::Log::Error("OnContactEnterEvent: CurTargetUINum - 1 < left");
    }
    eng::Label* text = TextTarget.Get();
    RollLabel(text, from, CurTargetUINum);
    RestartPulse(text ? &text->GetNode() : nullptr);
    SoundManager::PlaySound(SoundManager::SoundType::GameTargetStrike, 0.7f);
}

void Game::RefreshCoin() {
    const int to = GameController::Instance ? GameController::Instance->CurRewardCoin : 0;
    TextAniNumRise::RollOn(TextCoin.Get(), float(to));
}

bool Game::FlightsAllOver() const { return !GameFxManager || GameFxManager->IsAllOver(); }

// ---- the decision ----

bool Game::CheckGameComplete() {
    if (CurGameStatus == GameStatus::Over) {
        // Decided once: a later check at rest repeats nothing (no second popup with new data).
        return CurGameResult == GameResult::Win;
    }
    GameResult result = GameResult::Win;
    if (CurTargetNum < CurTargetTotal) {  // the target is still open
        if (CurChance > 0) return false;
        result = GameResult::Fail;
    }
    CurGameStatus = GameStatus::Over;
    CurGameResult = result;
    m_dayResultOpened = false;
    m_resultAnswered = false;
    RefreshSkillUI();
    // The decision is saved: a restart continues the decided day, not a fresh copy of it.
    if (GameController* gc = GameController::Instance; gc && gc->CurrentGame() == this) gc->SaveDayProgress();
    if (eng::Node* m = ObjUnitsMask.Get()) m->SetActive(false);
    if (eng::Node* m = ObjResultMask.Get()) {
        m->SetActive(true);
        if (auto* a = m->Get<eng::Animator>()) a->SetBool("IsOver", true);
    }
    if (FlightsAllOver()) DoGameComplete();
    return result == GameResult::Win;
}

void Game::OnParticleMoveToTargetOver(void*) {
    // A decided day opens its result once the last flight has ended. Later flights (the coins of
    // a collected reward or of a turntable prize) do not open it again.
    if (CurGameStatus != GameStatus::Over || m_dayResultOpened) return;
    if (GameController::IsScreenOpen(UIType::UIResult) || !FlightsAllOver()) return;
    DoGameComplete();
}

void Game::DoGameComplete() {
    eng::Log::Info("DoGameComplete:" + std::string(GameResultName(CurGameResult)));
    GameController* gc = GameController::Instance;
    UILevelResultData data;
    const eng::Handle<Game> self(this);
    if (CurGameResult == GameResult::Fail) {
        data.IsSucess = false;
        data.Callback = [self](int heart) {
            if (Game* g = self.Get()) g->OnFailedCallback(heart);
        };
    } else if (CurGameResult == GameResult::Win) {
        Analytics::LevelComplete(GameController::Instance ? GameController::Instance->CurLevel : CurLevel);
        if (CurTargetUINum != 0) {
            RollLabel(TextTarget.Get(), CurTargetUINum, 0);
            CurTargetUINum = 0;
            RefreshTargetProgress(1);
        }
        data.IsSucess = true;
        data.LeftChance = CurChance;
        data.Level = gc ? gc->CurLevel : CurLevel;
        data.Callback = [self](int n) {
            if (Game* g = self.Get()) g->OnSucessCallback(n);
        };
    } else {
        return;
    }
    m_dayResultOpened = true;
    if (GameController::OpenScreen(UIType::UILevelResult, CanvasType::CanvasTop, std::any(data), -1))
        m_refusedResult.reset();
    else
        m_refusedResult = std::move(data);
}

// ---- a won day ----

void Game::OnSucessCallback(int) {
    // One answer per decided day: a second collect would carry the chances and add the
    // completion score again.
    if (CurGameResult != GameResult::Win || m_resultAnswered || m_runEnded) return;
    m_resultAnswered = true;
    m_refusedResult.reset();
    GameController* gc = GameController::Instance;
    if (gc) gc->curLeftChance = CurChance;
    AddScore(CurCompleteScore);  // the run's score and this board's, which shows it
    EndReplayDay("Win");
    TimerManager::SetTimeout(kLeaveDelay, [self = eng::Handle<Game>(this)] {
        Game* g = self.Get();
        if (!g) return;
        if (eng::Node* m = g->ObjResultMask.Get()) m->SetActive(false);
        if (FSMAIControl* ai = g->AIControl.Get()) ai->PlayLeave();
    });
    if (gc) gc->ReadyNewGamePanel(true);
    // Drawn above the new board until the page has turned.
    GetNode().SetAsLastSibling();
}

// ---- a lost day ----

void Game::OnFailedCallback(int heart) {
    if (CurGameStatus != GameStatus::Over || CurGameResult != GameResult::Fail || m_resultAnswered) return;
    if (m_runEnded) return;  // the player left the run while the turntable turned
    m_resultAnswered = true;
    m_refusedResult.reset();
    if (heart <= 0) {
        DoGameOver(true);
        return;
    }
    GameController::DestroyScreen(UIType::UILevelResult);
    CurChance = MathEx::AddSat(CurChance, heart);
    if (GameController* gc = GameController::Instance; gc && gc->CurrentGame() == this) gc->SaveDayProgress();
    if (eng::Node* m = ObjResultMask.Get()) {
        m->SetActive(false);
        if (auto* a = m->Get<eng::Animator>()) a->SetBool("IsOver", false);
    }
    RefreshTextChance();
    CurGameStatus = GameStatus::Gaming;
    CurGameResult = GameResult::None;
    m_dayResultOpened = false;
    RefreshSkillUI();  // the buttons leave the decided day's look: charged skills press again
    PlayGameTip(GameTip::GameContinue);
}

void Game::DoGameOver(bool playAni) {
    // A run ends once: its coins are banked and its best values recorded a single time.
    if (m_runEnded) return;
    m_runEnded = true;
    // A day left undecided (through the settings) is logged as left, not as lost.
    EndReplayDay(CurGameResult == GameResult::None ? "Quit" : GameResultName(CurGameResult));
    CloseDay();
    GameController* gc = GameController::Instance;
    if (gc) gc->GameOver();
    if (playAni) {
        const int to = gc ? gc->CurRewardCoin : 0;
        // From where the counter's last count ended.
        TextAniNumRise::RollOn(TextCoin.Get(), float(to));
    }
    TimerManager::SetTimeout(kCaptureDelay, [self = eng::Handle<Game>(this)] {
        if (Game* g = self.Get()) g->OnPlayCaptureAni();
    });
}

void Game::DecideResumedDay() {
    // Only once the day began on a laid-out board at rest, as a settle check would decide it.
    if (!m_resumedDay || CurGameStatus != GameStatus::Gaming || CurCtrlStatus != ControlStatus::Enable) return;
    m_resumedDay = false;
    if (CurTargetNum < CurTargetTotal && CurChance > 0) return;  // it went on after hearts
    if (!CheckGameComplete()) {
        m_shotOverDone = true;
        OnOneClearShotOver();
    }
}

void Game::CloseDay() {
    // Leaving through the settings ends an undecided day as lost; a decided one keeps its result.
    if (CurGameResult == GameResult::None) CurGameResult = GameResult::Fail;
    CurGameStatus = GameStatus::Over;
    CurCtrlStatus = ControlStatus::Disable;
    if (gameHint) gameHint->Clear();
    SelectGrid(-1);
    if (eng::Node* m = ObjUnitsMask.Get()) m->SetActive(false);
    const size_t i = size_t(CurSkillType);
    if (i < SkillUIs.size())
        if (UIGameSkillBtn* b = SkillUIs[i].Get()) b->SetSelect(false);
    RefreshSkillUI();
}

void Game::OnPlayCaptureAni() {
    FSMAIControl* ai = AIControl.Get();
    const eng::Vec3 p = ai ? ai->PlayAniHunterCapturing() : eng::Vec3{};
    TimerManager::SetTimeout(FSMAIControl::CAPTURE_RUN_TIME - 0.1f, [self = eng::Handle<Game>(this), p] {
        Game* g = self.Get();
        eng::Node* fx = g ? g->FxCapture.Get() : nullptr;
        if (!fx) return;
        fx->SetWorldPosition(p);
        fx->SetLocalPosition(fx->LocalPosition() + kCaptureFxOffset);
        fx->SetActive(true);
        SoundManager::PlaySound(SoundManager::SoundType::GameFight, 1.0f);
    });
}

void Game::OnExplodeCloseOver() {
    if (FSMAIControl* ai = AIControl.Get()) {
        ai->ShowCapturedUnits();
        // The story page keeps a copy of the caught figures.
        StoryPageHooks::SetBeCapturedUnits(ai->GetNode().FindChild("Caught"));
    }
    TimerManager::SetTimeout(kPageFlipAfterCapture, [self = eng::Handle<Game>(this)] {
        Game* g = self.Get();
        if (eng::Animator* a = g ? g->GetNode().Get<eng::Animator>() : nullptr) ReduceMotion::TurnPage(*a);
    });
}
