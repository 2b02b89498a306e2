#pragma once
#include <functional>

class Unit;

// Calls from the pieces out to the day's board, kept as slots so that the pieces need not include
// the board (which holds pieces). The run controller points them at the board being played each
// time that changes, and clears them when it goes away:
//   UnitHooks::OnClear    = [board](Unit& u) { ... board->DoClear(u); };  // a piece's clear ended or it was removed
//   UnitHooks::OnMoveOver = [board] { ... board->DoCheckStatus(); };      // a SetPos slide ended
// Unset slots do nothing, which is what happens while no board is played.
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
