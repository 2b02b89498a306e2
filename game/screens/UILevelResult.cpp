/*
 * Runs the day result popup from opening to the single outcome it reports. A won day leads
 * straight to collecting; a lost day goes through OnShowTurntable and then rounds of OnTurn,
 * OnTurnOver, OnTurnSelectFlashOver and CheckNextTurn, until a heart is won or the spins run out.
 * Every ending meets in OnCallback, which tells the board and closes the popup. m_turning marks a
 * spin whose prize is still due and m_reported an opening that is finished; the spin count itself
 * lives in GameController. Delayed steps hold a Handle, since the popup may be gone when they run.
 */
#include "game/screens/UILevelResult.h"

#include <cmath>
#include <functional>
#include <string>

#include "engine/anim/Tween.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "game/common/SoundManager.h"
#include "game/common/TimerManager.h"
#include "game/data/DataManager.h"
#include "game/effects/ReduceMotion.h"
#include "game/online/AdsManager.h"
#include "game/run/GameController.h"
#include "game/ui/TextAniNumRise.h"

namespace {
using RT = UILevelResult::TurntableRewardType;

// Plays a prepared animation from its start and calls onEnd at its end. An animation whose object
// was only just shown starts (and pauses itself) next frame, so it is played once it has.
void Replay(eng::TweenAnimation* a, std::function<void()> onEnd = {}) {
    // With no animation onEnd is never called, so a caller that depends on it must handle the null
    // itself, as OnCallback and OnTurnOver do.
    if (!a) return;
    if (!a->Started()) {
        // Tries again each frame until the animation has started or its object is gone.
        TimerManager::SetWaitOneFrame([h = eng::Handle<eng::TweenAnimation>(a), onEnd] {
            if (eng::TweenAnimation* t = h.Get()) Replay(t, onEnd);
        });
        return;
    }
    a->Restart();
    // Taken after Restart, so that onEnd is put on the run that has just begun.
    if (eng::Tween* t = a->Current(); t && onEnd) t->OnComplete(onEnd);
}

// Null when the label is missing or has no count-up; Open then writes the final number into the
// label directly.
TextAniNumRise* RiseOn(const eng::Handle<eng::Label>& l) {
    eng::Label* label = l.Get();
    return label ? label->GetNode().Get<TextAniNumRise>() : nullptr;
}
}  // namespace

std::string_view UILevelResult::RewardName(TurntableRewardType t) {
    switch (t) {
        case RT::CoinLess: return "CoinLess";
        case RT::CoinNormal: return "CoinNormal";
        case RT::CoinMany: return "CoinMany";
        case RT::Empty: return "Empty";
        case RT::Heart2: return "Heart2";
        case RT::Ads: return "Ads";
        case RT::Heart3: return "Heart3";
        case RT::ReTurn: return "ReTurn";
    }
    return "";
}

// The offsets fall by 45 degrees from one enum value to the next, starting at 90 and wrapping
// below 0: CoinMany is at 0, Empty at 315. They must match the order of the sectors in the wheel's
// picture, or the pointer shows a prize other than the one paid.
float UILevelResult::SectorOffset(TurntableRewardType t) {
    switch (t) {
        case RT::CoinLess: return 90;
        case RT::CoinNormal: return 45;
        case RT::CoinMany: return 0;
        case RT::Empty: return 315;
        case RT::Heart2: return 270;
        case RT::Ads: return 225;
        case RT::Heart3: return 180;
        case RT::ReTurn: return 135;
    }
    return 0;
}

int UILevelResult::RewardCoins(TurntableRewardType t) {
    switch (t) {
        case RT::CoinLess: return 250;
        case RT::CoinNormal: return 500;
        case RT::CoinMany: return 1000;
        default: return 0;
    }
}

void UILevelResult::Fields(eng::FieldTable<UILevelResult>& f) {
    PopupFields(f);
    f("DotPanel", &UILevelResult::DotPanel)("ObjSucessed", &UILevelResult::ObjSucessed);
    f("SucessedDay", &UILevelResult::SucessedDay)("SucessedCoinPerChance", &UILevelResult::SucessedCoinPerChance);
    f("SucessedLeftChance", &UILevelResult::SucessedLeftChance)("SucessedRewardCoin", &UILevelResult::SucessedRewardCoin);
    f("MaskLine1", &UILevelResult::MaskLine1)("MaskLine2", &UILevelResult::MaskLine2);
    f("DotAniSucess", &UILevelResult::DotAniSucess)("TextTurntableChance", &UILevelResult::TextTurntableChance);
    f("DotAniTurntableChance", &UILevelResult::DotAniTurntableChance)("ObjFailed", &UILevelResult::ObjFailed);
    f("BtnTurn", &UILevelResult::BtnTurn)("ObjTurntable", &UILevelResult::ObjTurntable);
    f("ObjAniTurn", &UILevelResult::ObjAniTurn)("TsTurntableContainer", &UILevelResult::TsTurntableContainer);
    f("ObjTurntablePointer", &UILevelResult::ObjTurntablePointer);
    f("DotAniTurntableSelectArea", &UILevelResult::DotAniTurntableSelectArea);
    f("coin", &UILevelResult::coin)("rewardFxPoint", &UILevelResult::rewardFxPoint);
    f("ObjRestoredLife", &UILevelResult::ObjRestoredLife);
    f.Op("OnShowTurntable", &UILevelResult::OnShowTurntable);
    f.Op("OnTurn", &UILevelResult::OnTurn);
    f.Op("OnTurnOver", &UILevelResult::OnTurnOver);
    f.Op("OnTurnSelectFlashOver", &UILevelResult::OnTurnSelectFlashOver);
    f.Op("OnCallback", &UILevelResult::OnCallback);
    f.Op("OnRestoreLifeOk", &UILevelResult::OnRestoreLifeOk);
    f.Op("OnRestoreLifeRefuse", &UILevelResult::OnRestoreLifeRefuse);
}

void UILevelResult::Awake() {
    // Open writes these back into the count-ups. A label without a count-up leaves its value at 0,
    // which Open does not use.
    if (TextAniNumRise* r = RiseOn(SucessedLeftChance)) m_leftFrom = r->From;
    if (TextAniNumRise* r = RiseOn(SucessedRewardCoin)) m_coinFrom = r->From;
}

void UILevelResult::SetShown(const eng::Handle<eng::Node>& n, bool on) {
    if (eng::Node* node = n.Get()) node->SetActive(on);
}

void UILevelResult::ShowSelectArea(bool on) {
    if (eng::TweenAnimation* a = DotAniTurntableSelectArea.Get()) a->GetNode().SetActive(on);
}

void UILevelResult::Open(const std::any& parameterOpen, int siblingIndex) {
    const UILevelResultData* d = std::any_cast<UILevelResultData>(&parameterOpen);
    if (!d) {
        // Nothing to show without its data; a popup opened this way would hang on the board.
        eng::Log::Error("UILevelResult Open error:no UILevelResultData");
        return;
    }
    CurData = *d;
    m_hasData = true;
    m_reported = false;
    m_turning = false;
    // The previous opening ended by playing this animation, so the panel has to be put back to its
    // start.
    if (eng::TweenAnimation* p = DotPanel.Get()) p->Rewind();
    SetShown(ObjSucessed, CurData.IsSucess);
    SetShown(ObjFailed, !CurData.IsSucess);
    SetShown(ObjTurntable, false);
    SetShown(ObjRestoredLife, false);
    ShowSelectArea(false);
    // A spin in an earlier opening may have left the button disabled.
    if (eng::Button* b = BtnTurn.Get()) b->SetInteractable(true);
    if (CurData.IsSucess) {
        SoundManager::PlaySound(SoundManager::SoundType::GameWin, 1.0f);
        const std::string day = std::to_string(CurData.Level);
        if (eng::Label* l = SucessedDay.Get())
            l->Text = DataManager::GetLanguage() == DataManager::Language::English ? "Day " + day : "第" + day + "天";
        // The rate per chance left grows with the day: on day 3 it is three times the constant.
        if (eng::Label* l = SucessedCoinPerChance.Get())
            l->Text = std::to_string(CurData.Level * GameController::COIN_PER_CHANCE_BY_LEVEL);
        // A challenge earns nothing: its day shows no reward.
        const GameController* gc = GameController::Instance;
        // Kept for OnCallback, which pays it when the outcome is -1.
        curLevelCoin = gc && gc->IsChallenge() ? 0
                                               : GameController::CalculateCurRewardCoin(CurData.Level, CurData.LeftChance);
        // The count-ups start from the template's values on every opening.
        if (TextAniNumRise* r = RiseOn(SucessedLeftChance)) {
            r->From = m_leftFrom;
            r->To = float(CurData.LeftChance);
        } else if (eng::Label* l = SucessedLeftChance.Get()) {
            l->Text = std::to_string(CurData.LeftChance);
        }
        if (TextAniNumRise* r = RiseOn(SucessedRewardCoin)) {
            r->From = m_coinFrom;
            r->To = float(curLevelCoin);
        } else if (eng::Label* l = SucessedRewardCoin.Get()) {
            l->Text = std::to_string(curLevelCoin);
        }
        // The success part may have been shown only a few lines above, in which case Replay waits
        // a frame for it.
        Replay(DotAniSucess.Get());
    } else {
        SoundManager::PlaySound(SoundManager::SoundType::GameOver, 1.0f);
    }
    UIPopupBase::Open(parameterOpen, siblingIndex);
}

void UILevelResult::Close() {
    UIPopupBase::Close();
    // The click of the close shares the effect channel: this cuts it together with any win,
    // fail or turntable sound still playing.
    SoundManager::StopSound();
}

void UILevelResult::OnCallback(int n) {
    // One outcome per opening: a second press of collect would pay the day's coins twice.
    if (m_reported) return;
    // Set at once, though the board hears 0.3 s later, so presses made during that wait are
    // refused.
    m_reported = true;
    m_outcome = n;
    // Also stops what is left of a spin: the delayed wheel sound and a late end of the flash both
    // check this flag.
    m_turning = false;
    GameController* gc = GameController::Instance;
    // Only collecting pays here. Coins from the wheel were already paid, spin by spin.
    if (n == -1 && gc) {
        eng::Node* from = coin.Get() ? coin.Get() : &GetNode();
        gc->AddRewardCoin(curLevelCoin, from->WorldPosition(), COLLECT_FX_DELAY);
    }
    const eng::Handle<UILevelResult> self(this);
    TimerManager::SetTimeout(CALLBACK_DELAY, [self, n] {
        UILevelResult* ui = self.Get();
        if (!ui) return;
        if (ui->m_hasData && ui->CurData.Callback) {
            const auto cb = ui->CurData.Callback;  // the callback may destroy this popup
            cb(n);
        }
        // Looked up again because the callback may have destroyed the popup; the old pointer must
        // not be used after it.
        ui = self.Get();
        if (!ui) return;
        eng::TweenAnimation* panel = ui->DotPanel.Get();
        // Replay would never call its end without a panel, so the popup is closed directly.
        if (!panel) {
            ui->Close();
            return;
        }
        // The panel's animation ends by closing the popup, so none stays open into the next day.
        Replay(panel, [self] {
            // Something else may have closed the popup while the panel was playing; a second Close
            // would cut off sounds that are no longer its own.
            if (UILevelResult* u = self.Get(); u && u->IsOpen()) u->Close();
        });
    });
}

// With no spin left: the restore-life offer, or, when the run's restored life was used, the end of
// the run. True when it did either.
bool UILevelResult::EndSpinsWhenNoneLeft() {
    GameController* gc = GameController::Instance;
    // Without a GameController there are no spins to use, and the restore offer is shown.
    if (gc && gc->CurTurnTableChance > 0) return false;
    if (gc && gc->HasRestoredLife)
        OnCallback(0);
    else
        OnShowRestoreLife();
    return true;
}

void UILevelResult::OnShowTurntable() {
    // The failed part is hidden just below, so a second press stops here, as does a call on a won
    // day.
    if (m_reported || !ObjFailed.Get() || !ObjFailed.Get()->ActiveSelf()) return;
    SetShown(ObjFailed, false);
    // Checked before the wheel appears, so a player with 0 spins goes straight to the offer or the
    // end.
    if (EndSpinsWhenNoneLeft()) return;
    SetShown(ObjTurntable, true);
    RefreshChance();
}

void UILevelResult::RefreshChance() {
    GameController* gc = GameController::Instance;
    if (eng::Label* l = TextTurntableChance.Get()) l->Text = std::to_string(gc ? gc->CurTurnTableChance : 0);
    Replay(DotAniTurntableChance.Get());
}

void UILevelResult::OnTurn() {
    GameController* gc = GameController::Instance;
    // These checks hold even if the button is pressed again before it is disabled below.
    if (!gc || m_turning || m_reported || gc->CurTurnTableChance <= 0) return;
    m_turning = true;
    gc->CurTurnTableChance -= 1;
    gc->SaveDayProgress();  // a spin spent is spent, even if the game is quit while it turns
    RefreshChance();
    if (eng::Button* b = BtnTurn.Get()) b->SetInteractable(false);
    SoundManager::PlaySound(SoundManager::SoundType::Btn, 1.0f);
    const eng::Handle<UILevelResult> self(this);
    // The wheel's sound follows the click by 0.3 s, and is left out if the spin is already over by
    // then.
    TimerManager::SetTimeout(0.3f, [self] {
        if (UILevelResult* ui = self.Get(); ui && ui->m_turning)
            SoundManager::PlaySound(SoundManager::SoundType::TurnTable, 1.0f);
    });
    // The prize is settled before the wheel moves; the animation only leads to it.
    CurReward = TurntableRewardType(eng::Random::Range(0, TURNTABLE_REWARD_COUNT));
    const int k = eng::Random::Range(3, 5);
    // For CoinLess with k = 3 the end is -(1080 + 90) = -1170 degrees, reached in 1.75 + 0.75 =
    // 2.5 s.
    const float end = EndAngle(CurReward, k);
    const float d = TurnDuration(k);
    eng::Log::Info("UILevelResult OnTurn:" + std::string(RewardName(CurReward)) + " turns " + std::to_string(k));
    eng::Node* wheel = ObjAniTurn.Get();
    // With no wheel to turn, the spin goes on to its prize at once.
    if (!wheel) {
        OnTurnOver();
        return;
    }
    // From where it rests, within one turn, so it always spins clockwise to the end angle.
    float start = std::fmod(wheel->LocalRotation(), 360.f);
    // A wheel resting at -1530 gives -90 and so starts from 270. Left at -1530, a next spin ending
    // at -1080 would run 450 degrees backwards.
    if (start < 0) start += 360.f;
    wheel->SetLocalRotation(start);
    eng::Tweens::Kill(*wheel);
    eng::Tweens::Rotate(*wheel, end, d).OnComplete([self] {
        if (UILevelResult* ui = self.Get()) ui->OnTurnOver();
    });
    for (const eng::Handle<eng::Node>& h : {TsTurntableContainer, ObjTurntablePointer})
        if (eng::Node* n = h.Get()) {
            eng::Tweens::Kill(*n, true);  // a shake still running ends where it started
            // The shake outlasts the wheel by half a second: 3 s for a 2.5 s spin.
            ReduceMotion::ShakePosition(*n, d + 0.5f, {SHAKE_STRENGTH, SHAKE_STRENGTH, 0}, SHAKE_VIBRATO, SHAKE_RANDOMNESS,
                                        false, true);
        }
}

void UILevelResult::OnTurnOver() {
    eng::TweenAnimation* a = DotAniTurntableSelectArea.Get();
    // Without the highlight there is no flash to wait for, and the prize is granted straight away.
    if (!a) {
        OnTurnSelectFlashOver();
        return;
    }
    ShowSelectArea(true);
    auto over = [self = eng::Handle<UILevelResult>(this)] {
        if (UILevelResult* ui = self.Get()) ui->OnTurnSelectFlashOver();
    };
    // One loop of the prepared fade is one half of a flash, out or back, so Duration and Loops map
    // directly onto halfPeriod and halves.
    const ReduceMotion::Flash asMade{a->Duration, a->Loops};
    const ReduceMotion::Flash paced = ReduceMotion::Pace(asMade);
    // Both values unchanged means that no calmer flash is called for, and the prepared animation
    // can play.
    if (paced.halfPeriod == asMade.halfPeriod && paced.halves == asMade.halves) {
        Replay(a, over);
        return;
    }
    // The prepared flash keeps its own timing: a calmer one of the same fade takes its place.
    eng::Node& area = a->GetNode();
    // The fade starts from the current opacity, which an earlier flash may have left low.
    area.SetOpacity(1);
    eng::Tweens::Fade(area, a->EndValue.x, paced.halfPeriod)
        .SetEase(eng::Ease::Linear)
        .SetLoops(paced.halves, eng::LoopType::Yoyo)
        .OnComplete(over);
}

void UILevelResult::OnTurnSelectFlashOver() {
    // CheckNextTurn and OnCallback clear the flag, so a second arrival for the same spin finds it
    // false and pays nothing.
    if (!m_turning) return;  // one reward per spin
    GameController* gc = GameController::Instance;
    eng::Log::Info("UILevelResult OnTurnSelectFlashOver:" + std::string(RewardName(CurReward)));
    switch (CurReward) {
        case RT::CoinLess:
        case RT::CoinNormal:
        case RT::CoinMany:
            if (gc) {
                eng::Node* from = rewardFxPoint.Get() ? rewardFxPoint.Get() : &GetNode();
                gc->AddRewardCoin(RewardCoins(CurReward), from->WorldPosition(), WHEEL_FX_DELAY);
            }
            CheckNextTurn();
            break;
        // A heart ends this opening: its number is the outcome, and no further spin is offered.
        case RT::Heart2: OnCallback(2); break;
        case RT::Heart3: OnCallback(3); break;
        case RT::Ads: {
            // m_turning stays true while the advert plays, so OnTurn refuses a new spin until next
            // has run.
            const eng::Handle<UILevelResult> self(this);
            auto next = [self] {
                if (UILevelResult* ui = self.Get()) ui->CheckNextTurn();
            };
            if (AdsManager::Instance)
                AdsManager::Instance->PlayAds(next, false);
            else
                next();  // no advert service: as an ordinary advert that cannot be shown
            break;
        }
        case RT::ReTurn:
            // Gives back the spin OnTurn took: with one left, the count goes 1, 0, 1. This must
            // come before CheckNextTurn, which saves the count and ends the spins at 0.
            if (gc) gc->CurTurnTableChance += 1;
            RefreshChance();
            CheckNextTurn();
            break;
        case RT::Empty: CheckNextTurn(); break;
    }
}

void UILevelResult::CheckNextTurn() {
    if (m_reported) return;
    m_turning = false;
    // Runs after the prize has been added, so quitting now loses neither the coins nor the extra
    // spin.
    if (GameController* gc = GameController::Instance) gc->SaveDayProgress();  // with the spin's prize
    // Returning here leaves the button disabled, as there is nothing left to spin.
    if (EndSpinsWhenNoneLeft()) return;
    ShowSelectArea(false);
    if (eng::Button* b = BtnTurn.Get()) b->SetInteractable(true);
}

// Reports nothing yet: the outcome waits for OnRestoreLifeOk or OnRestoreLifeRefuse.
void UILevelResult::OnShowRestoreLife() { SetShown(ObjRestoredLife, true); }

void UILevelResult::OnRestoreLifeOk() {
    if (m_reported || !ObjRestoredLife.Get() || !ObjRestoredLife.Get()->ActiveInHierarchy()) return;
    const eng::Handle<UILevelResult> self(this);
    auto restore = [self] {
        if (UILevelResult* ui = self.Get()) ui->DoRestoreLife();
    };
    // Paid only for an advert watched to the end; otherwise the offer stays on screen.
    if (AdsManager::Instance) AdsManager::Instance->PlayAds(restore, true);
}

void UILevelResult::DoRestoreLife() {
    // The advert may end after the opening has already reported, for example through a refusal;
    // the run's one restore must not be used up then.
    if (m_reported) return;
    // Set before reporting, so it is in place when the board's callback runs. The next time the
    // spins run out in this run, EndSpinsWhenNoneLeft reports 0 and makes no offer.
    if (GameController* gc = GameController::Instance) gc->HasRestoredLife = true;
    OnCallback(5);
}

void UILevelResult::OnRestoreLifeRefuse() {
    // Counts only while the offer can be seen; a repeated press is stopped by OnCallback itself.
    if (!ObjRestoredLife.Get() || !ObjRestoredLife.Get()->ActiveInHierarchy()) return;
    OnCallback(0);
}
