// How the run controller makes a board when no factory was given: a copy of the template "Game"
// of the package "ui".
#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "game/run/GameController.h"

RunBoard* GameController::DefaultBoard(eng::Node& layer) {
    const auto& resolve = eng::Templates::GetResolver();
    std::shared_ptr<const eng::Template> t = resolve ? resolve("ui", "Game") : nullptr;
    if (!t) {
        eng::Log::Error("GameController error:no board template ui:Game");
        return nullptr;
    }
    eng::Node* n = eng::Templates::Instantiate(*t, &layer);
    RunBoard* g = n ? n->Get<RunBoard>() : nullptr;
    if (n && !g) {
        eng::Log::Error("GameController error:template ui:Game has no Game");
        n->DestroyImmediate();
    }
    return g;
}
