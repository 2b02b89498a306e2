#include "game/board/BoardComponents.h"

#include "engine/scene/Reflection.h"
#include "game/board/Game.h"
#include "game/board/UIGameSkillBtn.h"
#include "game/effects/EffectComponents.h"
#include "game/run/GameController.h"
#include "game/ui/LocalizedText.h"

void RegisterBoardComponents() {
    RegisterEffectComponents();  // the board template names the relays and roll-up labels
    eng::Registry::Register<Game>("Game");
    eng::Registry::Register<UIGameSkillBtn>("UIGameSkillBtn");
    eng::Registry::Register<GameController>("GameController");
    eng::Registry::Register<LocalizedText>("LocalizedText");  // the banners' words
}
