/*
 * Lets a prop absorb several hits before the common fade of Unit takes over, and restores its hit
 * count and intact look at each hand-out.
 */
#include "game/pieces/UnitProp.h"

#include "engine/scene/Node.h"
#include "game/pieces/UnitsPropPool.h"

void UnitProp::ShowStatus(size_t index, bool shown) {
    if (index >= ObjStatus.size()) return;
    if (eng::Node* n = ObjStatus[index].Get()) n->SetActive(shown);
}

// A tombstone with CurBlockTimes 2 cracks on the first hit and returns 0; the second brings it to
// 0 and starts the fade. Hits during the fade stop before the decrement, which would otherwise
// turn 0 into -1, the value for unbreakable.
float UnitProp::BeClear() {
    if (CurBlockTimes == -1) return 0;
    if (m_clearing) return 0;
    CurBlockTimes -= 1;
    if (CurBlockTimes <= 0) return Unit::BeClear();
    if (TypeProp == UnitPropType::PropTombstone) {
        ShowStatus(0, false);
        ShowStatus(1, true);
    }
    return 0;
}

void UnitProp::ActiveOutOfPool() {
    CurBlockTimes = Cfg ? Cfg->cfg.BlockTimes : 1;
    if (TypeProp == UnitPropType::PropTombstone) {
        ShowStatus(0, true);
        ShowStatus(1, false);
    }
    Unit::ActiveOutOfPool();
}

void UnitProp::ReturnToPool() {
    // Unit::ReturnToPool clears the flag, so it is saved first; a repeated return then queues
    // nothing.
    const bool wasOut = IsUsingOutOfPool;
    Unit::ReturnToPool();
    if (wasOut && UnitsPropPool::Instance) UnitsPropPool::Instance->PutBack(*this);
}
