#include "game/screens/UILoading.h"

#include "engine/scene/Node.h"
#include "game/common/VersionManager.h"
#include "game/ui/LocalizedText.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIType.h"

void UILoading::Open(const std::any& parameterOpen, int siblingIndex) {
    m_sawUpdate = false;
    m_failureShown = false;
    m_shownPercent = -1;
    if (eng::Node* n = ObjSpinner.Get()) n->SetActive(true);
    ShowText(TextStatus.Get(), "Loading");
    ShowText(TextButton.Get(), "Cancel");
    UIBase::Open(parameterOpen, siblingIndex);
}

// The label's own LocalizedText names the text, so a language switch shows the same one.
void UILoading::ShowText(eng::Label* label, const char* id) {
    if (!label) return;
    if (auto* t = label->GetNode().Get<LocalizedText>()) {
        t->Id = id;
        t->Refresh();
    }
}

void UILoading::ShowFailure() {
    m_failureShown = true;
    if (eng::Node* n = ObjProgress.Get()) n->SetActive(false);
    if (eng::Node* n = ObjSpinner.Get()) n->SetActive(false);
    ShowText(TextStatus.Get(), "UpdateFailed");
    ShowText(TextButton.Get(), "Ok");
}

void UILoading::OnCancel() {
    if (VersionManager* v = VersionManager::Instance; v && v->IsUpdating()) v->CancelUpdate();
    m_sawUpdate = false;
    UIManager::CloseUI(UIType::UILoading);
}

void UILoading::Update() {
    if (m_failureShown) return;  // until the player has read it
    const VersionManager* v = VersionManager::Instance;
    if (!v) return;
    const bool downloading = v->IsDownloading();
    if (eng::Node* n = ObjProgress.Get(); n && n->ActiveSelf() != downloading) n->SetActive(downloading);
    if (v->IsUpdating()) {
        m_sawUpdate = true;
        if (!downloading) return;
        const float p = v->DownloadProgress();
        if (eng::Picture* img = ImgProgress.Get()) img->FillAmount = p;
        // The text is rebuilt only when the shown number changes.
        const int percent = int(p * 100.f);
        if (percent != m_shownPercent) {
            m_shownPercent = percent;
            if (eng::Label* l = TextProgress.Get()) l->Text = std::to_string(percent) + "%";
        }
        return;
    }
    if (v->State() == VersionManager::UpdateState::Failed) {
        ShowFailure();
        return;
    }
    if (m_sawUpdate) {
        // Done (up to date or switched in): nothing left to show.
        m_sawUpdate = false;
        m_shownPercent = -1;
        UIManager::CloseUI(UIType::UILoading);
    }
}
