#pragma once
// Skill charges and use counts of the run, per piece kind; they carry over from day to day and
// are reset when the run ends.
//   GameController::SkillManager->AddCount(3, UnitType::Chick);
//   int price = DataManager::GetSkillCost(0, GameController::SkillManager->GetInfo(UnitType::Chick).UsedTimes);
#include <array>

#include "game/common/GameTypes.h"
#include "game/pieces/MathEx.h"

class SkillManager {
public:
    struct SkillInfo {
        int UsedTimes = 0;  // uses in this run
        int CurCount = 0;   // charge since the last use
    };

    static constexpr int KIND_COUNT = int(UnitType::Prop) + 1;  // one entry per UnitType, Chick..Prop

    void Init();
    // Kinds outside the enumeration share one scratch entry, so callers never read out of range.
    SkillInfo& GetInfo(UnitType type);
    void AddCount(int n, UnitType type) {
        SkillInfo& s = GetInfo(type);
        s.CurCount = MathEx::AddSat(s.CurCount, n);
    }
    void AddUsedTimes(UnitType type);

private:
    std::array<SkillInfo, KIND_COUNT> dicSkillInfo{};
    SkillInfo m_outside{};
};
