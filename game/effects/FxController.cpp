/*
 * Shows an effect and later puts it away, using the presence of an FxPoolItem to choose between
 * the pool and plain hiding.
 */
#include "game/effects/FxController.h"

#include "engine/anim/Animator.h"
#include "engine/scene/Node.h"
#include "game/effects/FxPool.h"

void FxController::Play() {
    eng::Node& n = GetNode();
    n.SetActive(true);
    if (auto* a = n.Get<eng::Animator>()) a->SetTrigger("Play");
}

void FxController::OnPlayOver() {
    eng::Node& n = GetNode();
    if (n.Get<FxPoolItem>())
        FxPool::Recycle(n);  // hidden, and ready for the next skill
    else
        n.SetActive(false);
}
