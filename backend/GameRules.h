#pragma once
#include <optional>
#include <string>
#include <vector>

namespace bws {

// What a run's replays come to when the game's own rules play them again.
struct RunVerdict {
    bool ok = false;
    std::string error;    // why not, as a code ("ReplayDiffers", "OtherContent", "UnreadableReplay", ...)
    std::string message;  // the same for a person: at which day and step, which versions
    long long score = 0;  // the run's score, days reached and reward coins as played
    int days = 0;
    long long coins = 0;
    std::string runKey;          // names the run played (content and seed): no two players share one
    std::string contentVersion;  // the content the replays were played with
    std::vector<int> talents;    // the talent levels the run was played with, by talent id
};

// The game's rules as the backend needs them: playing a run's replays again, and the talent
// price table. The backend knows no game code; the server and the game fill this from the game's
// logic and the content the backend holds (the same content version the game plays).
//   service.SetRules(std::make_shared<MyRules>(...));
class GameRules {
public:
    virtual ~GameRules() = default;
    // Plays the replays (the decoded text of a SubmitRun) headless. Called on the backend's
    // verification workers, one run per worker at a time.
    virtual RunVerdict VerifyRun(const std::string& replays) const = 0;
    // Whether VerifyRun can play replays at all (a build without the replay player cannot).
    virtual bool CanVerify() const { return true; }
    virtual int TalentCount() const = 0;
    // The levels talent id has (its level runs 0 .. levels-1); 0 for no such talent.
    virtual int TalentLevels(int id) const = 0;
    // What going from `level` to `level + 1` costs; none when that level cannot be bought.
    virtual std::optional<long long> TalentPrice(int id, int level) const = 0;
    virtual std::string ContentVersion() const = 0;
};

}  // namespace bws
