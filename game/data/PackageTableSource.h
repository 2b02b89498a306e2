#pragma once
#include <memory>

#include "game/data/ITableSource.h"

namespace eng {
class Package;
}

// The tables from the content package "data": through AssetPackManager (the package is let go
// once the tables were read), or from a package opened by the caller.
// Usage: PackageTableSource src; DataManager::Init(src);
class PackageTableSource : public ITableSource {
public:
    PackageTableSource() = default;
    explicit PackageTableSource(std::shared_ptr<const eng::Package> package) : m_package(std::move(package)) {}
    std::optional<std::string> ReadTable(const std::string& name) override;
    void Release() override;

private:
    std::shared_ptr<const eng::Package> m_package;
};
