/*
 * Enters the two piece components and their two pools in the engine's registry, each under a
 * string equal to its class name.
 */
#include "game/pieces/PieceComponents.h"

#include "engine/scene/Reflection.h"
#include "game/pieces/Unit.h"
#include "game/pieces/UnitProp.h"
#include "game/pieces/UnitsPool.h"
#include "game/pieces/UnitsPropPool.h"

void RegisterPieceComponents() {
    eng::Registry::Register<Unit>("Unit");
    eng::Registry::Register<UnitProp>("UnitProp");
    eng::Registry::Register<UnitsPool>("UnitsPool");
    eng::Registry::Register<UnitsPropPool>("UnitsPropPool");
}
