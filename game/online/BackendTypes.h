#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

// The replies BackendManager hands to its callers, shaped after what the game reads from them.
struct StatisticValue {
    std::string StatisticName;
    int Value = 0;
};

struct PlayerProfileModel {
    std::string PlayerId;
    std::optional<std::string> DisplayName;
    std::optional<std::vector<StatisticValue>> Statistics;
};

struct PlayerLeaderboardEntry {
    std::string PlayerId;  // the account id of the player shown
    int Position = 0;       // 0-based
    std::optional<std::string> DisplayName;
    // Defaults to 0, so a value that was not filled in looks the same as a real score of 0.
    int StatValue = 0;
    std::optional<PlayerProfileModel> Profile;
};

struct GetLeaderboardResult {
    std::vector<PlayerLeaderboardEntry> Leaderboard;
    // The asking player's own row wherever it stands, fresh with this list; none before their
    // first score.
    std::optional<PlayerLeaderboardEntry> Mine;
};

struct GetUserDataResult {
    std::optional<std::map<std::string, std::string>> Data;
};

struct GetPlayerProfileResult {
    std::optional<PlayerProfileModel> PlayerProfile;
};

struct GetUserInventoryResult {
    std::optional<std::map<std::string, int>> VirtualCurrency;
};

struct GetTitleDataResult {
    std::optional<std::map<std::string, std::string>> Data;
};

struct UpdateUserTitleDisplayNameResult {
    std::string DisplayName;  // the name as the backend stored it (normalised)
    std::string Error;        // the backend's reason when it refused the name; "" when taken
};

struct GetRunReplayResult {
    std::string PlayerId;
    int Score = 0;
    int Days = 0;
    std::string ContentVersion;
    std::string Replays;  // as the backend keeps them (bws::DecodeRunReplays reads them)
};

struct LoginResult {
    std::string PlayerId;
    bool NewlyCreated = false;
};

struct BackendError {
    int HttpCode = 0;
    std::string Error;
    std::string ErrorMessage;
    std::string Operation;
    std::string GenerateErrorReport() const;
};
