/*
 * Turns pointer events into a pressed look and clicks for Button, and into on/off flips for
 * Toggle. Both pass the result to InvokeBound first and their code listeners second. A Handle to
 * the control is held across these calls, because a callback may destroy it.
 */
#include "engine/ui/Button.h"

#include "engine/scene/Node.h"
#include "engine/ui/Picture.h"

namespace eng {

void Button::SetInteractable(bool on) {
    if (Interactable == on) return;
    Interactable = on;
    if (!on) Release();
    ApplyLook();
}

// Runs from LateUpdate too, so a direct write to Interactable also ends a press and updates the
// tint.
void Button::ApplyLook() {
    if (!Interactable && m_pressed) Release();
    if (Transition != Look::Tint) return;
    if (Picture* p = GetNode().Get<Picture>())
        p->SetStateTint(!Interactable ? DisabledColor : m_pressed ? PressedColor : NormalColor);
}

void Button::Release() {
    if (!m_pressed) return;
    m_pressed = false;
    if (Transition == Look::Scale) GetNode().SetLocalScale(m_baseScale);
}

void Button::OnDisable() { Release(); }

void Button::OnPointerDown(const PointerEvent&) {
    if (!Interactable || m_pressed) return;
    m_pressed = true;
    if (Transition == Look::Scale) {
        // Taken before shrinking, and only on the first press: a second one would save the
        // shrunken scale, and 1 would come back as 0.92.
        m_baseScale = GetNode().LocalScale();
        GetNode().SetLocalScale({m_baseScale.x * PressedScale, m_baseScale.y * PressedScale, m_baseScale.z});
    }
    ApplyLook();
}

void Button::OnPointerUp(const PointerEvent&) {
    Release();
    ApplyLook();
}

void Button::OnPointerClick(const PointerEvent&) {
    if (Interactable) Click();
}

namespace {
std::function<void(Button&)>& ClickObserver() {
    static std::function<void(Button&)> f;
    return f;
}
}  // namespace

void Button::SetClickObserver(std::function<void(Button&)> observer) { ClickObserver() = std::move(observer); }

void Button::Click() {
    Handle<Component> self(this);
    if (ClickObserver()) ClickObserver()(*this);
    // The observer may have destroyed this button, and GetNode() below needs it alive.
    if (!self.Get()) return;
    InvokeBound(GetNode(), Target, Operation, Argument, "Button " + GetNode().Name() + " click");
    if (self.Get()) m_click.Call();
}

void Toggle::Refresh() {
    if (!Checkmark.empty())
        if (Node* n = GetNode().Find(Checkmark)) n->SetActive(IsOn);
    if (!OffMark.empty())
        if (Node* n = GetNode().Find(OffMark)) n->SetActive(!IsOn);
}

void Toggle::SetIsOn(bool on, bool notify) {
    // An unchanged value notifies nobody, so a listener that sets the same value again does not
    // start a loop.
    if (IsOn == on) return;
    IsOn = on;
    Refresh();
    if (!notify) return;
    Handle<Component> self(this);
    InvokeBound(GetNode(), Target, Operation, on ? "True" : "False", "Toggle " + GetNode().Name() + " value");
    if (self.Get()) m_changed.Call(on);
}

void Toggle::OnPointerClick(const PointerEvent&) {
    if (Interactable) SetIsOn(!IsOn);
}

}  // namespace eng
