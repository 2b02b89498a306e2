#pragma once
// What the run controller and the board need from the stored player profile. The profile
// implements it and registers itself with GameController::SetProfileStore; until then the
// controller uses NullProfileStore, which stores nothing.
//   GameController::SetProfileStore(&myStore);
#include <vector>

class IProfileStore {
public:
    virtual ~IProfileStore() = default;
    // Saves the run snapshot of the day being prepared (it is replayed from its start).
    virtual void SaveLastGameData(int level, int coin, int score, int turntableTimes, int leftChance,
                                  const std::vector<int>& passedLevels, bool hasRestoredLife) = 0;
    virtual void ClearLastGameData() = 0;
    virtual int GetTalentLevel(int talentId) const = 0;  // 0 for a talent never bought
};

class NullProfileStore : public IProfileStore {
public:
    void SaveLastGameData(int, int, int, int, int, const std::vector<int>&, bool) override {}
    void ClearLastGameData() override {}
    int GetTalentLevel(int) const override { return 0; }
};
