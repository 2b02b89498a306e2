#pragma once
#include "game/data/ITableSource.h"

// The tables from the content package "data" through AssetPackManager; the package is let go
// once the tables were read. Usage: PackageTableSource src; DataManager::Init(src);
class PackageTableSource : public ITableSource {
public:
    std::optional<std::string> ReadTable(const std::string& name) override;
    void Release() override;
};
