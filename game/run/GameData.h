#pragma once
#include <optional>
#include <vector>

// Snapshot of an unfinished run, taken when a day's board is prepared: the day is replayed from
// its start with these values. Once the day was decided (and again after each turntable spin, and
// when hearts let it go on) the snapshot also holds where the day stood, with the run's values of
// that moment: a continued run takes the day up there on a new lay-out, so that quitting never
// refunds a lost day's chances or its spent spins.
struct GameData {
    struct DayState {
        int Chance = 0;     // chances left in the day
        int TargetNum = 0;  // target progress
        bool operator==(const DayState&) const = default;
    };

    int Level = 0;                         // the day being played
    int Coin = 0;                          // run coins at the start of that day
    int Score = 0;                         // run score at the start of that day
    int TurntableTimes = 0;                // turntable spins left
    int LeftChance = 0;                    // chances carried into that day
    std::vector<int> PassedLevelSceneIds;  // scene of every day so far, that day's included
    bool HasRestoredLife = false;
    std::optional<DayState> Day = std::nullopt;  // none: the day starts afresh
    bool operator==(const GameData&) const = default;
};
