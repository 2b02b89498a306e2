#include "game/app/DriverSetNames.h"

#include "engine/scene/Node.h"
#include "game/app/GameApp.h"
#include "game/board/Game.h"
#include "game/run/GameController.h"
#include "game/ui/TextAniNumRise.h"

namespace {

// On null the message is already in `error`, so a setter just returns false and has changed
// nothing.
Game* Board(GameApp& app, std::string& error) {
    Game* g = app.CurrentGame();
    if (!g) error = "no board is shown (use day first)";
    return g;
}

// A board counter: sets the field, then refreshes what shows it.
template <int Game::*Field, void (*Refresh)(Game&)>
bool SetBoardCounter(GameApp& app, long long v, std::string& error) {
    Game* g = Board(app, error);
    if (!g) return false;
    g->*Field = int(v);
    // Comes after the write because the refresh functions read the new value back from the game.
    Refresh(*g);
    return true;
}

// For values that have no display to update at once.
void NothingShown(Game&) {}
void ShowChance(Game& g) { g.RefreshTextChance(); }
void ShowProgress(Game& g) { g.RefreshTargetProgress(); }
void ShowTarget(Game& g) { TextAniNumRise::ShowOn(g.TextTarget.Get(), float(g.CurTargetUINum)); }
void ShowScore(Game& g) { TextAniNumRise::ShowOn(g.TextScore.Get(), float(g.CurScore)); }

// The controller's counterpart of Board: null leaves the reason in `error`.
GameController* Run(std::string& error) {
    GameController* gc = GameController::Instance;
    if (!gc) error = "there is no run controller";
    return gc;
}

// A run value: sets it on the run controller, then refreshes what shows it on the shown board.
template <class T, T GameController::*Field, void (*Refresh)(Game&)>
bool SetRunValue(GameApp& app, long long v, std::string& error) {
    GameController* gc = Run(error);
    if (!gc) return false;
    gc->*Field = T(v);
    // A run value can be set with no board shown; the refresh is then skipped and the call still
    // succeeds.
    if (Game* g = app.CurrentGame()) Refresh(*g);
    return true;
}

// The amount belongs to the run, not the board, so it is read from the controller that SetRunValue
// has just written.
void ShowCoin(Game& g) {
    TextAniNumRise::ShowOn(g.TextCoin.Get(), float(GameController::Instance ? GameController::Instance->CurRewardCoin : 0));
}

}  // namespace

const std::vector<DriverSetName>& DriverSetNames() {
    static const std::vector<DriverSetName> names = {
        {"CurChance", false, &SetBoardCounter<&Game::CurChance, &ShowChance>},
        {"CurChanceTotal", false, &SetBoardCounter<&Game::CurChanceTotal, &NothingShown>},
        {"CurTargetTotal", false, &SetBoardCounter<&Game::CurTargetTotal, &ShowProgress>},
        {"CurTargetNum", false, &SetBoardCounter<&Game::CurTargetNum, &ShowProgress>},
        {"CurTargetUINum", false, &SetBoardCounter<&Game::CurTargetUINum, &ShowTarget>},
        {"CurScore", false, &SetBoardCounter<&Game::CurScore, &ShowScore>},
        // The run's: spins and the restored life are read by the day result when it opens; the
        // carried chances by the next day's board when it is prepared.
        {"CurTurnTableChance", false, &SetRunValue<int, &GameController::CurTurnTableChance, &NothingShown>},
        {"HasRestoredLife", true, &SetRunValue<bool, &GameController::HasRestoredLife, &NothingShown>},
        {"CurRewardCoin", false, &SetRunValue<int, &GameController::CurRewardCoin, &ShowCoin>},
        {"curLeftChance", false, &SetRunValue<int, &GameController::curLeftChance, &NothingShown>},
    };
    return names;
}

const DriverSetName* FindDriverSetName(std::string_view name) {
    for (const DriverSetName& n : DriverSetNames())
        if (n.name == name) return &n;
    return nullptr;
}
