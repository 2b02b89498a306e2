/*
 * Shows one prop's picture, name and description from its table row, and records the kind as seen
 * on closing; m_kind carries the kind from Open to Close.
 */
#include "game/screens/UIPropIntro.h"

#include "engine/core/Log.h"
#include "game/data/DataManager.h"
#include "game/run/GameController.h"
#include "game/run/UserInfo.h"

void UIPropIntro::Open(const std::any& parameterOpen, int siblingIndex) {
    UIPopupBase::Open(parameterOpen, siblingIndex);
    // The pointer form of any_cast gives null instead of throwing when the parameter holds no int.
    const int* kind = std::any_cast<int>(&parameterOpen);
    const auto row = kind ? DataManager::GetPropData(*kind) : nullptr;
    if (!row) {
        eng::Log::Error("UIPropIntro Open error:no prop " + (kind ? std::to_string(*kind) : std::string("given")));
        // 0 stands for no prop, so closing this card marks nothing as seen.
        m_kind = 0;
        return;
    }
    m_kind = *kind;
    const PropData& p = row->cfg;
    const bool en = DataManager::GetLanguage() == DataManager::Language::English;
    if (eng::Picture* icon = Icon.Get()) icon->Sprite = GameController::GetPropIcon(p.AssetId);
    if (eng::Label* n = Name.Get()) n->Text = en ? p.EnName : p.CnName;
    if (eng::Label* d = Des.Get()) d->Text = en ? p.EnDes : p.CnDes;
    eng::Log::Info("UIPropIntro Open:" + p.EnName);
}

// IsOpen is asked before the base class closes, so a Close on a popup that is not open records
// nothing.
void UIPropIntro::Close() {
    // However it closes (its button, its backdrop, another popup), the card was seen.
    if (IsOpen() && m_kind > 0) UserInfo::PropIntroSeen(m_kind);
    UIPopupBase::Close();
}
