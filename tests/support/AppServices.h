#pragma once
// The game's process-wide services, cleared so that a test or benchmark that boots the game starts
// from none, whatever ran before it in the same process.
#include "engine/content/DeviceInfo.h"
#include "game/app/GameApp.h"
#include "game/online/BackendManager.h"

inline void ResetAppServices() {
    GameApp::ResetServices();
    BackendManager::ResetForTests();  // the account a boot logged in to
    eng::DeviceInfo::ResetForTests();
}
