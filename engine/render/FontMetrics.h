#pragma once

namespace eng {

// Measurements of the one text font, in pixels for a font of `size` pixels per em. Text layout
// depends only on this, so it is tested with a fake; the SDL backend measures with SDL_ttf.
class FontMetrics {
public:
    virtual ~FontMetrics() = default;
    virtual float Advance(char32_t c, float size) = 0;
    virtual float Ascent(float size) = 0;      // baseline to the top of the tallest glyph
    virtual float Descent(float size) = 0;     // baseline to the bottom, positive
    virtual float LineHeight(float size) = 0;  // distance between baselines at line spacing 1
    virtual float Kerning(char32_t a, char32_t b, float size) {
        (void)a;
        (void)b;
        (void)size;
        return 0;
    }
};

// Fixed proportions without a font file (headless runs): wide characters (CJK, full-width
// forms) one em, spaces 0.3 em, everything else 0.55 em.
class ApproxFontMetrics : public FontMetrics {
public:
    float Advance(char32_t c, float size) override;
    float Ascent(float size) override { return size * 0.88f; }
    float Descent(float size) override { return size * 0.24f; }
    float LineHeight(float size) override { return size * 1.2f; }
    static bool IsWide(char32_t c);
};

}  // namespace eng
