/*
 * Follows a content update by polling VersionManager and shows how it goes and how it ends. Open
 * resets the flags and starts with a spinner and a cancel button; Update then mirrors the download
 * share until the update stops, and passes the ending to ShowFailure or ShowOutcome. Once
 * m_outcomeShown is set, Update does nothing more, so the result stays on screen until the button
 * closes it or Open resets the flag.
 */
#include "game/screens/UILoading.h"

#include "engine/scene/Node.h"
#include "game/common/VersionManager.h"
#include "game/data/DataManager.h"
#include "game/ui/LocalizedText.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIType.h"

void UILoading::Open(const std::any& parameterOpen, int siblingIndex) {
    m_failureShown = false;
    m_outcomeShown = false;
    // No real percentage is -1, so the first one is written even when it is 0.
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

namespace {
const char* FailureTextId(VersionManager::UpdateFailure why) {
    using F = VersionManager::UpdateFailure;
    switch (why) {
        case F::NoServer: return "UpdateNoServer";
        case F::Network: return "UpdateNoConnection";
        case F::Server: return "UpdateServerError";
        case F::Storage: return "UpdateNoSpace";
        case F::Cancelled: return "UpdateCancelled";
        case F::Refused:
        case F::None: break;
    }
    // Refused and None end here, as would a value without a case of its own.
    return "UpdateRefused";
}
}  // namespace

// Without a VersionManager the reason is taken as None, which gives the text of a refusal.
void UILoading::ShowFailure() {
    m_failureShown = true;
    const VersionManager* v = VersionManager::Instance;
    ShowOutcome(DataManager::GetText("UpdateFailed") + "\n" +
                DataManager::GetText(FailureTextId(v ? v->LastFailure() : VersionManager::UpdateFailure::None)));
}

// The text is built from the table: a language switch behind this screen leaves it as it is.
void UILoading::ShowOutcome(const std::string& text) {
    m_outcomeShown = true;
    if (eng::Node* n = ObjProgress.Get()) n->SetActive(false);
    if (eng::Node* n = ObjSpinner.Get()) n->SetActive(false);
    if (eng::Label* l = TextStatus.Get()) {
        // Clearing the Id unties the label from its table key; the next Open ties it again through
        // ShowText.
        if (auto* t = l->GetNode().Get<LocalizedText>()) t->Id.clear();
        l->Text = text;
    }
    ShowText(TextButton.Get(), "Ok");
}

void UILoading::OnCancel() {
    // The same button is the OK after the end, when there is nothing left to cancel and it just
    // closes the screen.
    if (VersionManager* v = VersionManager::Instance; v && v->IsUpdating()) v->CancelUpdate();
    UIManager::CloseUI(UIType::UILoading);
}

void UILoading::Update() {
    if (m_outcomeShown) return;  // until the player has read it
    const VersionManager* v = VersionManager::Instance;
    if (!v) return;
    const bool downloading = v->IsDownloading();
    if (eng::Node* n = ObjProgress.Get(); n && n->ActiveSelf() != downloading) n->SetActive(downloading);
    if (v->IsUpdating()) {
        // Under way but not downloading: the bar is already hidden above and there is no share to
        // show.
        if (!downloading) return;
        const float p = v->DownloadProgress();
        if (eng::Picture* img = ImgProgress.Get()) img->FillAmount = p;
        // The text is rebuilt only when the shown number changes.
        const int percent = int(p * 100.f);
        // The cast cuts the fraction off: a share of 0.426 shows as 42%.
        if (percent != m_shownPercent) {
            m_shownPercent = percent;
            if (eng::Label* l = TextProgress.Get()) l->Text = std::to_string(percent) + "%";
        }
        return;
    }
    // Reached only when no update is running. In a state other than the three handled here the
    // screen stays as it is, and the next Update looks again.
    if (v->State() == VersionManager::UpdateState::Failed) {
        ShowFailure();
        return;
    }
    if (v->State() == VersionManager::UpdateState::UpToDate) {
        ShowOutcome(DataManager::GetText("UpdateUpToDate"));
    } else if (v->State() == VersionManager::UpdateState::Updated) {
        ShowOutcome(DataManager::GetText("UpdateDone", {v->versionLocalPersistent}));
    }
}
