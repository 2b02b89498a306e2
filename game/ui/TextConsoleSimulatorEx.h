#pragma once
#include <string_view>

#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"
#include "engine/ui/Binding.h"
#include "engine/ui/Label.h"

// Typewriter over a rich-text label on the same object: after `delay` seconds one more character
// (markup excluded) shows every frame; when the whole text has been shown for a frame OnComplete
// fires, and without PlayOnce the text is revealed again from nothing after 1 s. It starts
// RevealCharacters itself the first time it is enabled; RevealWords is the word-by-word form.
// Stepped from its own per-frame hook; disabled, it pauses where it stands.
//   <node name="Story"><Label Text="..."/><TextConsoleSimulatorEx delay="1" PlayOnce="true"/></node>
class TextConsoleSimulatorEx : public eng::Component {
public:
    float delay = 1.0f;     // seconds before the first character
    bool PlayOnce = false;  // else: wait 1 s once the text is whole and reveal it again
    eng::Handle<eng::Label> m_TextComponent;  // the label on its own object when empty
    bool hasTextChanged = false;
    int totalVisibleCharacters = 0;  // laid-out characters, markup excluded
    eng::Listeners<> OnComplete;

    std::string_view TypeName() const override { return "TextConsoleSimulatorEx"; }
    static void Fields(eng::FieldTable<TextConsoleSimulatorEx>& f) {
        f("delay", &TextConsoleSimulatorEx::delay)("PlayOnce", &TextConsoleSimulatorEx::PlayOnce);
        f("m_TextComponent", &TextConsoleSimulatorEx::m_TextComponent);
    }

    // Each replaces a reveal already running on this object.
    void RevealCharacters(eng::Label& text);
    void RevealWords(eng::Label& text);

    bool IsRevealing() const { return m_mode != Mode::Idle; }
    // Characters shown now (the label's limit; every character when it has none).
    int Shown() const;
    eng::Label* Text() const { return m_TextComponent.Get(); }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    enum class Mode { Idle, Characters, Words };
    // What follows the current wait: a reveal step, or (characters) starting over from nothing.
    enum class After { Step, Restart };
    void StepCharacters(eng::Label& text);
    void StepWords(eng::Label& text);

    Mode m_mode = Mode::Idle;
    After m_after = After::Step;
    float m_wait = 0;  // seconds still to wait before the next step; <= 0: step this frame
    int m_visible = 0;
    int m_counter = 0;
    bool m_started = false;
    int m_listener = -1;
    eng::Handle<eng::Label> m_listened;
};
