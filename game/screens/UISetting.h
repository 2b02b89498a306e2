#pragma once
// The settings popup: sound, music, language (switched at once), leaving the running day (from a
// board), clearing the player's data after a question, updating the content, the player's id and
// the two studio links (the last three from the cover); the music and effects volume, reduce
// motion, the hint delay and larger numbers on the pieces, each stored and applied at once. Open
// parameter: true when opened from a day's board.
//   UIManager::OpenUI(UIType::UISettings, CanvasType::CanvasTop, std::any(false), -1);
#include "engine/scene/Object.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/Slider.h"
#include "game/ui/UIPopupBase.h"

class UISetting : public UIPopupBase {
public:
    eng::Handle<eng::Node> ObjExitCurGame;
    eng::Handle<eng::Node> ObjExitCurGameSure;
    eng::Handle<eng::Toggle> ToggleSound;
    eng::Handle<eng::Node> ObjTextSoundOn;
    eng::Handle<eng::Toggle> ToggleMusic;
    eng::Handle<eng::Node> ObjTextMusicOn;
    eng::Handle<eng::Node> ObjContact;
    eng::Handle<eng::Node> BtnContact;  // shown only with an address to open
    eng::Handle<eng::Node> BtnReport;
    eng::Handle<eng::Label> TextUid;
    eng::Handle<eng::Node> ObjClearData;      // the clear-data button (from the cover only)
    eng::Handle<eng::Node> ObjClearDataSure;  // its question
    eng::Handle<eng::Slider> SliderSound;     // effects volume, 0..100
    eng::Handle<eng::Label> TextSoundVolume;  // "80%"
    eng::Handle<eng::Slider> SliderMusic;
    eng::Handle<eng::Label> TextMusicVolume;
    eng::Handle<eng::Toggle> ToggleReduceMotion;
    eng::Handle<eng::Toggle> ToggleFullscreen;  // the window's desktop fullscreen (also F11, Alt+Enter)
    eng::Handle<eng::Toggle> ToggleLargeText;
    eng::Handle<eng::Node> ObjHintDelay;  // a button per delay (Argument the seconds), its child On marks the chosen

    void Open(const std::any& parameterOpen, int siblingIndex) override;
    void OnExitCurGame();
    void OnExitCurGameSure();
    void OnValueChangedSound();
    void OnValueChangedMusic();
    void OnChangeLanguage();
    void OnValueChangedSoundVolume(float percent);
    void OnValueChangedMusicVolume(float percent);
    void OnValueChangedReduceMotion();
    void OnValueChangedLargeText();
    void OnValueChangedFullscreen();  // the window keeps the choice for the next start
    void OnHintDelay(int seconds);
    void OnClearData();        // asks first
    void OnClearDataSure();    // clears the profile and the account link, shown at once
    void OnClearDataCancel();
    void OnUpdateGame();
    // What the update button does: the loading screen over everything and a content update.
    static void StartContentUpdate();
    void GoToStudioLink();
    void GoToStudioLinkReport();

    // Every localized text of the game again in the display language (a language switch).
    // Every shown text again in the display language: the localized labels and the texts the
    // board and the advert card build.
    static void RefreshLocalizedTexts(eng::World& world);

    std::string_view TypeName() const override { return "UISetting"; }
    static void Fields(eng::FieldTable<UISetting>& f) {
        PopupFields(f);
        f("ObjExitCurGame", &UISetting::ObjExitCurGame)("ObjExitCurGameSure", &UISetting::ObjExitCurGameSure);
        f("ToggleSound", &UISetting::ToggleSound)("ObjTextSoundOn", &UISetting::ObjTextSoundOn);
        f("ToggleMusic", &UISetting::ToggleMusic)("ObjTextMusicOn", &UISetting::ObjTextMusicOn);
        f("ObjContact", &UISetting::ObjContact)("TextUid", &UISetting::TextUid);
        f("BtnContact", &UISetting::BtnContact)("BtnReport", &UISetting::BtnReport);
        f("ObjClearData", &UISetting::ObjClearData)("ObjClearDataSure", &UISetting::ObjClearDataSure);
        f.Op("OnExitCurGame", &UISetting::OnExitCurGame).Op("OnExitCurGameSure", &UISetting::OnExitCurGameSure);
        f.Op("OnValueChangedSound", &UISetting::OnValueChangedSound).Op("OnValueChangedMusic", &UISetting::OnValueChangedMusic);
        f.Op("OnChangeLanguage", &UISetting::OnChangeLanguage).Op("OnClearData", &UISetting::OnClearData);
        f.Op("OnUpdateGame", &UISetting::OnUpdateGame).Op("GoToStudioLink", &UISetting::GoToStudioLink);
        f.Op("GoToStudioLinkReport", &UISetting::GoToStudioLinkReport);
        f.Op("OnClearDataSure", &UISetting::OnClearDataSure).Op("OnClearDataCancel", &UISetting::OnClearDataCancel);
        f("SliderSound", &UISetting::SliderSound)("TextSoundVolume", &UISetting::TextSoundVolume);
        f("SliderMusic", &UISetting::SliderMusic)("TextMusicVolume", &UISetting::TextMusicVolume);
        f("ToggleReduceMotion", &UISetting::ToggleReduceMotion)("ToggleLargeText", &UISetting::ToggleLargeText);
        f("ToggleFullscreen", &UISetting::ToggleFullscreen);
        f.Op("OnValueChangedFullscreen", &UISetting::OnValueChangedFullscreen);
        f("ObjHintDelay", &UISetting::ObjHintDelay);
        f.Op("OnValueChangedSoundVolume", &UISetting::OnValueChangedSoundVolume);
        f.Op("OnValueChangedMusicVolume", &UISetting::OnValueChangedMusicVolume);
        f.Op("OnValueChangedReduceMotion", &UISetting::OnValueChangedReduceMotion);
        f.Op("OnValueChangedLargeText", &UISetting::OnValueChangedLargeText);
        f.Op("OnHintDelay", &UISetting::OnHintDelay);
    }

    void Close() override;
    void OnDestroy() override;

private:
    // The new account's id is shown when its login lands, if the popup is still open then.
    void WaitForLogin(bool on);
    void OnBackendLoggedIn(void*);
    bool m_waitingForLogin = false;
    void RefreshProfileShown();
    void RefreshHintDelayShown();
};
