#pragma once
#include <string>

// One level of one talent (row "Talent"); Id is a TalentType value, Level 0 is a new player's.
struct TalentData {
    int Id = 0;
    int Level = 0;
    std::string Title;  // Chinese
    std::string Title_En;
    std::string Des;  // Chinese
    std::string Des_En;
    std::string Icon;  // built-in picture "Icon/" + Icon
    float IconScale = 0;
    int Cost = 0;       // coins from this level to the next
    float FxScale = 0;  // skill effect scales at this level
    float FxScaleSpec = 0;
};
