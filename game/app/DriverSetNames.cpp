#include "game/app/DriverSetNames.h"

#include "engine/scene/Node.h"
#include "game/app/GameApp.h"
#include "game/board/Game.h"
#include "game/ui/TextAniNumRise.h"

namespace {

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
    Refresh(*g);
    return true;
}

void NothingShown(Game&) {}
void ShowChance(Game& g) { g.RefreshTextChance(); }
void ShowProgress(Game& g) { g.RefreshTargetProgress(); }
void ShowTarget(Game& g) { TextAniNumRise::ShowOn(g.TextTarget.Get(), float(g.CurTargetUINum)); }
void ShowScore(Game& g) { TextAniNumRise::ShowOn(g.TextScore.Get(), float(g.CurScore)); }

}  // namespace

const std::vector<DriverSetName>& DriverSetNames() {
    static const std::vector<DriverSetName> names = {
        {"CurChance", false, &SetBoardCounter<&Game::CurChance, &ShowChance>},
        {"CurChanceTotal", false, &SetBoardCounter<&Game::CurChanceTotal, &NothingShown>},
        {"CurTargetTotal", false, &SetBoardCounter<&Game::CurTargetTotal, &ShowProgress>},
        {"CurTargetNum", false, &SetBoardCounter<&Game::CurTargetNum, &ShowProgress>},
        {"CurTargetUINum", false, &SetBoardCounter<&Game::CurTargetUINum, &ShowTarget>},
        {"CurScore", false, &SetBoardCounter<&Game::CurScore, &ShowScore>},
    };
    return names;
}

const DriverSetName* FindDriverSetName(std::string_view name) {
    for (const DriverSetName& n : DriverSetNames())
        if (n.name == name) return &n;
    return nullptr;
}
