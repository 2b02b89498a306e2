#pragma once
#include "engine/scene/Node.h"
#include "engine/scene/Object.h"

// Watches the board's effect layer: IsAllOver() is true when no shown object under it carries a
// particle flight (each flight leaves the layer when it ends). Made by the board with it.
// Usage: board.GameFxManager = std::make_shared<GameFxManager>(board.FxParent.Get());
class GameFxManager {
public:
    explicit GameFxManager(eng::Node* fxContainer);

    eng::Handle<eng::Node> FxContainer;

    bool IsAllOver() const { return FlightCount() == 0; }
    int FlightCount() const;  // shown flights under the layer
};
