#include "game/screens/UISetting.h"

#include "engine/core/Log.h"
#include "engine/core/WebLink.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "game/common/VersionManager.h"
#include "game/data/DataManager.h"
#include "game/online/BackendManager.h"
#include "game/run/GameController.h"
#include "game/run/UserInfo.h"
#include "game/ui/LocalizedText.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIType.h"

namespace {
void Show(const eng::Handle<eng::Node>& h, bool on) {
    if (eng::Node* n = h.Get()) n->SetActive(on);
}
}  // namespace

void UISetting::Open(const std::any& parameterOpen, int siblingIndex) {
    UIPopupBase::Open(parameterOpen, siblingIndex);
    const bool* fromBoard = std::any_cast<bool>(&parameterOpen);
    if (!fromBoard) eng::Log::Error("UISetting Open error:the parameter is not a boolean");
    const bool b = fromBoard && *fromBoard;
    Show(ObjExitCurGame, b);
    Show(ObjContact, !b);
    Show(ObjExitCurGameSure, false);
    // Clearing the data mid-run would leave a run going on a profile that no longer has it.
    Show(ObjClearData, !b);
    Show(ObjClearDataSure, false);
    RefreshProfileShown();
}

void UISetting::RefreshProfileShown() {
    if (eng::Label* uid = TextUid.Get()) {
        const std::string& id = BackendManager::BackendId;  // empty before the first login
        uid->Text = id.empty() ? std::string() : "UID:" + id;
    }
    if (eng::Toggle* t = ToggleSound.Get()) t->SetIsOn(UserInfo::IsSoundOn, false);
    Show(ObjTextSoundOn, UserInfo::IsSoundOn);
    if (eng::Toggle* t = ToggleMusic.Get()) t->SetIsOn(UserInfo::IsMusicOn, false);
    Show(ObjTextMusicOn, UserInfo::IsMusicOn);
}

void UISetting::OnExitCurGame() {
    Show(ObjExitCurGame, false);
    Show(ObjExitCurGameSure, true);
}

void UISetting::OnExitCurGameSure() {
    UIManager::CloseUI(this);
    if (GameController::Instance) GameController::Instance->ExitCurGame();
}

void UISetting::OnValueChangedSound() {
    const eng::Toggle* t = ToggleSound.Get();
    if (!t) return;
    UserInfo::ChangeSound(t->IsOn);
    Show(ObjTextSoundOn, t->IsOn);
}

void UISetting::OnValueChangedMusic() {
    const eng::Toggle* t = ToggleMusic.Get();
    if (!t) return;
    UserInfo::ChangeMusic(t->IsOn);
    Show(ObjTextMusicOn, t->IsOn);
}

void UISetting::OnChangeLanguage() {
    if (DataManager::GetLanguage() == DataManager::Language::English) {
        DataManager::SetLanguage(DataManager::Language::ChineseSimplified);
        UserInfo::SaveLanguageInfo("Chinese");
    } else {
        DataManager::SetLanguage(DataManager::Language::English);
        UserInfo::SaveLanguageInfo("English");
    }
    RefreshLocalizedTexts(GetWorld());
}

void UISetting::RefreshLocalizedTexts(eng::World& world) {
    std::vector<LocalizedText*> texts;
    world.SceneRoot().GetAllInChildren(texts, true);
    world.PersistentRoot().GetAllInChildren(texts, true);
    for (LocalizedText* t : texts) t->Refresh();
}

void UISetting::OnClearData() { Show(ObjClearDataSure, true); }

void UISetting::OnClearDataCancel() { Show(ObjClearDataSure, false); }

void UISetting::OnClearDataSure() {
    Show(ObjClearDataSure, false);
    eng::Log::Info("UISetting OnClearDataSure");
    // The account first, so that nothing of the cleared profile reaches the old one and no late
    // reply of the old one (its talents, its name) comes back into the new profile.
    BackendManager::ForgetAccount();
    UserInfo::ClearAllData();
    RefreshLocalizedTexts(GetWorld());  // the language is the device's again
    RefreshProfileShown();
    BackendManager::Login();  // a new account
}

void UISetting::OnUpdateGame() { StartContentUpdate(); }

void UISetting::StartContentUpdate() {
    UIManager::OpenUI(UIType::UILoading, CanvasType::CanvasTop, {}, -1);
    VersionManager::UpdateVersion([] {
        // A download goes on after the check: the loading screen shows its progress and closes
        // itself when it ends. A failure stays on it until the player has read it.
        const VersionManager* v = VersionManager::Instance;
        if (v && (v->IsDownloading() || v->State() == VersionManager::UpdateState::Failed)) return;
        UIManager::CloseUI(UIType::UILoading);
    });
    if (!VersionManager::Instance) UIManager::CloseUI(UIType::UILoading);
}

void UISetting::GoToStudioLink() { eng::WebLink::Open(UserInfo::StudioLink); }

void UISetting::GoToStudioLinkReport() { eng::WebLink::Open(UserInfo::StudioLinkReport); }
