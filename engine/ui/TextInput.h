#pragma once
#include <string>

#include "engine/input/EventSystem.h"
#include "engine/render/Drawable.h"
#include "engine/scene/Reflection.h"
#include "engine/ui/Binding.h"

namespace eng {

class Label;

// A one-line text field. A click focuses it (keyboard text and the IME turn on); a press
// elsewhere, Escape or Enter takes the focus away. Typed text and chosen IME candidates are
// appended, the IME's unfinished composition is shown after the text until it is committed,
// Backspace removes the last character. MaxLength (0: none) counts characters. The text shows
// in the TextLabel object (a path below the field) and Placeholder shows while it is empty.
// Each change calls OnValueChanged on Target with the new text; Enter calls OnSubmit.
class TextInput : public Drawable, public PointerTarget {
public:
    std::string Text;
    int MaxLength = 0;
    bool Interactable = true;
    std::string TextLabel = "Text";
    std::string Placeholder = "Placeholder";
    std::string Target;
    std::string OnValueChanged;
    std::string OnSubmit;
    Color CaretColor = Color::White();

    std::string_view TypeName() const override { return "TextInput"; }
    static void Fields(FieldTable<TextInput>& f) {
        f("Text", &TextInput::Text)("MaxLength", &TextInput::MaxLength)("Interactable", &TextInput::Interactable);
        f("TextLabel", &TextInput::TextLabel)("Placeholder", &TextInput::Placeholder)("Target", &TextInput::Target);
        f("OnValueChanged", &TextInput::OnValueChanged)("OnSubmit", &TextInput::OnSubmit)("CaretColor",
                                                                                          &TextInput::CaretColor);
        f.Op("Focus", &TextInput::Focus);
        f.Op("Blur", &TextInput::Blur);
    }
    void Focus();
    void Blur();
    bool Focused() const { return m_focused; }
    const std::string& Composition() const { return m_composition; }
    // Replaces the text (cut to MaxLength); notifies when it changed.
    void SetText(std::string_view text);
    int AddValueListener(std::function<void(const std::string&)> f) { return m_changed.Add(std::move(f)); }
    int AddSubmitListener(std::function<void(const std::string&)> f) { return m_submit.Add(std::move(f)); }

    void OnPointerClick(const PointerEvent&) override;
    void Draw(DrawContext& ctx) override;

protected:
    void OnEnable() override { Refresh(); }
    void OnDisable() override { Blur(); }
    void Update() override;
    void LateUpdate() override;  // follows Text when it is set directly

private:
    void Refresh();
    void Changed();
    Label* TextLabelComponent() const;
    Listeners<const std::string&> m_changed;
    Listeners<const std::string&> m_submit;
    std::string m_composition;
    bool m_focused = false;
    int64_t m_focusFrame = -1;
    float m_blink = 0;
};

}  // namespace eng
