#include "game/screens/ScreenComponents.h"

#include "engine/scene/Reflection.h"
#include "game/ui/UIBase.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIPopupBase.h"

void RegisterScreenComponents() {
    eng::Registry::Register<UIBase>("UIBase");
    eng::Registry::Register<UIPopupBase>("UIPopupBase");
    eng::Registry::Register<UIManager>("UIManager");
}

std::vector<std::string> ShippedScreenTemplates() { return {}; }
