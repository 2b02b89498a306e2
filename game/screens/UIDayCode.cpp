/*
 * Turns a typed day code into a day and gives it to the step received at opening. Play, Enter and
 * an opening with submit set all go through OnPlay, which either runs the step or shows the fault
 * and stays open.
 */
#include "game/screens/UIDayCode.h"

#include "engine/core/Log.h"
#include "engine/ui/Label.h"
#include "game/common/SoundManager.h"
#include "game/data/DataManager.h"

void UIDayCode::Open(const std::any& parameterOpen, int siblingIndex) {
    UIPopupBase::Open(parameterOpen, siblingIndex);
    const OpenParams* p = std::any_cast<OpenParams>(&parameterOpen);
    m_onPlay = p ? p->onPlay : nullptr;
    ShowMessage(DayCode::Fault::None);
    if (eng::TextInput* in = InputCode.Get()) {
        in->SetText(p ? p->text : std::string());
        // Ready for typing at once; the keyboard's focus ring reaches it too.
        in->Focus();
    }
    // Comes last because OnPlay reads the field filled above, and its step may destroy this popup.
    if (p && p->submit) OnPlay();
}

void UIDayCode::ShowMessage(DayCode::Fault f) {
    m_fault = f;
    if (eng::Label* l = TextMessage.Get()) l->Text = DataManager::GetText(std::string(DayCode::MessageId(f)));
}

void UIDayCode::OnCodeChanged(std::string_view) {
    // Looks the text up again only when a refusal is showing, not on every key.
    if (m_fault != DayCode::Fault::None) ShowMessage(DayCode::Fault::None);
}

void UIDayCode::OnCodeSubmit(std::string_view) { OnPlay(); }

void UIDayCode::OnPlay() {
    const eng::TextInput* in = InputCode.Get();
    const std::string text = in ? in->Text : std::string();
    DayCode::Fault fault = DayCode::Fault::None;
    std::string reason;
    // An empty result is a refusal: fault picks the player's message, reason goes to the log only.
    const std::optional<ChallengeDay> day = GameController::ResolveDayCode(text, &fault, &reason);
    if (!day) {
        eng::Log::Info("UIDayCode OnPlay:refused \"" + text + "\": " + reason);
        SoundManager::PlaySound(SoundManager::SoundType::Btn, 1.0f);
        ShowMessage(fault);
        // The keys stay in the field, to mend the code.
        if (eng::TextInput* field = InputCode.Get()) field->Focus();
        return;
    }
    // Copied first: the step destroys this popup.
    const auto step = m_onPlay;
    if (step) step(*day);
}
