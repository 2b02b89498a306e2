/*
 * Registers two component classes under names identical to their C++ class names for template
 * lookup.
 */
#include "game/online/OnlineComponents.h"

#include "engine/scene/Reflection.h"
#include "game/online/AdsManager.h"
#include "game/online/HouseAdvertCard.h"

void RegisterOnlineComponents() {
    eng::Registry::Register<AdsManager>("AdsManager");
    eng::Registry::Register<HouseAdvertCard>("HouseAdvertCard");
}
