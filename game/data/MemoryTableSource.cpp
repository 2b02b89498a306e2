/*
 * Looks a table up by exact name and returns a copy.
 */
#include "game/data/MemoryTableSource.h"

std::optional<std::string> MemoryTableSource::ReadTable(const std::string& name) {
    auto it = m_tables.find(name);
    if (it == m_tables.end()) return std::nullopt;
    return it->second;
}
