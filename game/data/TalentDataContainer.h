#pragma once
#include <vector>

#include "game/data/TalentData.h"

class TableReader;

// The rows of one document while it is read; false with the fault in the reader.
class TalentDataContainer {
public:
    std::vector<TalentData> TalentDatas;
    bool Read(TableReader& r);
};
