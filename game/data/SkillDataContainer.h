#pragma once
#include <vector>

#include "game/data/SkillData.h"

class TableReader;

// The rows of one document while it is read; false with the fault in the reader.
class SkillDataContainer {
public:
    std::vector<SkillData> skillDatas;
    bool Read(TableReader& r);
};
