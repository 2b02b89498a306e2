#pragma once
#include <string>

// One day of a run (row "Level"); Id is the day number minus 1.
struct LevelData {
    int Id = 0;
    int Chance = 0;                 // moves granted for the day, on top of the chances carried over
    int Target = 0;                 // pieces to clear
    int Score = 0;                  // bonus score when the day is won
    std::string SceneIds;           // "1|4|7": scenes the day may be played on
    std::string PropProbabilities;  // "20,10,3|...": per scene: lay-out %, refill chance of 101, most props
};
