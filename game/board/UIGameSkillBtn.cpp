/*
 * Shows one skill's charge on its button and decides whether it can be pressed. RefreshInfo picks
 * one of three looks: charging, ready, or charged without a target. It drives the mask, text, glow
 * and button together, while SetSelect and SetFx are switched separately by the board.
 */
#include "game/board/UIGameSkillBtn.h"

#include <algorithm>
#include <string>

#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/Picture.h"
#include "game/data/DataManager.h"
#include "game/pieces/MathEx.h"

void UIGameSkillBtn::Fields(eng::FieldTable<UIGameSkillBtn>& f) {
    f.EnumValues("Type", &UIGameSkillBtn::Type, EnumNames::Fields(UNIT_TYPE_NAMES));
    f("Btn", &UIGameSkillBtn::Btn)("Mask", &UIGameSkillBtn::Mask)("TextBar", &UIGameSkillBtn::TextBar)(
        "Fx", &UIGameSkillBtn::Fx)("Glow", &UIGameSkillBtn::Glow);
}

// Falls back to a button on this node when Btn is unset or carries none.
eng::Button* UIGameSkillBtn::Button() const {
    if (eng::Node* n = Btn.Get())
        if (auto* b = n->Get<eng::Button>()) return b;
    return GetNode().Get<eng::Button>();
}

void UIGameSkillBtn::Awake() {
    // Starts from the button's real state, because SetBtnInterActable skips a value equal to the
    // remembered one.
    if (eng::Button* b = Button()) m_interactable = b->Interactable;
}

namespace {
void Show(eng::Label* l, std::string text) {
    if (l) l->Text = std::move(text);
}
}  // namespace

void UIGameSkillBtn::RefreshInfo(int cur, int max, bool hasTarget, bool isGameOver) {
    if (cur < max) {
        // With 3 of 4 charged the mask fills to 0.75 and the text shows the 1 still needed; a
        // negative charge shows as empty.
        SetMaskAlpha(std::max(float(cur) / float(max), 0.f));
        Show(TextBar.Get(), std::to_string(MathEx::SubSat(max, cur)));
        SetBtnInterActable(false);
        SetGlow(false);
        return;
    }
    SetMaskAlpha(1);
    if (hasTarget) {
        Show(TextBar.Get(), DataManager::GetText("SkillReady"));
        SetBtnInterActable(!isGameOver);
        SetGlow(!isGameOver);
    } else {
        // Charged, but a skill needs a merged piece to aim at: say so.
        Show(TextBar.Get(), DataManager::GetText(TEXT_NO_TARGET));
        SetBtnInterActable(false);
        SetGlow(false);
    }
}

void UIGameSkillBtn::SetGlow(bool b) {
    // Switches the node only on a change, so repeated refreshes leave a running glow alone.
    if (eng::Node* n = Glow.Get(); n && n->ActiveSelf() != b) n->SetActive(b);
}

void UIGameSkillBtn::SetMaskAlpha(float f) {
    eng::Picture* mask = Mask.Get();
    if (!mask) return;
    mask->FillAmount = f;
    // The picture's saturation runs 0 (grey) to 1 (full colour): an empty gauge is grey.
    mask->Saturation = std::clamp(f, 0.f, 1.f);
}

void UIGameSkillBtn::SetBtnInterActable(bool b) {
    if (b == m_interactable) return;
    m_interactable = b;
    if (eng::Button* btn = Button()) btn->SetInteractable(b);
}

void UIGameSkillBtn::SetSelect(bool b) {
    if (eng::Node* n = Btn.Get())
        if (auto* p = n->Get<eng::Picture>()) p->Tint = b ? ColorSelect : eng::Color::White();
}

void UIGameSkillBtn::SetFx(bool b) {
    if (eng::Node* n = Fx.Get()) n->SetActive(b);
}
