#pragma once
#include <string>

#include "game/data/ITableSource.h"

// Reads table `name` from the plain file `<dir>/<name>.xml`.
// Usage: FileTableSource src("content/data"); DataManager::Init(src);
class FileTableSource : public ITableSource {
public:
    explicit FileTableSource(std::string dir) : m_dir(std::move(dir)) {}
    std::optional<std::string> ReadTable(const std::string& name) override;
    const std::string& Dir() const { return m_dir; }

private:
    std::string m_dir;
};
