#pragma once
// Shown on the top layer while the content is updated; its looks are the template's. While a
// content set downloads it shows the share of its bytes received on a bar and as a percentage.
// Its button cancels the update under way (the set in use stays) and closes it. When the update
// ends it says how ("Up to date", "Updated to 1.0.1", or why it failed) and the button, now OK,
// closes it.
#include "engine/scene/Object.h"
#include "engine/ui/Label.h"
#include "engine/ui/Picture.h"
#include "game/ui/UIBase.h"

class UILoading : public UIBase {
public:
    eng::Handle<eng::Node> ObjProgress;     // the bar with its label; shown only while downloading
    eng::Handle<eng::Picture> ImgProgress;  // fill 0..1
    eng::Handle<eng::Label> TextProgress;   // "42%"
    eng::Handle<eng::Node> ObjSpinner;      // turns while the update is under way
    eng::Handle<eng::Label> TextStatus;     // "Loading...", or the failure
    eng::Handle<eng::Label> TextButton;     // "Cancel", or "OK" after a failure

    void Open(const std::any& parameterOpen, int siblingIndex) override;
    void OnCancel();  // the button
    bool ShowsFailure() const { return m_failureShown; }
    bool ShowsOutcome() const { return m_outcomeShown; }  // the end of the update, failed or not

    std::string_view TypeName() const override { return "UILoading"; }
    static void Fields(eng::FieldTable<UILoading>& f) {
        BaseFields(f);
        f("ObjProgress", &UILoading::ObjProgress)("ImgProgress", &UILoading::ImgProgress)("TextProgress", &UILoading::TextProgress);
        f("ObjSpinner", &UILoading::ObjSpinner)("TextStatus", &UILoading::TextStatus)("TextButton", &UILoading::TextButton);
        f.Op("OnCancel", &UILoading::OnCancel);
    }

protected:
    void Update() override;

private:
    void ShowText(eng::Label* label, const char* id);
    void ShowFailure();
    void ShowOutcome(const std::string& text);

    bool m_failureShown = false;
    bool m_outcomeShown = false;
    int m_shownPercent = -1;
};
