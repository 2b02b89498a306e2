#pragma once
#include <functional>

class Unit;

// Calls from the pieces out to the run controller, kept as slots so that the pieces need not
// include the controller (which includes the board, which holds pieces).
// GameController sets them when it is created and clears them when it goes away:
//   UnitHooks::OnClear    = [](Unit& u) { GameController::Clear(u); };    // a piece's clear ended or it was removed
//   UnitHooks::OnMoveOver = [] { GameController::CheckStatus(); };       // a SetPos slide ended
// Unset slots do nothing, which is what the controller does when no board exists.
// IsContentReady answers whether content packages are ready (VersionManager::IsInited); while
// unset the pools wait for AssetPackInited.
class UnitHooks {
public:
    static inline std::function<void(Unit&)> OnClear;
    static inline std::function<void()> OnMoveOver;
    static inline std::function<bool()> IsContentReady;

    static void Clear(Unit& unit) {
        if (OnClear) OnClear(unit);
    }
    static void CheckStatus() {
        if (OnMoveOver) OnMoveOver();
    }
    static bool ContentReady() { return IsContentReady && IsContentReady(); }

    static void ResetForTests() {
        OnClear = nullptr;
        OnMoveOver = nullptr;
        IsContentReady = nullptr;
    }
};
