// The driver at the end of a day: `next`, `spin` and `answer`, which press the day result's own
// controls as the player would; and `advert`, which decides how the next adverts end.
#include <memory>
#include <string>

#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "game/app/GameApp.h"
#include "game/driver/DayResultView.h"
#include "game/driver/ScriptRunner.h"
#include "game/board/Game.h"
#include "game/online/AdsManager.h"
#include "game/online/ScriptedAdsService.h"
#include "game/run/GameController.h"
#include "game/screens/UILevelResult.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIType.h"

namespace {
// Longest wait for a decided day's result (its last flights), for the next day to open or the
// lost run's page to turn, and for a spin or an advert to end.
constexpr float kMaxResultSeconds = 30;
constexpr float kMaxPageSeconds = 30;
constexpr float kMaxSpinSeconds = 30;
// The popup reports a collected reward this long after the player's press.
constexpr float kCollectDelay = 0.3f;
constexpr float kCoinFlightDelay = 0.6f;

bool Open(const Game* g) {
    return g && g->CurGameStatus == Game::GameStatus::Gaming && g->CurCtrlStatus == Game::ControlStatus::Enable;
}
}  // namespace

eng::Node* ScriptRunner::FindOnScreens(const std::string& path) const {
    if (eng::Node* n = m_world.Find(path)) return n;
    for (UIBase* ui : UIManager::OpenScreens()) {
        eng::Node& root = ui->GetNode();
        const std::string head = root.Name() + "/";
        if (path.rfind(head, 0) == 0)
            if (eng::Node* n = root.Find(path.substr(head.size()))) return n;
        if (path == root.Name()) return &root;
        if (eng::Node* n = root.Find(path)) return n;
    }
    return nullptr;
}

void ScriptRunner::CloseLastRunScreens() {
    // A fresh run starts on a clear book, as one started from the cover does: a day result never
    // opens over a story page, and a page left open would tell the last run's story again when
    // this run ends. The run's own values are reset by the run controller.
    UIManager::DestroyUI(UIType::UIResult);
    UIManager::DestroyUI(UIType::UILevelResult);
    UIManager::DestroyUI(UIType::UIStart);
    UIManager::CloseAllPopupUI();
}

bool ScriptRunner::FollowOutcome(int outcome, const std::string& what) {
    GameController* gc = GameController::Instance;
    const eng::Handle<Game> board(m_app.CurrentGame());
    if (outcome == -1 && gc && gc->IsChallenge()) {
        // A won challenge is over: its board goes and the cover opens again.
        RunUntil([&] { return !gc->IsChallenge() && UIManager::IsOpen(UIType::UIStart); }, kMaxPageSeconds);
        if (gc->IsChallenge() || !UIManager::IsOpen(UIType::UIStart)) {
            m_error = what + ": the won challenge did not return to the cover";
            return false;
        }
        return true;
    }
    if (outcome == -1) {
        const int day = gc ? gc->CurLevel + 1 : 0;
        RunUntil([&] { return gc && gc->CurLevel == day && Open(gc->CurrentGame()); }, kMaxPageSeconds);
        if (!gc || gc->CurLevel != day || !Open(gc->CurrentGame())) {
            m_error = what + ": day " + std::to_string(day) + " did not open to moves";
            return false;
        }
        return true;
    }
    if (outcome == 0) {
        // The run ends: the hunter catches the animals and the page turns.
        RunUntil([&] { return !board.Get() || board.Get()->IsPageFlipOver(); }, kMaxPageSeconds);
        if (!board.Get() || !board.Get()->IsPageFlipOver()) {
            m_error = what + ": the lost run's page did not turn";
            return false;
        }
        return true;
    }
    // Hearts or a restored life: the popup goes and the day goes on.
    RunUntil([&] { return !UIManager::IsOpen(UIType::UILevelResult) && Open(board.Get()); }, kMaxPageSeconds);
    if (!Open(board.Get())) {
        m_error = what + ": the day did not go on";
        return false;
    }
    return true;
}

bool ScriptRunner::CollectDayResult(const DriverCommand&) {
    Game* g = m_app.CurrentGame();
    GameController* gc = GameController::Instance;
    if (!g || !gc) {
        m_error = "next: no board is shown (use day first)";
        return false;
    }
    const eng::Handle<Game> board(g);
    auto asked = [&] { return !board.Get() || board.Get()->RefusedDayResult() || DayResult(); };
    RunUntil(asked, kMaxResultSeconds);
    g = board.Get();
    if (!g || !asked()) {
        m_error = g && g->CurGameStatus == Game::GameStatus::Over ? "next: the day result did not open"
                                                                  : "next: the day is not decided";
        return false;
    }
    const bool won = g->CurGameResult == Game::GameResult::Win;
    if (UILevelResult* r = DayResult()) {
        // The visible panel's own control, as the player would press it.
        const eng::Handle<UILevelResult> popup(r);
        std::string control;
        if (PanelShown(r->ObjRestoredLife))
            control = "ObjRestoredLife/BtnRestoreLifeRefuse";
        else if (PanelShown(r->ObjTurntable)) {
            m_error = "next: the turntable waits for a spin (use spin)";
            return false;
        } else if (PanelShown(r->ObjFailed))
            control = "ObjFailed/BtnToTurntable";
        else if (PanelShown(r->ObjSucessed))
            control = "ObjSucessed/BtnCollect";
        eng::Node* btn = control.empty() ? nullptr : r->GetNode().Find(control);
        if (!btn) {
            m_error = "next: the day result shows no control to press";
            return false;
        }
        if (!PressButton(btn, "next")) return false;
        r = popup.Get();
        if (!r || !r->Reported()) return true;  // on to the turntable or the offer
        return FollowOutcome(r->Outcome(), "next");
    }
    if (const UILevelResultData* refused = g->RefusedDayResult()) {
        // No popup could be shown: the driver does what it would.
        const UILevelResultData data = *refused;
        if (won) {
            eng::Node* icon = g->IconCoin.Get();
            const eng::Vec3 from = icon ? icon->WorldPosition() : g->GetNode().WorldPosition();
            gc->AddRewardCoin(GameController::CalculateCurRewardCoin(data.Level, data.LeftChance), from, kCoinFlightDelay);
            RunFrames((long long)(kCollectDelay / m_step + 0.5f));
            if (board.Get()) data.Callback(-1);
        } else {
            data.Callback(0);
        }
    }
    return FollowOutcome(won ? -1 : 0, "next");
}

bool ScriptRunner::Spin(const DriverCommand&) {
    UILevelResult* r = DayResult();
    if (!r || !PanelShown(r->ObjTurntable) || !r->BtnTurn.Get()) {
        m_error = "spin: no turntable is shown";
        return false;
    }
    eng::Button* b = r->BtnTurn.Get();
    if (!b->Interactable || PanelShown(r->ObjRestoredLife)) {
        m_error = "spin: BtnTurn cannot be pressed now";
        return false;
    }
    const eng::Handle<UILevelResult> popup(r);
    if (!PressButton(&b->GetNode(), "spin")) return false;
    // Until the sector's reward is granted (an advert prize included).
    RunUntil([&] { return !popup.Get() || !popup.Get()->IsTurning(); }, kMaxSpinSeconds);
    r = popup.Get();
    if (r && r->IsTurning()) {
        m_error = "spin: the turntable did not stop";
        return false;
    }
    if (!r || !r->Reported()) return true;
    return FollowOutcome(r->Outcome(), "spin");
}

bool ScriptRunner::Answer(const DriverCommand& c) {
    const bool yes = c.text == "yes";
    UILevelResult* r = DayResult();
    if (!r || !PanelShown(r->ObjRestoredLife)) {
        m_error = "answer: no restore-life offer is shown";
        return false;
    }
    const eng::Handle<UILevelResult> popup(r);
    eng::Node* btn = r->GetNode().Find(yes ? "ObjRestoredLife/BtnRestoreLifeOk" : "ObjRestoredLife/BtnRestoreLifeRefuse");
    if (!PressButton(btn, "answer")) return false;
    if (yes) {
        // The advert plays to its end (or is skipped, fails or never comes).
        RunUntil([&] { return !AdsManager::Instance || !AdsManager::Instance->IsAdvertShowing(); }, kMaxSpinSeconds);
        RunFrames(1);
    }
    r = popup.Get();
    if (!r || !r->Reported()) return true;  // the offer stays
    return FollowOutcome(r->Outcome(), "answer");
}

bool ScriptRunner::SetAdverts(const DriverCommand& c) {
    const std::string& ending = c.text;
    using M = ScriptedAdsService::Mode;
    const M mode = ending == "finish" ? M::Finish : ending == "skip" ? M::Skip : ending == "fail" ? M::Fail : M::None;
    AdsManager* m = AdsManager::Instance;
    if (!m) {
        m_error = "advert: there is no advert service";
        return false;
    }
    if (auto* s = dynamic_cast<ScriptedAdsService*>(m->Service()))
        s->SetMode(mode);
    else
        m->SetService(std::make_unique<ScriptedAdsService>(mode));
    return true;
}
