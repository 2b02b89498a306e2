#pragma once
#include <vector>

// Snapshot of an unfinished run, taken when a day's board is prepared: the day is replayed from
// its start with these values.
struct GameData {
    int Level = 0;                         // the day being played
    int Coin = 0;                          // run coins at the start of that day
    int Score = 0;                         // run score at the start of that day
    int TurntableTimes = 0;                // turntable spins left
    int LeftChance = 0;                    // chances carried into that day
    std::vector<int> PassedLevelSceneIds;  // scene of every day so far, that day's included
    bool HasRestoredLife = false;
    bool operator==(const GameData&) const = default;
};
