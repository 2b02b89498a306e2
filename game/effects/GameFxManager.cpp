/*
 * Answers whether flights are still showing by walking the layer's tree at each call, so there is
 * no stored count to keep in step. The constructor also has the pool make room in the layer's
 * child list.
 */
#include "game/effects/GameFxManager.h"

#include "game/effects/FxPool.h"
#include "game/effects/ParticleMoveToTarget.h"

namespace {
// The layer's child list gets room for this many flights when the board is made.
constexpr int kReservedFlights = 64;

// A hidden node cuts off its whole subtree. A shown node with a flight and one shown child with
// another count as 2.
int CountFlights(const eng::Node& n) {
    if (!n.ActiveInHierarchy()) return 0;
    int c = n.Get<ParticleMoveToTarget>() ? 1 : 0;
    for (size_t i = 0; i < n.ChildCount(); ++i) c += CountFlights(*n.Child(i));
    return c;
}
}  // namespace

GameFxManager::GameFxManager(eng::Node* fxContainer) {
    if (!fxContainer) return;
    FxContainer = fxContainer->Self();
    if (FxPool::Instance) FxPool::Instance->ReserveChildren(*fxContainer, kReservedFlights);
}

// The layer node itself is not counted. Once the layer is gone the count is 0, so IsAllOver
// reports true.
int GameFxManager::FlightCount() const {
    const eng::Node* n = FxContainer.Get();
    if (!n) return 0;
    int c = 0;
    for (size_t i = 0; i < n->ChildCount(); ++i) c += CountFlights(*n->Child(i));
    return c;
}
