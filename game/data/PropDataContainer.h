#pragma once
#include <vector>

#include "game/data/PropData.h"

class TableReader;

// The rows of one document while it is read; false with the fault in the reader.
class PropDataContainer {
public:
    std::vector<PropData> PropDatas;
    bool Read(TableReader& r);
};
