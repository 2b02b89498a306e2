#pragma once
#include <string>

// Prices of one animal's skill (row "Skill"); Id is the animal's UnitType value.
struct SkillData {
    int Id = 0;
    std::string Cost;  // "20,30,45": the charge needed for use 1, 2, 3, ...; later uses cost the last
};
