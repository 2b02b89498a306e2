#pragma once
// The game's process-wide services, cleared so that a test or benchmark that boots the game starts
// from none, whatever ran before it in the same process.
#include "engine/content/DeviceInfo.h"
#include "game/common/AssetPackManager.h"
#include "game/common/EventManager.h"
#include "game/common/TimerManager.h"
#include "game/common/VersionManager.h"
#include "game/data/DataManager.h"
#include "game/online/BackendManager.h"
#include "game/run/GameController.h"

inline void ResetAppServices() {
    EventManager::ResetForTests();
    TimerManager::ResetForTests();
    AssetPackManager::ResetForTests();
    VersionManager::ResetForTests();
    DataManager::ResetForTests();
    GameController::ResetForTests();
    BackendManager::ResetForTests();  // the account a boot logged in to
    eng::DeviceInfo::ResetForTests();
}
