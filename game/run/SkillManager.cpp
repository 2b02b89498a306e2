/*
 * Keeps charges and uses in an array indexed by piece kind; a use raises one count and empties the
 * other.
 */
#include "game/run/SkillManager.h"

void SkillManager::Init() {
    for (SkillInfo& s : dicSkillInfo) s = SkillInfo{};
}

SkillManager::SkillInfo& SkillManager::GetInfo(UnitType type) {
    const int i = int(type);
    if (i < 0 || i >= KIND_COUNT) {
        // Cleared at each such call, so nothing written through an earlier out-of-range reference
        // is read back.
        m_outside = SkillInfo{};
        return m_outside;
    }
    return dicSkillInfo[size_t(i)];
}

void SkillManager::AddUsedTimes(UnitType type) {
    SkillInfo& s = GetInfo(type);
    s.UsedTimes = MathEx::AddSat(s.UsedTimes, 1);
    s.CurCount = 0;
}
