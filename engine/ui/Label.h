#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/render/Drawable.h"
#include "engine/scene/Reflection.h"
#include "engine/ui/Binding.h"
#include "engine/ui/TextLayout.h"

namespace eng {

class FontMetrics;

// Text in its object's rectangle: size in layout units, colour, alignment, wrapping, line
// spacing, best fit (the largest size in [MinSize, MaxSize] that fits the box; FontSize is then
// ignored), rich-text colour and size tags and a limit of visible characters (typewriter). The
// layout is redone only when something it depends on changes; OnLayout listeners hear each new
// layout. Usage: auto& l = node->Add<Label>(); l.Text = "<#FF0000><size=60>3</size></color> days";
class Label : public Drawable {
public:
    std::string Text;
    float FontSize = 36;
    Color TextColor = Color::White();
    TextAlign Alignment = TextAlign::MiddleCenter;
    bool BestFit = false;
    int MinSize = 10;
    int MaxSize = 72;
    float LineSpacing = 1;
    bool Wrap = true;
    bool RichText = true;
    int MaxVisibleCharacters = -1;  // < 0: all

    Label() { RaycastTarget = false; }
    std::string_view TypeName() const override { return "Label"; }
    static void Fields(FieldTable<Label>& f) {
        f("Text", &Label::Text)("FontSize", &Label::FontSize)("Color", &Label::TextColor);
        f.Enum("Alignment", &Label::Alignment,
               {"UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter", "MiddleRight", "LowerLeft",
                "LowerCenter", "LowerRight"});
        f("BestFit", &Label::BestFit)("MinSize", &Label::MinSize)("MaxSize", &Label::MaxSize);
        f("LineSpacing", &Label::LineSpacing)("Wrap", &Label::Wrap)("RichText", &Label::RichText);
        f("MaxVisibleCharacters", &Label::MaxVisibleCharacters);
        f("RaycastTarget", static_cast<bool Label::*>(&Drawable::RaycastTarget));
    }

    // The current layout (redone first if the text, its settings, the box or the font changed).
    const TextLayoutResult& Layout();
    void ForceLayout() {
        m_dirty = true;
        Layout();
    }
    int CharacterCount() { return Layout().characterCount; }  // markup excluded
    int WordCount() { return Layout().WordCount(); }
    float UsedFontSize() { return Layout().size; }
    int LayoutVersion() const { return m_version; }
    // Pen position after character `index` (before it when index < 0 or none), local units on
    // the baseline; for carets.
    Vec2 CaretPosition(int index);

    int AddLayoutListener(std::function<void(Label&)> f);
    void RemoveLayoutListener(int id);
    void SetMetrics(FontMetrics* m) { m_metrics = m; }  // tests: a fake font

    void Draw(DrawContext& ctx) override;

private:
    FontMetrics& Metrics(Renderer* r) const;
    const TextLayoutResult& LayoutWith(FontMetrics& m);
    Vec2 BoxTopLeft() const;

    FontMetrics* m_metrics = nullptr;
    // What the current layout was made from.
    std::string m_lText;
    float m_lSize = -1, m_lSpacing = 0;
    Color m_lColor;
    Vec2 m_lBox;
    TextAlign m_lAlign = TextAlign::UpperLeft;
    bool m_lBest = false, m_lWrap = false, m_lRich = false;
    int m_lMin = 0, m_lMax = 0;
    const FontMetrics* m_lMetrics = nullptr;
    bool m_dirty = true;
    int m_version = 0;
    TextLayoutResult m_layout;
    std::u32string m_chars;
    std::vector<Color> m_colors;
    std::vector<TextSize> m_sizes;  // empty when the text has no size tag
    Listeners<Label&> m_listeners;
    // Glyph images for the layout at one pixel size.
    std::vector<GlyphImage> m_glyphs;
    int m_glyphVersion = -1, m_glyphPixels = 0;
    const Renderer* m_glyphRenderer = nullptr;
    std::vector<Vertex> m_verts;
    std::vector<int> m_idx;
};

}  // namespace eng
