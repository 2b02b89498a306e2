// The board's hooks, the animation events that reach it, and the target progress bar.
#include <algorithm>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/anim/Tween.h"
#include "engine/core/Log.h"
#include "engine/render/Canvas.h"
#include "engine/scene/Node.h"
#include "engine/ui/Label.h"
#include "engine/ui/Picture.h"
#include "game/board/Game.h"
#include "game/common/EventManager.h"
#include "game/pieces/Unit.h"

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

void Game::OnAniEvent(std::string_view type) {
    eng::Log::Info("OnAniEvent:" + std::string(type));
    if (type == "GameStart") {
        CurGameStatus = GameStatus::Gaming;
        eng::Log::Info("Game Start");
    } else if (type == "GameChacatersLeave") {
        if (eng::Animator* a = GetNode().Get<eng::Animator>()) a->SetTrigger("PageFlip");
    }
}

void Game::OnParticleMoveToTargetOver(void*) {
    // A decided day opens its result once the last flight has ended; the day result comes with
    // the end-of-day rules, before which no day is ever decided.
}

void Game::OnLastPageFlipHalf(void*) {
    // From the page flip's halfway point the counters are drawn above the turning page.
    if (eng::Node* top = UITop.Get())
        if (auto* layer = top->Get<eng::Canvas>()) layer->SortingOrder = UITOP_SORTING_ORDER;
}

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
