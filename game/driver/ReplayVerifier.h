#pragma once
// Plays a day's move log with the real game, headless (no window, no sound), and says whether it
// ends as recorded. For the game's --verify, the balancing bot and the server, which link the
// CMake target bw_replay. The game's services are process-wide: one verifier at a time in a
// process, and none beside a running game.
// Usage: ReplayVerifier v({});  if (!v.Ok()) fail(v.Error());
//        ReplayCheck c = v.VerifyFile("day-03.jsonl");  // c.outcome, c.step, c.message
#include <cstdint>
#include <memory>
#include <string>

#include "game/run/DayReplay.h"

namespace eng {
class World;
}
class GameApp;
class Game;

struct ReplayCheck {
    enum class Outcome { Match = 0, Differs = 1, Unreadable = 2 };  // the exit codes of --verify
    Outcome outcome = Outcome::Unreadable;
    int64_t step = -1;    // Differs: the logic step the first difference shows at
    std::string message;  // one line: what matched, what differed, or why the log cannot be used
    std::string dump;     // the driver's dump at the end (when the day was played)
    DayReplay replay;     // as read
};

// Starts the log's day in a booted game: its run values, talents, seed, and its playback
// (ReplayPlayback on the board). Null with the reason (content other than the one in use names
// both versions) when it cannot.
Game* StartReplayDay(GameApp& app, const DayReplay& r, std::shared_ptr<const DayReplay>* held, std::string& why);

// The closing line the board reached against the recorded one: "" when they are the same, else
// what differs ("score 310, recorded 325").
std::string CompareReplayEnd(const ReplayEnd& got, const ReplayEnd& recorded);

class ReplayVerifier {
public:
    struct Options {
        std::string contentDir;  // shipped files; "" = the default
        float step = 1.f / 60;   // game seconds per frame
        bool dump = false;       // fill ReplayCheck::dump
    };
    explicit ReplayVerifier(const Options& o);
    ~ReplayVerifier();
    ReplayVerifier(const ReplayVerifier&) = delete;
    ReplayVerifier& operator=(const ReplayVerifier&) = delete;

    bool Ok() const { return m_ok; }  // the game booted
    const std::string& Error() const { return m_error; }

    ReplayCheck Verify(const DayReplay& r);
    ReplayCheck VerifyFile(const std::string& path);  // unreadable: outcome Unreadable, message says why
    ReplayCheck VerifyText(std::string_view text);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
    bool m_ok = false;
    std::string m_error;
};
