#pragma once
// The widest values the game's rules take from its tables. A row outside them is a table fault:
// the board, the run and the profile add, multiply and count with these values, and far larger
// ones would overflow a day's chances, score or reward.
namespace TableLimits {
inline constexpr int kMaxChance = 1000;          // moves granted for a day
inline constexpr int kMaxTarget = 1000000;       // pieces to clear in a day
inline constexpr int kMaxScore = 1000000;        // bonus of a won day
inline constexpr int kMaxOdds = 100;             // percent of a laid-out piece being the prop
inline constexpr int kMaxRefreshOdds = 101;      // out of 101, a refill piece being the prop
inline constexpr int kMaxPropsOnBoard = 49;      // the whole board
inline constexpr int kMaxSkillPrice = 1000000;   // charge for one use of a skill
inline constexpr int kMaxTalentLevel = 99;       // levels run 0 .. this at most
inline constexpr int kMaxTalentCost = 10000000;  // coins for the next level
inline constexpr float kMaxScale = 100.f;        // icon and effect scales
inline constexpr int kMaxBlockTimes = 99;        // blocks of a prop
inline constexpr int kMaxAddUnitCount = 49;      // pieces a prop adds
}  // namespace TableLimits
