#pragma once
// One headless game (no drawing, no sound) that the bot plays days in: the real game as the
// window runs it, booted on a throwaway data folder, moves given as swipes through the game's own
// gesture path, every frame one fixed step. The game's services are process-wide, so a process
// holds one BotWorld; workers are processes.
//   BotWorld w(1.f / 50);
//   if (!w.Boot("", err)) fail(err);
//   DayOutcome o; w.PlayDay({.seed = 1, .day = 3, .policy = BotPolicy::Greedy}, o);
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/scene/World.h"
#include "tools/balance/BotMoves.h"

class GameApp;
class Game;

struct DayPlan {
    uint32_t seed = 1;  // with the day, seeds the game's stream and the bot's own
    int day = 1;
    int carried = 0;  // chances carried into the day, as a won day before it leaves them
    BotPolicy policy = BotPolicy::Greedy;
    std::string replayTo;  // where the day's replay is copied once it closed; "" keeps none
};

struct DayOutcome {
    bool won = false;
    bool stuck = false;    // the day neither ended nor took a move in time (counted as lost)
    int chancesLeft = 0;   // at the end of the day (0 for a lost one)
    int chancesTotal = 0;  // the day's own chances and the carried ones
    int target = 0;
    int targetNum = 0;     // progress when the day ended
    int score = 0;         // scored in the day, its completion score included when won
    int moves = 0;         // moves that counted (each took a chance)
    int sceneId = 0;
    double seconds = 0;    // wall time of the day
    bool replayKept = false;
    std::vector<int> progress;  // target progress after each move that counted
};

class BotWorld {
public:
    // `step`: game seconds per frame. Lookahead settles `k1` first moves in copies of the world
    // and, in each, `k2` second moves.
    explicit BotWorld(float step, int k1 = 4, int k2 = 0);
    ~BotWorld();
    BotWorld(const BotWorld&) = delete;
    BotWorld& operator=(const BotWorld&) = delete;

    bool Boot(const std::string& contentDir, std::string& err);
    // Plays the day to its end; false (with `err`) when the day could not be started.
    bool PlayDay(const DayPlan& plan, DayOutcome& out, std::string& err);

    static uint32_t DaySeed(uint32_t seed, int day);

private:
    Game* StartDay(const DayPlan& plan);
    bool Swipe(Game& g, const BotMove& m);
    bool EndDay(Game& g);  // presses the decided day's result; true once its log is closed
    // Frames until the board takes a move again or the day is decided; false when neither came
    // within `seconds` of game time.
    bool Settle(double seconds);
    int PickMove(Game& g, BotPolicy policy, const std::vector<BotMove>& moves);
    // Lookahead: the progress a move brings once settled by the game, plus (depth 2) that of the
    // best second move settled the same way; played in a forked copy of this world.
    long long SettledValue(const BotMove& m, int depth);
    Game* Board() const;
    void Frame();
    void RunFor(double seconds);

    float m_step;
    int m_k1, m_k2;
    std::string m_dataDir;
    eng::World m_world;
    eng::HeadlessPlatform m_platform;
    std::unique_ptr<GameApp> m_app;
    std::mt19937 m_rnd;  // the bot's own choices, apart from the game's stream
};
