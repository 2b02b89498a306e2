#include "game/screens/ScreenComponents.h"

#include "engine/scene/Reflection.h"
#include "game/screens/UIContinue.h"
#include "game/screens/UIRank.h"
#include "game/screens/UIRankItem.h"
#include "game/screens/UILevelResult.h"
#include "game/ui/LocalizedText.h"
#include "game/ui/UIBase.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIPopupBase.h"

void RegisterScreenComponents() {
    eng::Registry::Register<UIBase>("UIBase");
    eng::Registry::Register<UIPopupBase>("UIPopupBase");
    eng::Registry::Register<UIManager>("UIManager");
    eng::Registry::Register<LocalizedText>("LocalizedText");
    eng::Registry::Register<UILevelResult>("UILevelResult");
    eng::Registry::Register<UIContinue>("UIContinue");
    eng::Registry::Register<UIRank>("UIRank");
    eng::Registry::Register<UIRankItem>("UIRankItem");
    eng::Registry::Register<UIRankItemMine>("UIRankItemMine");
}

std::vector<std::string> ShippedScreenTemplates() { return {"UILevelResult", "UIContinue", "UIRank"}; }
