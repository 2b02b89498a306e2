/*
 * Fills one manual page, either from a prop's data and its scene or from the guide's own texts.
 * Both ways write the same picture and labels, so a page can change from one kind to the other.
 */
#include "game/screens/UIGridManualProp.h"

#include "game/data/DataManager.h"
#include "game/run/GameController.h"
#include "game/run/GameScene.h"

void UIGridManualProp::RefreshEntry(const std::string& key, const std::string& icon, const std::string& sceneBg) {
    // Clears the id a prop may have left here, as this page belongs to none.
    Id = 0;
    if (eng::Picture* i = Icon.Get()) i->Sprite = icon;
    if (eng::Picture* bg = SceneBg.Get()) bg->Sprite = GameScene::GetManualSceneBg(sceneBg);
    if (eng::Label* n = Name.Get()) n->Text = DataManager::GetText("Guide" + key + "Name");
    if (eng::Label* s = Scene.Get()) s->Text = DataManager::GetText("Guide" + key + "Sub");
    if (eng::Label* d = Des.Get()) d->Text = DataManager::GetText("Guide" + key + "Des");
}

void UIGridManualProp::Refresh(const PropDataParser* cfg) {
    // Without data the page keeps what it showed before.
    if (!cfg) return;
    const PropData& p = cfg->cfg;
    Id = p.Id;
    if (eng::Picture* icon = Icon.Get()) icon->Sprite = GameController::GetPropIcon(p.AssetId);
    const auto scene = DataManager::GetSceneData(p.BgSceneId);
    // A prop whose scene is not found gets an empty background and scene name, not those of the
    // page's previous prop.
    if (eng::Picture* bg = SceneBg.Get()) bg->Sprite = scene ? GameScene::GetManualSceneBg(scene->AssetId) : std::string();
    const bool en = DataManager::GetLanguage() == DataManager::Language::English;  // the layout's choice
    if (eng::Label* n = Name.Get()) n->Text = DataManager::InDisplayLanguage(p.EnName, p.CnName);
    if (eng::Label* s = Scene.Get()) s->Text = scene ? DataManager::InDisplayLanguage(scene->EnName, scene->CnName) : std::string();
    if (eng::Label* d = Des.Get()) {
        d->Text = DataManager::InDisplayLanguage(p.EnDes, p.CnDes);
        d->BestFit = en;
    }
}
