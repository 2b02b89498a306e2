/*
 * Fills the settings popup from the stored state and writes each change back through
 * PlayerSettings, UserInfo, DataManager or the platform. Open decides which groups show, then
 * RefreshProfileShown copies the current values into the widgets; clearing the data, switching
 * language and a finished login call it again. Handlers store first and redraw from what was
 * stored. Widget handles may be empty, and an empty one is skipped. Clearing the data also
 * subscribes to the login event, and that subscription has to end before the popup goes away.
 */
#include "game/screens/UISetting.h"

#include <charconv>
#include <cmath>

#include "engine/core/CharConv.h"
#include "engine/core/Log.h"
#include "engine/core/WebLink.h"
#include "engine/platform/Platform.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "game/common/PlayerSettings.h"
#include "game/common/SoundManager.h"
#include "game/common/EventManager.h"
#include "game/common/VersionManager.h"
#include "game/data/DataManager.h"
#include "game/board/Game.h"
#include "game/online/BackendManager.h"
#include "game/online/HouseAdvertCard.h"
#include "game/pieces/Unit.h"
#include "game/run/GameController.h"
#include "game/run/UserInfo.h"
#include "game/ui/LocalizedText.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIType.h"

namespace {
void Show(const eng::Handle<eng::Node>& h, bool on) {
    if (eng::Node* n = h.Get()) n->SetActive(on);
}

void ShowVolume(const eng::Handle<eng::Slider>& slider, const eng::Handle<eng::Label>& text, int percent) {
    if (eng::Slider* s = slider.Get()) s->SetValue(float(percent), false);
    if (eng::Label* l = text.Get()) l->Text = std::to_string(percent) + "%";
}

// Rounds to a whole percent within 0..100: 42.6 gives 43 and 130 gives 100. NaN and both
// infinities give 0, because lround has no usable result for NaN; so positive infinity mutes
// instead of becoming 100.
int Percent(float v) { return std::isfinite(v) ? int(std::lround(std::fmax(0.f, std::fmin(100.f, v)))) : 0; }
}  // namespace

void UISetting::Open(const std::any& parameterOpen, int siblingIndex) {
    UIPopupBase::Open(parameterOpen, siblingIndex);
    // The pointer form of any_cast yields null instead of throwing, and matches only an exact
    // bool: an int 1 or an empty parameter is logged and then treated as false, the cover's
    // layout.
    const bool* fromBoard = std::any_cast<bool>(&parameterOpen);
    if (!fromBoard) eng::Log::Error("UISetting Open error:the parameter is not a boolean");
    const bool b = fromBoard && *fromBoard;
    Show(ObjExitCurGame, b);
    // A link shows only with an address it can open (the backend's title data may replace them).
    const bool contact = eng::WebLink::IsOpenable(UserInfo::StudioLink);
    const bool report = eng::WebLink::IsOpenable(UserInfo::StudioLinkReport);
    // The group needs the cover and at least one usable link. With only the report address
    // openable, the group shows with BtnReport alone.
    Show(ObjContact, !b && (contact || report));
    Show(BtnContact, contact);
    Show(BtnReport, report);
    // Both confirmation questions start hidden, so one left unanswered at the last closing does
    // not reappear.
    Show(ObjExitCurGameSure, false);
    // Clearing the data mid-run would leave a run going on a profile that no longer has it.
    Show(ObjClearData, !b);
    Show(ObjClearDataSure, false);
    RefreshProfileShown();
}

void UISetting::RefreshProfileShown() {
    if (eng::Label* uid = TextUid.Get()) {
        const std::string& id = BackendManager::BackendId;  // empty before the first login
        // An empty id blanks the whole line, so no caption stands there without an id.
        uid->Text = id.empty() ? std::string() : DataManager::GetText("UserId", {id});
    }
    if (eng::Toggle* t = ToggleSound.Get()) t->SetIsOn(UserInfo::IsSoundOn, false);
    Show(ObjTextSoundOn, UserInfo::IsSoundOn);
    if (eng::Toggle* t = ToggleMusic.Get()) t->SetIsOn(UserInfo::IsMusicOn, false);
    Show(ObjTextMusicOn, UserInfo::IsMusicOn);
    ShowVolume(SliderSound, TextSoundVolume, PlayerSettings::SoundVolume);
    ShowVolume(SliderMusic, TextMusicVolume, PlayerSettings::MusicVolume);
    if (eng::Toggle* t = ToggleReduceMotion.Get()) t->SetIsOn(PlayerSettings::IsReduceMotion, false);
    if (eng::Toggle* t = ToggleFullscreen.Get()) {
        // Read from the platform and not from PlayerSettings, since fullscreen can also change
        // outside this popup. Without a platform the toggle shows off.
        const eng::Platform* p = GetWorld().GetPlatform();
        t->SetIsOn(p && p->Fullscreen(), false);
    }
    if (eng::Toggle* t = ToggleLargeText.Get()) t->SetIsOn(PlayerSettings::IsLargeText, false);
    RefreshHintDelayShown();
}

void UISetting::RefreshHintDelayShown() {
    eng::Node* row = ObjHintDelay.Get();
    if (!row) return;
    for (size_t i = 0; i < row->ChildCount(); ++i) {
        eng::Node* choice = row->Child(i);
        const eng::Button* b = choice->Get<eng::Button>();
        if (!b) continue;
        // Starts at -1 so that an Argument giving no number matches no delay of zero or more. With
        // HintDelay 10, the child "On" is active under the button whose Argument is "10" and
        // inactive under "5".
        int seconds = -1;
        const std::string& a = b->Argument;
        eng::FromChars(a.data(), a.data() + a.size(), seconds);
        if (eng::Node* on = choice->FindChild("On")) on->SetActive(seconds == PlayerSettings::HintDelay);
    }
}

void UISetting::OnValueChangedSoundVolume(float percent) {
    PlayerSettings::SetSoundVolume(Percent(percent));
    // Writes the stored whole percent back to the slider as well, so handle and label agree:
    // dragging to 42.6 leaves 43 and "43%".
    ShowVolume(SliderSound, TextSoundVolume, PlayerSettings::SoundVolume);
}

void UISetting::OnValueChangedMusicVolume(float percent) {
    PlayerSettings::SetMusicVolume(Percent(percent));
    ShowVolume(SliderMusic, TextMusicVolume, PlayerSettings::MusicVolume);
}

void UISetting::OnValueChangedReduceMotion() {
    if (const eng::Toggle* t = ToggleReduceMotion.Get()) PlayerSettings::SetReduceMotion(t->IsOn);
}

void UISetting::OnValueChangedFullscreen() {
    const eng::Toggle* t = ToggleFullscreen.Get();
    eng::Platform* p = GetWorld().GetPlatform();
    if (t && p) p->SetFullscreen(t->IsOn);
}

void UISetting::OnValueChangedLargeText() {
    const eng::Toggle* t = ToggleLargeText.Get();
    if (!t) return;
    PlayerSettings::SetLargeText(t->IsOn);
    // The pieces on a board under the popup show it at once.
    std::vector<Unit*> units;
    // Pieces can hang under either root, so both searches collect into the same list before the
    // redraw.
    GetWorld().SceneRoot().GetAllInChildren(units, true);
    GetWorld().PersistentRoot().GetAllInChildren(units, true);
    for (Unit* u : units) u->RefreshTextNum();
}

void UISetting::OnHintDelay(int seconds) {
    SoundManager::PlaySound(SoundManager::SoundType::Btn, 1.0f);
    PlayerSettings::SetHintDelay(seconds);
    RefreshHintDelayShown();
}

// Swaps the button for its question; the run is untouched until OnExitCurGameSure. Only Open
// brings the button back.
void UISetting::OnExitCurGame() {
    Show(ObjExitCurGame, false);
    Show(ObjExitCurGameSure, true);
}

void UISetting::OnExitCurGameSure() {
    UIManager::CloseUI(this);
    // The popup can be open with no run controller, in which case confirming merely closes it.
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
    // Any language other than English switches to English. The language is set before the refresh
    // below, which rebuilds the texts from the table.
    if (DataManager::GetLanguage() == DataManager::Language::English) {
        DataManager::SetLanguage(DataManager::Language::ChineseSimplified);
        UserInfo::SaveLanguageInfo("Chinese");
    } else {
        DataManager::SetLanguage(DataManager::Language::English);
        UserInfo::SaveLanguageInfo("English");
    }
    RefreshLocalizedTexts(GetWorld());
    RefreshProfileShown();  // the user id's line
}

void UISetting::RefreshLocalizedTexts(eng::World& world) {
    std::vector<LocalizedText*> texts;
    world.SceneRoot().GetAllInChildren(texts, true);
    world.PersistentRoot().GetAllInChildren(texts, true);
    for (LocalizedText* t : texts) t->Refresh();
    // What the code builds from the table: the boards' day banners and skill labels, an advert's card.
    std::vector<Game*> boards;
    world.SceneRoot().GetAllInChildren(boards, true);
    world.PersistentRoot().GetAllInChildren(boards, true);
    for (Game* g : boards) g->RefreshLanguage();
    std::vector<HouseAdvertCard*> cards;
    world.PersistentRoot().GetAllInChildren(cards, true);
    for (HouseAdvertCard* c : cards) c->RefreshLanguage();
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
    // Subscribes before Login starts, so that even a login finishing at once is heard.
    WaitForLogin(true);
    BackendManager::Login();  // a new account
}

// Adds or removes the login listener once per change of state. The early return makes repeated
// calls harmless: clearing twice before a login adds one listener, and Close followed by OnDestroy
// removes it once.
void UISetting::WaitForLogin(bool on) {
    if (on == m_waitingForLogin) return;
    m_waitingForLogin = on;
    // Built from the same object and method for adding and removing, so the removal can find the
    // entry that was added.
    const CommonEvent h = CommonEvent::Of(this, &UISetting::OnBackendLoggedIn);
    if (on)
        EventManager::AddEventListener(EventName::BackendLoggedIn, h);
    else
        EventManager::RemoveEventListener(EventName::BackendLoggedIn, h);
}

void UISetting::OnBackendLoggedIn(void*) {
    // One login is enough, so the listener removes itself from within its own callback; later
    // logins do not reach this popup unless the data is cleared again.
    WaitForLogin(false);
    if (IsOpen()) RefreshProfileShown();
}

void UISetting::Close() {
    UIPopupBase::Close();
    WaitForLogin(false);
}

void UISetting::OnDestroy() {
    // Covers a popup destroyed without Close: a listener left behind would call into a dead
    // object.
    WaitForLogin(false);
    UIPopupBase::OnDestroy();
}

void UISetting::OnUpdateGame() { StartContentUpdate(); }

void UISetting::StartContentUpdate() {
    UIManager::OpenUI(UIType::UILoading, CanvasType::CanvasTop, {}, -1);
    // The loading screen follows the update to its end and says how it ended, until its OK.
    VersionManager::UpdateVersion({});
    // With no VersionManager after the call, nothing would carry the loading screen to its end, so
    // it is closed here.
    if (!VersionManager::Instance) UIManager::CloseUI(UIType::UILoading);
}

void UISetting::GoToStudioLink() { eng::WebLink::Open(UserInfo::StudioLink); }

void UISetting::GoToStudioLinkReport() { eng::WebLink::Open(UserInfo::StudioLinkReport); }
