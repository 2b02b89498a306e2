#pragma once
#include <vector>

#include "game/data/LevelData.h"

class TableReader;

// The rows of one document while it is read; false with the fault in the reader.
class LevelDataContainer {
public:
    std::vector<LevelData> levelDatas;
    bool Read(TableReader& r);
};
