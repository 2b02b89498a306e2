/*
 * Reveals a label's text by raising MaxVisibleCharacters by character or by word. A Reveal call
 * lays out the text and picks the mode; Update then runs m_wait down and takes one step, which
 * sets the next wait. The layout listener only raises a flag, and the character step recounts when
 * it sees it.
 */
#include "game/ui/TextConsoleSimulatorEx.h"

#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace {
constexpr float kRepeatWait = 1.0f;  // whole text shown -> the reveal starts again
constexpr float kWordStep = 0.1f;
}  // namespace

void TextConsoleSimulatorEx::Awake() {
    if (!m_TextComponent.Get()) m_TextComponent = eng::Handle<eng::Label>(GetNode().Get<eng::Label>());
    if (eng::Label* l = m_TextComponent.Get()) {
        totalVisibleCharacters = l->CharacterCount();
        l->MaxVisibleCharacters = 0;
    }
}

void TextConsoleSimulatorEx::OnEnable() {
    if (eng::Label* l = m_TextComponent.Get()) {
        // The callback holds a handle, not this, so it does nothing once the component is gone.
        const eng::Handle<TextConsoleSimulatorEx> self(this);
        m_listener = l->AddLayoutListener([self](eng::Label&) {
            if (TextConsoleSimulatorEx* t = self.Get()) t->hasTextChanged = true;
        });
        // The listener id belongs to this label, while a Reveal call may point m_TextComponent at
        // another.
        m_listened = m_TextComponent;
    }
    // Later enables skip this and resume the paused reveal.
    if (!m_started) {
        m_started = true;
        if (eng::Label* l = m_TextComponent.Get()) RevealCharacters(*l);
    }
}

void TextConsoleSimulatorEx::OnDisable() {
    if (eng::Label* l = m_listened.Get(); l && m_listener >= 0) l->RemoveLayoutListener(m_listener);
    m_listener = -1;
    m_listened = {};
}

int TextConsoleSimulatorEx::Shown() const {
    const eng::Label* l = m_TextComponent.Get();
    if (!l) return 0;
    return l->MaxVisibleCharacters < 0 ? const_cast<eng::Label*>(l)->CharacterCount() : l->MaxVisibleCharacters;
}

void TextConsoleSimulatorEx::RevealCharacters(eng::Label& text) {
    m_TextComponent = eng::Handle<eng::Label>(&text);
    text.ForceLayout();
    totalVisibleCharacters = text.CharacterCount();
    // Cleared after the forced layout, since the count just taken already covers it.
    hasTextChanged = false;
    m_visible = 0;
    text.MaxVisibleCharacters = 0;
    m_mode = Mode::Characters;
    m_after = After::Step;
    m_wait = delay;
}

void TextConsoleSimulatorEx::RevealWords(eng::Label& text) {
    m_TextComponent = eng::Handle<eng::Label>(&text);
    text.ForceLayout();
    m_counter = 0;
    m_mode = Mode::Words;
    m_after = After::Step;
    m_wait = 0;
    // The first step runs at once and hides the text without applying delay; empty text completes
    // inside this call.
    StepWords(text);
}

void TextConsoleSimulatorEx::Update() {
    if (m_mode == Mode::Idle) return;
    eng::Label* text = m_TextComponent.Get();
    if (!text) {
        m_mode = Mode::Idle;
        return;
    }
    m_wait -= GetWorld().GetTime().deltaTime;
    if (m_wait > 0) return;
    // Leftover time is dropped, so a long frame still takes a single step.
    m_wait = 0;
    if (m_mode == Mode::Characters) {
        if (m_after == After::Restart) {
            m_after = After::Step;
            // The whole text stays up during the wait and is hidden only by the step below.
            m_visible = 0;
        }
        StepCharacters(*text);
    } else {
        StepWords(*text);
    }
}

void TextConsoleSimulatorEx::StepCharacters(eng::Label& text) {
    if (hasTextChanged) {
        hasTextChanged = false;
        totalVisibleCharacters = text.CharacterCount();
    }
    // With 3 characters the steps show 0, 1, 2, 3; the next one finds 4 > 3 and completes, leaving
    // the full text up for a frame.
    if (m_visible > totalVisibleCharacters) {
        OnComplete.Call();
        if (PlayOnce) {
            m_mode = Mode::Idle;
            return;
        }
        m_after = After::Restart;
        m_wait = kRepeatWait;
        return;
    }
    text.MaxVisibleCharacters = m_visible;
    ++m_visible;
    // The next character shows on the next frame.
    m_wait = 0;
}

void TextConsoleSimulatorEx::StepWords(eng::Label& text) {
    const eng::TextLayoutResult& layout = text.Layout();
    const int words = layout.WordCount();
    const int total = layout.characterCount;
    // For 3 words k cycles 0, 1, 2, 3, where 0 shows nothing. The + 1 also avoids a modulo by zero
    // when there are no words.
    const int k = m_counter % (words + 1);
    int visible = 0;
    if (k == words)
        visible = total;
    else if (k > 0)
        visible = layout.words[size_t(k - 1)].last + 1;
    text.MaxVisibleCharacters = visible;
    if (visible < total) {
        ++m_counter;
        m_wait = kWordStep;
        return;
    }
    OnComplete.Call();
    if (PlayOnce) {
        m_mode = Mode::Idle;
        return;
    }
    ++m_counter;
    m_wait = kRepeatWait + kWordStep;
}
