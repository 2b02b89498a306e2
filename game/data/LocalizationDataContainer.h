#pragma once
#include <vector>

#include "game/data/LocalizationData.h"

class TableReader;

// The rows of one document while it is read; false with the fault in the reader.
class LocalizationDataContainer {
public:
    std::vector<LocalizationData> LocalizationTexts;
    bool Read(TableReader& r);
};
