#pragma once
// What the run controller and the board need from the stored player profile. The profile
// implements it and registers itself with GameController::SetProfileStore; until then the
// controller uses NullProfileStore, which stores nothing.
//   GameController::SetProfileStore(&myStore);
#include <vector>

#include "game/run/GameData.h"

class IProfileStore {
public:
    virtual ~IProfileStore() = default;
    // Saves the run snapshot of the day being prepared or decided.
    virtual void SaveLastGameData(const GameData& gd) = 0;
    virtual void ClearLastGameData() = 0;
    virtual int GetTalentLevel(int talentId) const = 0;  // 0 for a talent never bought
    // The end of a run: its coins go to the player's balance, its score and day to the best
    // values, and the run to the backend.
    virtual void EndRun(int coins, int score, int day) = 0;
    // The guide was closed once; until then it opens when a day starts.
    virtual bool IsGuideShowed() const = 0;
    // Whether the player has seen the first card of a prop kind (UnitPropType value); a store that
    // keeps none has nothing to introduce.
    virtual bool IsPropIntroSeen(int) const { return true; }
};

class NullProfileStore : public IProfileStore {
public:
    void SaveLastGameData(const GameData&) override {}
    void ClearLastGameData() override {}
    int GetTalentLevel(int) const override { return 0; }
    void EndRun(int, int, int) override {}
    bool IsGuideShowed() const override { return false; }  // a player who never closed the guide
};
