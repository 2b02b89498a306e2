#pragma once
#include <vector>

#include "game/data/SceneData.h"

class TableReader;

// The rows of one document while it is read; false with the fault in the reader.
class SceneDataContainer {
public:
    std::vector<SceneData> sceneDatas;
    bool Read(TableReader& r);
};
