/*
 * Edits a one-line string from the frame's text events and shows it through a Label, with an
 * optional placeholder and a blinking caret. Focus turns on the platform's text input; Update then
 * applies events until submit, cancel or a press elsewhere leads to Blur. Text holds what is
 * committed, and m_composition holds unfinished IME text that is shown after it but not reported
 * to listeners. Edits made here go through Changed, which updates the label before calling out.
 * LateUpdate brings the label back in line when it no longer matches.
 */
#include "engine/ui/TextInput.h"

#include <cmath>

#include "engine/input/Input.h"
#include "engine/platform/Platform.h"
#include "engine/render/Camera2D.h"
#include "engine/render/SceneDrawer.h"
#include "engine/scene/Node.h"
#include "engine/ui/Label.h"
#include "engine/ui/TextLayout.h"

namespace eng {
namespace {
// Control characters never enter a one-line field.
std::string Clean(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Dropped, not replaced by a space: a tab between a and b leaves "ab". Bytes of multi-byte
        // UTF-8 characters are 0x80 or above and pass.
        if (u < 0x20 || u == 0x7F) continue;
        out.push_back(c);
    }
    return out;
}

std::string CutToLength(std::string_view s, int maxLength) {
    // Zero or less means no limit. Otherwise the length counts code points, not bytes, so the cut
    // cannot split a UTF-8 sequence.
    if (maxLength <= 0) return std::string(s);
    std::u32string cps = DecodeUtf8(s);
    if (int(cps.size()) > maxLength) cps.resize(size_t(maxLength));
    return EncodeUtf8(cps);
}
}  // namespace

Label* TextInput::TextLabelComponent() const {
    Node* n = TextLabel.empty() ? nullptr : GetNode().Find(TextLabel);
    return n ? n->Get<Label>() : nullptr;
}

void TextInput::Refresh() {
    if (Label* l = TextLabelComponent()) {
        l->RichText = false;  // typed '<' stays a character
        l->Text = Text + m_composition;
    }
    // Unfinished IME text hides the placeholder as well, since the label already shows it.
    if (!Placeholder.empty())
        if (Node* p = GetNode().Find(Placeholder)) p->SetActive(Text.empty() && m_composition.empty());
}

void TextInput::Focus() {
    if (m_focused || !Interactable || !IsActiveAndEnabled()) return;
    m_focused = true;
    // Update compares this frame number so that the press that gave focus does not take it away
    // again.
    m_focusFrame = GetWorld().GetTime().frameCount;
    m_blink = 0;
    if (Platform* p = GetWorld().GetPlatform()) {
        // Stays an empty rectangle when there is no renderer to measure the field with.
        Rect area{};
        if (Renderer* r = p->GetRenderer()) {
            Camera2D& cam = SceneDrawer::PrepareCamera(GetWorld(), *r);
            DrawContext ctx{*r, cam};
            area = ctx.NodeScreenRect(GetNode());
        }
        p->SetTextInput(true, area);
    }
}

void TextInput::Blur() {
    if (!m_focused) return;
    m_focused = false;
    // Unfinished IME text is discarded, not committed; the Refresh below removes it from the
    // label.
    m_composition.clear();
    if (Platform* p = GetWorld().GetPlatform()) p->SetTextInput(false, {});
    Refresh();
}

void TextInput::SetText(std::string_view text) {
    const std::string t = CutToLength(Clean(text), MaxLength);
    // Compared after cleaning and cutting, so setting an equal value calls no listeners and a
    // listener may write the same text back without looping.
    if (t == Text) return;
    Text = t;
    Changed();
}

void TextInput::Changed() {
    Refresh();
    // The bound call can destroy this component, so the handle is checked before touching members
    // again.
    Handle<Component> self(this);
    InvokeBound(GetNode(), Target, OnValueChanged, Text, "TextInput " + GetNode().Name() + " value");
    if (self.Get()) m_changed.Call(Text);
}

void TextInput::LateUpdate() {
    const Label* l = TextLabelComponent();
    if (!l) return;
    const std::string& shown = l->Text;
    // Compares the two parts in place, without building the joined string each frame. A mismatch,
    // such as after a direct write to Text, only refreshes the label; listeners are not called.
    const bool same = shown.size() == Text.size() + m_composition.size() && shown.compare(0, Text.size(), Text) == 0 &&
                      shown.compare(Text.size(), std::string::npos, m_composition) == 0;
    if (!same) Refresh();
}

void TextInput::OnPointerClick(const PointerEvent&) { Focus(); }

void TextInput::Update() {
    if (!m_focused) return;
    m_blink += GetWorld().GetTime().unscaledDeltaTime;
    // A press anywhere but on this field ends the editing (not the press that focused it).
    if (GetWorld().GetTime().frameCount != m_focusFrame) {
        for (const PointerEvent& e : Input::Events()) {
            if (e.kind != PointerEvent::Kind::Down) continue;
            // Stays null unless a target is found, so a press on nothing also ends the editing.
            Node* owner = nullptr;
            EventSystem::TargetAt(GetWorld(), e.pos, &owner);
            if (owner != &GetNode()) {
                Blur();
                return;
            }
        }
    }
    Handle<Component> self(this);
    // Iterates over a copy because the callbacks run inside the loop. Each round checks that the
    // component still exists before reading m_focused; once focus is lost, the remaining events
    // are ignored.
    for (const TextEvent& e : std::vector<TextEvent>(Input::TextEvents())) {
        if (!self.Get() || !m_focused) return;
        switch (e.kind) {
            case TextEvent::Kind::Commit: {
                m_composition.clear();
                // In a full field the cut gives back the old text: with MaxLength 5, "hello" plus
                // "x" stays "hello". Only the label is then refreshed, to clear the composition.
                const std::string t = CutToLength(Text + Clean(e.text), MaxLength);
                if (t != Text) {
                    Text = t;
                    Changed();
                } else {
                    Refresh();
                }
                break;
            }
            case TextEvent::Kind::Composition:
                m_composition = Clean(e.text);
                Refresh();
                break;
            case TextEvent::Kind::Backspace:
            case TextEvent::Kind::Delete:
                // While composing, the IME edits its own text.
                if (!m_composition.empty() || Text.empty()) break;
                {
                    // Removes a whole code point, which may be several bytes. Delete acts like
                    // Backspace because the caret is always at the end.
                    std::u32string cps = DecodeUtf8(Text);
                    cps.pop_back();
                    Text = EncodeUtf8(cps);
                    Changed();
                }
                break;
            case TextEvent::Kind::Submit: {
                // Copied first, so both callbacks receive the submitted text even if the bound one
                // changes Text or destroys the component.
                const std::string t = Text;
                Blur();
                InvokeBound(GetNode(), Target, OnSubmit, t, "TextInput " + GetNode().Name() + " submit");
                if (self.Get()) m_submit.Call(t);
                return;
            }
            case TextEvent::Kind::Cancel:
                Blur();
                return;
        }
    }
}

void TextInput::Draw(DrawContext& ctx) {
    // Shown in the first half of each second: a blink time of 1.2 draws the caret, 1.7 does not.
    if (!m_focused || std::fmod(m_blink, 1.f) >= 0.5f) return;
    Label* l = TextLabelComponent();
    if (!l || !l->GetNode().ActiveInHierarchy()) return;
    const int chars = l->CharacterCount();
    // Empty text gives index -1, which asks for the position before the first character.
    const Vec2 pen = l->CaretPosition(chars - 1);
    const float size = l->UsedFontSize();
    // The caret is one font size tall around the baseline: at size 40 it runs from 6 units below
    // to 34 above. Both ends are converted to screen space, so its height follows the label's
    // scale, while its width is kept to at least 2.
    const Vec2 bottom = ctx.ToScreen(l->GetNode(), {pen.x, pen.y - size * 0.15f});
    const Vec2 top = ctx.ToScreen(l->GetNode(), {pen.x, pen.y + size * 0.85f});
    const float width = std::max(2.f, size * 0.06f * ctx.PixelsPerUnit(l->GetNode()));
    Color c = CaretColor;
    c.a *= ctx.opacity;
    ScreenQuad q{{(bottom.x + top.x) / 2, (bottom.y + top.y) / 2}, {width, (top - bottom).Length()}, 0};
    ctx.renderer.FillQuad(q, c);
}

}  // namespace eng
