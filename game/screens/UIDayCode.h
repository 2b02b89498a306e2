#pragma once
// The cover's "Play a code" popup: a text field for a day code, a line saying why a code is
// refused (in the display language), Play and Cancel. Enter in the field plays too. A code that
// names a day of this game closes the popup and hands the day to the cover's step.
//   UIDayCode::OpenParams p; p.onPlay = [](const ChallengeDay& d) { ... };
//   UIManager::OpenUI(UIType::UIDayCode, CanvasType::CanvasTop, std::any(p), -1);
#include <any>
#include <functional>
#include <string>

#include "engine/scene/Object.h"
#include "engine/scene/Reflection.h"
#include "engine/ui/TextInput.h"
#include "game/common/DayCode.h"
#include "game/run/GameController.h"
#include "game/ui/UIPopupBase.h"

namespace eng {
class Label;
}

class UIDayCode : public UIPopupBase {
public:
    struct OpenParams {
        std::string text;     // put in the field
        bool submit = false;  // and played at once, as a press of Play would
        std::function<void(const ChallengeDay&)> onPlay;
    };

    eng::Handle<eng::TextInput> InputCode;
    eng::Handle<eng::Label> TextMessage;  // why the last code was refused; empty while typing

    void Open(const std::any& parameterOpen, int siblingIndex) override;
    void OnPlay();
    void OnCodeChanged(std::string_view text);  // a new character clears the message
    void OnCodeSubmit(std::string_view text);
    DayCode::Fault LastFault() const { return m_fault; }

    std::string_view TypeName() const override { return "UIDayCode"; }
    static void Fields(eng::FieldTable<UIDayCode>& f) {
        PopupFields(f);
        f("InputCode", &UIDayCode::InputCode)("TextMessage", &UIDayCode::TextMessage);
        f.Op("OnPlay", &UIDayCode::OnPlay);
        f.Op("OnCodeChanged", &UIDayCode::OnCodeChanged);
        f.Op("OnCodeSubmit", &UIDayCode::OnCodeSubmit);
    }

private:
    void ShowMessage(DayCode::Fault f);
    std::function<void(const ChallengeDay&)> m_onPlay;
    DayCode::Fault m_fault = DayCode::Fault::None;
};
