#include "game/board/BoardComponents.h"

#include "engine/scene/Reflection.h"
#include "game/board/Game.h"
#include "game/board/UIGameSkillBtn.h"
#include "game/common/AutoDestroy.h"
#include "game/run/GameController.h"

void RegisterBoardComponents() {
    eng::Registry::Register<Game>("Game");
    eng::Registry::Register<UIGameSkillBtn>("UIGameSkillBtn");
    eng::Registry::Register<GameController>("GameController");
    eng::Registry::Register<AutoDestroy>("AutoDestroy");  // the count popups of the board template
}
