// The skill buttons of the board.
#include "engine/scene/Node.h"
#include "game/board/Game.h"
#include "game/board/UIGameSkillBtn.h"
#include "game/data/DataManager.h"
#include "game/pieces/Unit.h"
#include "game/run/GameController.h"

void Game::RefreshSkillUI() {
    SkillManager* skills = GameController::SkillManager.get();
    const bool hasTarget = CheckHasAddedUnit();
    const bool over = CurGameStatus == GameStatus::Over;
    for (int i = 0; i < 4 && size_t(i) < SkillUIs.size(); ++i) {
        UIGameSkillBtn* btn = SkillUIs[size_t(i)].Get();
        if (!btn) continue;
        const SkillManager::SkillInfo info = skills ? skills->GetInfo(UnitType(i)) : SkillManager::SkillInfo{};
        btn->RefreshInfo(info.CurCount, DataManager::GetSkillCost(i, info.UsedTimes), hasTarget, over);
    }
}

bool Game::CheckHasAddedUnit() const {
    for (const auto& row : GridUnits)
        for (const auto& cell : row)
            if (const Unit* u = cell.Get(); u && u->CurNum > 1) return true;
    return false;
}
