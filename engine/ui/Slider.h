#pragma once
#include <functional>
#include <string>

#include "engine/input/EventSystem.h"
#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"
#include "engine/ui/Binding.h"

namespace eng {

// A horizontal slider on its track object: the value runs from MinValue at the track's left edge
// to MaxValue at its right edge. A press on the track jumps the value to the point pressed; a
// press on the knob keeps it and a drag then moves it with the pointer (the knob stays under the
// finger). The Knob object (a path below the track) is placed at the value and the Fill picture's
// fill amount shows it. WholeNumbers rounds the value. Each change calls Operation on Target with
// the value as text, then the code listeners; setting Value directly changes the look only.
// Usage: auto& s = track->Add<Slider>(); s.MaxValue = 100; s.WholeNumbers = true; s.Operation = "OnVolume";
class Slider : public Component, public PointerTarget, public DragTarget {
public:
    float MinValue = 0;
    float MaxValue = 1;
    float Value = 0;
    bool WholeNumbers = false;
    bool Interactable = true;
    std::string Knob = "Knob";
    std::string Fill = "Fill";
    std::string Target;
    std::string Operation;

    std::string_view TypeName() const override { return "Slider"; }
    static void Fields(FieldTable<Slider>& f) {
        f("MinValue", &Slider::MinValue)("MaxValue", &Slider::MaxValue)("Value", &Slider::Value);
        f("WholeNumbers", &Slider::WholeNumbers)("Interactable", &Slider::Interactable);
        f("Knob", &Slider::Knob)("Fill", &Slider::Fill)("Target", &Slider::Target)("Operation", &Slider::Operation);
    }
    // Clamps (and rounds) the value; when it differs, notifies the operation and listeners (unless
    // notify is false).
    void SetValue(float v, bool notify = true);
    float NormalizedValue() const;  // 0 at MinValue .. 1 at MaxValue
    int AddValueListener(std::function<void(float)> f) { return m_changed.Add(std::move(f)); }
    void RemoveValueListener(int id) { m_changed.Remove(id); }

    void OnPointerDown(const PointerEvent& e) override;
    void OnBeginDrag(const PointerEvent& e) override;
    void OnDrag(const PointerEvent& e) override;
    void OnEndDrag(const PointerEvent& e) override;

protected:
    void OnEnable() override { Refresh(); }
    void LateUpdate() override { Refresh(); }

private:
    float Legal(float v) const;
    float PointerLocalX(Vec2 screen) const;  // in the track's local units
    float ValueAtLocalX(float x) const;
    float KnobLocalX() const;
    void Refresh();
    Listeners<float> m_changed;
    bool m_dragging = false;
    float m_grab = 0;  // knob centre minus the pointer at the press, local units
};

}  // namespace eng
