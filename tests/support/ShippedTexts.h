#pragma once
// The shipped localized text table, for tests that check what a player reads against small tables
// of their own. Needs BW_SOURCE_DIR.
//   MemoryTableSource s = ...; s.Set("Localization", ShippedLocalization());
#include <fstream>
#include <sstream>
#include <string>

inline std::string ShippedLocalization() {
    std::ifstream in(std::string(BW_SOURCE_DIR) + "/content/data/Localization.xml", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
