#pragma once
#include <map>
#include <string>

#include "game/data/ITableSource.h"

// Tables held in memory, by name. Usage: MemoryTableSource src; src.Set("Level", xml); DataManager::Init(src);
class MemoryTableSource : public ITableSource {
public:
    void Set(const std::string& name, std::string text) { m_tables[name] = std::move(text); }
    void Remove(const std::string& name) { m_tables.erase(name); }
    std::optional<std::string> ReadTable(const std::string& name) override;
    void Release() override { ++m_releases; }
    int Releases() const { return m_releases; }  // how often a load told this source it was done

private:
    std::map<std::string, std::string> m_tables;
    int m_releases = 0;
};
