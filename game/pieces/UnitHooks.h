#pragma once
#include <functional>

class Unit;

// Calls from the pieces out to the run controller, kept as slots so that the pieces need not
// include the controller (which includes the board, which holds pieces).
// GameController sets them when it is created and clears them when it goes away:
//   UnitHooks::OnClear    = [](Unit& u) { GameController::Clear(u); };    // a piece's clear ended or it was removed
//   UnitHooks::OnMoveOver = [] { GameController::CheckStatus(); };       // a SetPos slide ended
// Unset slots do nothing, which is what the controller does when no board exists.
class UnitHooks {
public:
    static inline std::function<void(Unit&)> OnClear;
    static inline std::function<void()> OnMoveOver;

    static void Clear(Unit& unit) {
        if (OnClear) OnClear(unit);
    }
    static void CheckStatus() {
        if (OnMoveOver) OnMoveOver();
    }
    static void ResetForTests() {
        OnClear = nullptr;
        OnMoveOver = nullptr;
    }
};
