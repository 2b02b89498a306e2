#pragma once
#include <string>

#include "engine/input/EventSystem.h"
#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"
#include "engine/ui/Binding.h"

namespace eng {

// A pressable control. A click (press and release over it, not dragged) calls the operation
// Operation (with Argument) on the object Target (see ResolveTarget), then the code listeners.
// While pressed it shows its pressed look: scaled by PressedScale, or the Picture on its object
// tinted PressedColor; not interactable it shows DisabledColor (Tint) and ignores the pointer.
// Usage: auto& b = node->Add<Button>(); b.Target = "UIStart"; b.Operation = "OnStart";
class Button : public Component, public PointerTarget {
public:
    enum class Look { None, Scale, Tint };
    bool Interactable = true;
    Look Transition = Look::Scale;
    float PressedScale = 0.92f;
    Color NormalColor = Color::White();
    Color PressedColor{0.78f, 0.78f, 0.78f, 1};
    Color DisabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    std::string Target;
    std::string Operation;
    std::string Argument;

    std::string_view TypeName() const override { return "Button"; }
    static void Fields(FieldTable<Button>& f) {
        f("Interactable", &Button::Interactable);
        f.Enum("Transition", &Button::Transition, {"None", "Scale", "Tint"});
        f("PressedScale", &Button::PressedScale)("NormalColor", &Button::NormalColor);
        f("PressedColor", &Button::PressedColor)("DisabledColor", &Button::DisabledColor);
        f("Target", &Button::Target)("Operation", &Button::Operation)("Argument", &Button::Argument);
        f.Op("Click", &Button::Click);
    }
    void SetInteractable(bool on);
    bool Pressed() const { return m_pressed; }
    // Runs the click as if the player pressed it (also when not interactable).
    void Click();
    int AddClickListener(std::function<void()> f) { return m_click.Add(std::move(f)); }
    void RemoveClickListener(int id) { m_click.Remove(id); }
    // Told of every click before it runs (a move log records popup controls by their path); one
    // observer at a time, none when null.
    static void SetClickObserver(std::function<void(Button&)> observer);

    void OnPointerDown(const PointerEvent&) override;
    void OnPointerUp(const PointerEvent&) override;
    void OnPointerClick(const PointerEvent&) override;

protected:
    void OnEnable() override { ApplyLook(); }
    void OnDisable() override;
    void LateUpdate() override { ApplyLook(); }

private:
    void ApplyLook();
    void Release();
    Listeners<> m_click;
    bool m_pressed = false;
    Vec3 m_baseScale{1, 1, 1};
};

// An on/off switch: a click flips IsOn, shows the Checkmark object (a path below the switch)
// only when on and the OffMark object only when off, and calls Operation on Target with
// "True" or "False", then the code listeners. Setting IsOn directly changes the look only.
class Toggle : public Component, public PointerTarget {
public:
    bool IsOn = false;
    bool Interactable = true;
    std::string Checkmark = "Checkmark";
    std::string OffMark;
    std::string Target;
    std::string Operation;

    std::string_view TypeName() const override { return "Toggle"; }
    static void Fields(FieldTable<Toggle>& f) {
        f("IsOn", &Toggle::IsOn)("Interactable", &Toggle::Interactable);
        f("Checkmark", &Toggle::Checkmark)("OffMark", &Toggle::OffMark);
        f("Target", &Toggle::Target)("Operation", &Toggle::Operation);
    }
    // Changes the state; when it differs, notifies the operation and listeners (unless notify false).
    void SetIsOn(bool on, bool notify = true);
    int AddValueListener(std::function<void(bool)> f) { return m_changed.Add(std::move(f)); }
    void RemoveValueListener(int id) { m_changed.Remove(id); }
    void OnPointerClick(const PointerEvent&) override;

protected:
    void OnEnable() override { Refresh(); }
    void LateUpdate() override { Refresh(); }

private:
    void Refresh();
    Listeners<bool> m_changed;
};

}  // namespace eng
