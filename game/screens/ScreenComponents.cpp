/*
 * Ties the screens' component classes to the names their templates use, and hands out the list of
 * screen templates to preload. RegisterScreenComponents fills the engine's registry, one entry per
 * class, so that a tag such as DayCodeRow in a template can become an object of that class. The
 * two functions share nothing: a class registered here does not appear in the template list, and a
 * template in that list does not register its class.
 */
#include "game/screens/ScreenComponents.h"

#include "engine/scene/Reflection.h"
#include "engine/anim/TimelinePlayer.h"
#include "game/screens/PanelStartCue.h"
#include "game/screens/UIBlackScreen.h"
#include "game/screens/DayCodeRow.h"
#include "game/screens/UIContinue.h"
#include "game/screens/UIDayCode.h"
#include "game/screens/UIRank.h"
#include "game/screens/UIRankItem.h"
#include "game/screens/UIGridManualProp.h"
#include "game/screens/UIGuide.h"
#include "game/screens/UIPropIntro.h"
#include "game/screens/UILoading.h"
#include "game/screens/UIManual.h"
#include "game/screens/UISetting.h"
#include "game/screens/UIStart.h"
#include "game/screens/UITalent.h"
#include "game/screens/UITalentItem.h"
#include "game/screens/UITopBar.h"
#include "game/screens/UITopBarBase.h"
#include "game/screens/UILevelResult.h"
#include "game/screens/UIResult.h"
#include "game/ui/TextConsoleSimulatorEx.h"
#include "game/ui/LocalizedText.h"
#include "game/ui/UIBase.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIPopupBase.h"
#include "game/ui/UITypeFwd.h"

// Call this before the first screen is built from a template, since a template finds its classes
// by these names. Each string is part of the template format: change one and the templates that
// use it must change with it.
void RegisterScreenComponents() {
    eng::Registry::Register<UIBase>("UIBase");
    eng::Registry::Register<UIPopupBase>("UIPopupBase");
    eng::Registry::Register<UIManager>("UIManager");
    eng::Registry::Register<LocalizedText>("LocalizedText");
    eng::Registry::Register<UILevelResult>("UILevelResult");
    eng::Registry::Register<UIContinue>("UIContinue");
    eng::Registry::Register<UIDayCode>("UIDayCode");
    eng::Registry::Register<DayCodeRow>("DayCodeRow");
    eng::Registry::Register<UIRank>("UIRank");
    eng::Registry::Register<UIRankItem>("UIRankItem");
    eng::Registry::Register<UIRankItemMine>("UIRankItemMine");
    // An engine class, registered here because the cover needs it: PanelStartCue works beside a
    // TimelinePlayer on the same object.
    eng::Registry::Register<eng::TimelinePlayer>("TimelinePlayer");
    eng::Registry::Register<PanelStartCue>("PanelStartCue");
    eng::Registry::Register<UIStart>("UIStart");
    eng::Registry::Register<UISetting>("UISetting");
    eng::Registry::Register<UITalent>("UITalent");
    eng::Registry::Register<UITalentItem>("UITalentItem");
    eng::Registry::Register<UIManual>("UIManual");
    eng::Registry::Register<UIGridManualProp>("UIGridManualProp");
    eng::Registry::Register<UITopBarBase>("UITopBarBase");
    eng::Registry::Register<UITopBar>("UITopBar");
    eng::Registry::Register<UIGuide>("UIGuide");
    eng::Registry::Register<UIPropIntro>("UIPropIntro");
    eng::Registry::Register<UILoading>("UILoading");
    eng::Registry::Register<UIBlackScreen>("UIBlackScreen");
    eng::Registry::Register<UIResult>("UIResult");
    eng::Registry::Register<TextConsoleSimulatorEx>("TextConsoleSimulatorEx");
}

// Passes the screen table's list on as it is, so a template is added or removed there.
std::vector<std::string> ShippedScreenTemplates() { return UIPackageTemplates(); }
