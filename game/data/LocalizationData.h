#pragma once
#include <string>

// One localized text (row "Text" of the table "Localization").
struct LocalizationData {
    std::string id;  // text key, e.g. "ShareText"
    std::string us;  // English
    std::string cn;  // Simplified Chinese
};
