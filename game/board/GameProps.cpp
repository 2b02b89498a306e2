// Props on the board: the neighbours a clear hits, blocks worn down, and the function a prop
// runs when it is cleared ("addUnit"). The on-create function ("frozen") is run by the set-up.
#include <string>

#include "engine/core/Log.h"
#include "game/board/Game.h"
#include "game/common/TimerManager.h"
#include "game/data/PropDataParser.h"
#include "game/pieces/Unit.h"
#include "game/pieces/UnitProp.h"
#include "game/run/GameController.h"

namespace {
// The kind and count of a prop whose function is "addUnit"; false for any other prop. A row
// with fewer than two parameters is an authoring error of the prop table: it adds nothing.
bool AddUnitFunc(UnitProp& u, UnitType& kind, int& num) {
    if (!u.Cfg) return false;
    const auto& f = u.Cfg->PropFunc();
    if (!f.FuncName || *f.FuncName != "addUnit") return false;
    if (!f.FuncParams || f.FuncParams->size() < 2) {
        eng::Log::Error("Game addUnit error:prop " + std::to_string(int(u.TypeProp)) + " needs a kind and a count");
        return false;
    }
    kind = UnitType((*f.FuncParams)[0]);
    num = (*f.FuncParams)[1];
    return true;
}
}  // namespace

Game::UnitList Game::CheckPropClear(const Unit& u) {
    m_cellScratch.clear();
    ReadModel().PropNeighbours(u.Pos, m_cellScratch);
    UnitList out;
    for (Int2 p : m_cellScratch) out.push_back(GridUnits[p.x][p.y].Get());
    return out;
}

Game::UnitList& Game::CheckPropClear(const UnitGroups& clearUnits) {
    const BoardModel& model = ReadModel();
    m_cellScratch.clear();
    for (const UnitList& line : clearUnits)
        for (const Unit* u : line)
            model.PropNeighbours(u->Pos, m_cellScratch);
    BoardModel::RemoveRepeatList(m_cellScratch);
    m_propHits.clear();
    for (Int2 p : m_cellScratch) m_propHits.push_back(GridUnits[p.x][p.y].Get());
    return m_propHits;
}

void Game::DoClearProp(UnitList clearPropUnits) {
    RemoveRepeatList(clearPropUnits);
    for (Unit* u : clearPropUnits) ClearUnit(*u);
}

float Game::ClearPropUnit(UnitProp& u) {
    const float t = u.BeClear();
    if (t == 0) return 0;  // the prop absorbed the hit (or never clears)
    UnitType kind{};
    int num = 0;
    if (AddUnitFunc(u, kind, num)) {
        const eng::Handle<Game> self(this);
        const eng::Handle<UnitProp> hu(&u);
        TimerManager::SetTimeout(t, [self, hu] {
            UnitProp* p = hu.Get();
            if (!p) return;
            p->BeAnimated(false);
            UnitType k{};
            int n = 0;
            if (Game* g = self.Get(); g && AddUnitFunc(*p, k, n)) g->DoAddTarget(n, k);
        });
    }
    CurPropNum -= 1;
    return t;
}

void Game::DoClearPropUnit(UnitProp& u) {
    UnitType kind{};
    int num = 0;
    if (!AddUnitFunc(u, kind, num)) return;
    GameController::AddSkillNum(num, kind);
    SendParticles(u.Pos, num, kind);
}
