/*
 * Follows text from markup to drawn glyphs: ParseRichText splits it into characters with colours
 * and sizes, LayoutText and LayoutBestFit place those in a box, and Label runs both and keeps the
 * result until something changes. The layout tests use invented metrics with round numbers, so
 * that expected positions can be worked out by hand. Measurement counts, layout versions and a
 * recording renderer reveal work that is repeated without need. Layout positions start at the
 * box's top left with y growing upward, which makes baselines negative.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/render/Camera2D.h"
#include "engine/render/FontMetrics.h"
#include "engine/render/SceneDrawer.h"
#include "engine/scene/World.h"
#include "engine/ui/Label.h"
#include "engine/ui/TextLayout.h"

using namespace eng;

namespace {
// Every character one em wide except spaces (half an em); ascent 0.8, descent 0.2, line 1.0.
class FakeMetrics : public FontMetrics {
public:
    float Advance(char32_t c, float size) override {
        // Counted so that a test can show that laying out an unchanged label measures nothing.
        ++calls;
        return c == ' ' ? size / 2 : size;
    }
    float Ascent(float size) override { return size * 0.8f; }
    float Descent(float size) override { return size * 0.2f; }
    float LineHeight(float size) override { return size; }
    int calls = 0;
};

std::string Visible(const std::u32string& s) { return EncodeUtf8(s); }

const Color kRed = Color::Rgba8(255, 0, 0), kBlue = Color::Rgba8(0, 0, 255), kBase = Color::White();

// A text's characters with their colours and sizes, as a label reads its markup.
struct Rich {
    std::u32string chars;
    std::vector<Color> colours;
    std::vector<TextSize> sizes;
};
// With richText false the tags remain as ordinary characters and the size list stays empty.
Rich Parse(const char* markup, bool richText = true) {
    Rich r;
    ParseRichText(markup, richText, kBase, r.chars, r.colours, &r.sizes);
    return r;
}

// Rebuilds the text of each line from the glyphs, using their line number and their index into
// chars. Spaces have glyphs and so appear at line ends, while line breaks have none and leave no
// trace.
std::vector<std::string> Lines(const TextLayoutResult& r, const std::u32string& chars) {
    std::vector<std::string> lines;
    for (const LaidGlyph& g : r.glyphs) {
        // Grows the list up to the glyph's line, so a line without glyphs before it would come out
        // as an empty string.
        if (size_t(g.line) >= lines.size()) lines.resize(size_t(g.line) + 1);
        lines[size_t(g.line)] += EncodeUtf8(std::u32string(1, chars[size_t(g.index)]));
    }
    return lines;
}
}  // namespace

// Open colours behave like a stack. In the second row the first closing tag drops blue and returns
// to red, and the second returns to the base colour. A closing tag with nothing open disappears,
// whereas a tag that is malformed, such as one with five digits, stays visible as text.
TEST(RichText, ColourTagsNestAndToleratePoorMarkup) {
    struct Case {
        const char* markup;
        const char* visible;
        std::vector<Color> colours;  // per visible character
    } cases[] = {
        {"a<#FF0000>b</color>c", "abc", {kBase, kRed, kBase}},
        {"<#FF0000>r<#0000FF>b</color>r</color>w", "rbrw", {kRed, kBlue, kRed, kBase}},
        {"<#ff0000>unclosed", "unclosed", std::vector<Color>(8, kRed)},
        {"x</color>y", "xy", {kBase, kBase}},
        {"<color=#0000FF>b</color>", "b", {kBlue}},
        {"1 < 2 <b>", "1 < 2 <b>", std::vector<Color>(9, kBase)},
        {"<#12345>", "<#12345>", std::vector<Color>(8, kBase)},
        {"<#FF0000", "<#FF0000", std::vector<Color>(8, kBase)},
        {"第<#FF0000>3</color>天", "第3天", {kBase, kRed, kBase}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        std::u32string chars;
        std::vector<Color> colours;
        ParseRichText(c.markup, true, kBase, chars, colours);
        EXPECT_EQ(Visible(chars), c.visible);
        EXPECT_EQ(colours, c.colours);
    }
    std::u32string chars;
    std::vector<Color> colours;
    ParseRichText("<#FF0000>x</color>", false, kBase, chars, colours);
    EXPECT_EQ(Visible(chars), "<#FF0000>x</color>");
}

TEST(RichText, SizeTagsNestWithColourAndMalformedOnesStayText) {
    // The first number is an absolute size, with 0 meaning the label's own; the second is a factor
    // on it. So 50% inside size 40 becomes {20, 1}, while 50% inside 50% has no absolute size to
    // work on and becomes {0, 0.25}.
    const TextSize def{}, s20{20, 1}, s30{30, 1}, half{0, 0.5f};
    struct Case {
        const char* markup;
        const char* visible;
        std::vector<TextSize> sizes;  // per visible character; empty: no size tag at all
        std::vector<Color> colours;   // empty: not checked
    } cases[] = {
        {"a<size=20>b</size>c", "abc", {def, s20, def}, {}},
        {"<size=\"30\">x</size>", "x", {s30}, {}},
        {"<size=50%>h</size>", "h", {half}, {}},
        {"<size=40><size=50%>q</size>r</size>", "qr", {s20, {40, 1}}, {}},  // a percentage of the enclosing size
        {"<size=50%><size=50%>q</size></size>", "q", {{0, 0.25f}}, {}},
        {"<size=20>open", "open", std::vector<TextSize>(4, s20), {}},
        {"x</size>y", "xy", {}, {}},
        // Each kind closes its own innermost tag, however they cross.
        {"<#FF0000>r<size=20>R</color>s</size>w", "rRsw", {def, s20, s20, def}, {kRed, kRed, kBase, kBase}},
        {"<size=20><#0000FF>b</size>B</color>", "bB", {s20, def}, {kBlue, kBlue}},
        {"<size=12.5>d</size>", "d", {{12.5f, 1}}, {}},
        // Malformed: ordinary text, as a malformed colour tag is.
        {"<size=>a", "<size=>a", {}, {}},
        {"<size=abc>a", "<size=abc>a", {}, {}},
        {"<size=0>a", "<size=0>a", {}, {}},
        {"<size=-5>a", "<size=-5>a", {}, {}},
        {"<size=1e3>a", "<size=1e3>a", {}, {}},
        {"<size=2000>a", "<size=2000>a", {}, {}},
        {"<size=1.2.3>a", "<size=1.2.3>a", {}, {}},
        {"<size=%>a", "<size=%>a", {}, {}},
        {"<size 30>a", "<size 30>a", {}, {}},
        {"<size=30", "<size=30", {}, {}},
        {"a<size=x>b<size=20>c", "a<size=x>bc", {def, def, def, def, def, def, def, def, def, def, s20}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        const Rich r = Parse(c.markup);
        EXPECT_EQ(Visible(r.chars), c.visible);
        // The list is empty until a valid size tag applies to a character; from then on it covers
        // the whole text, including what came before. In the last row the ten characters up to b
        // get the default and c gets 20.
        EXPECT_EQ(r.sizes, c.sizes);
        if (!c.colours.empty()) {
            EXPECT_EQ(r.colours, c.colours);
        }
    }
    const Rich plain = Parse("<size=20>x</size>", false);
    EXPECT_EQ(Visible(plain.chars), "<size=20>x</size>");
    EXPECT_TRUE(plain.sizes.empty());
    std::u32string chars;
    std::vector<Color> colours;
    ParseRichText("<size=20>x</size>", true, kBase, chars, colours);  // without sizes: the tags still go
    EXPECT_EQ(Visible(chars), "x");
}

TEST(RichText, InvalidUtf8BecomesReplacementCharacters) {
    // C3 announces a second byte, but the bracket is not one, so C3 alone is replaced and the
    // bracket is kept. E4 BD A0 is a valid 你, and FF cannot occur in UTF-8 at all.
    const std::u32string s = DecodeUtf8("a\xC3(b\xE4\xBD\xA0\xFF");
    EXPECT_EQ(s, std::u32string(U"a\uFFFD(b你\uFFFD"));
    EXPECT_EQ(EncodeUtf8(U"你好x"), "你好x");
}

TEST(TextLayout, CountsCharactersAndWordsWithoutMarkup) {
    FakeMetrics m;
    std::u32string chars;
    std::vector<Color> colours;
    ParseRichText("The <#FF0000>three</color> hunters\nran", true, kBase, chars, colours);
    TextLayoutResult r;
    LayoutText(m, chars, colours, {}, r);
    // The visible text is "The three hunters", a line break and "ran": 17 + 1 + 3 = 21. Indices
    // refer to this text without its tags.
    EXPECT_EQ(r.characterCount, 21);  // spaces and the line break count
    ASSERT_EQ(r.WordCount(), 4);
    EXPECT_EQ(r.words[1].first, 4);
    // The last index is inclusive: "three" occupies characters 4 to 8.
    EXPECT_EQ(r.words[1].last, 8);
    EXPECT_EQ(r.words[3].first, 18);
}

TEST(TextLayout, WrapsAtSpacesBetweenCjkCharactersAndInsideLongWords) {
    FakeMetrics m;
    struct Case {
        const char* text;
        float width;  // in ems (size 10)
        std::vector<std::string> lines;
    } cases[] = {
        {"aa bb cc", 5.5f, {"aa bb ", "cc"}},  // 2 + 0.5 + 2 fits; the space hangs
        {"aa bb cc", 4.4f, {"aa ", "bb ", "cc"}},
        {"abcdefgh", 3, {"abc", "def", "gh"}},  // no break chance: between characters
        {"你好世界", 3, {"你好世", "界"}},
        {"你好，世界", 2, {"你", "好，", "世界"}},  // a comma never starts a line
        {"ab\ncd", 100, {"ab", "cd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::u32string chars = DecodeUtf8(c.text);
        TextSettings s;
        s.size = 10;
        // The height is far more than any row needs, so the width alone decides the breaks.
        s.box = {c.width * 10, 1000};
        TextLayoutResult r;
        // In the row with the comma, 你好 would fill the width of 2 exactly, but the comma would
        // then begin the next line. The break therefore moves one character forward and 好 goes
        // down together with the comma.
        LayoutText(m, chars, {}, s, r);
        EXPECT_EQ(Lines(r, chars), c.lines);
    }
}

TEST(TextLayout, AlignsLinesInTheBox) {
    FakeMetrics m;
    const std::u32string chars = U"ab";
    struct Case {
        TextAlign align;
        float x, baseline;
    } cases[] = {
        {TextAlign::UpperLeft, 0, -8},
        {TextAlign::MiddleCenter, 40, -(45 + 8)},  // box 100 x 100, text 20 x 10
        {TextAlign::LowerRight, 80, -(90 + 8)},
    };
    // The baseline is the free height above the text plus the ascent of 8, negated. Centred, that
    // is (100 - 10) / 2 + 8 = 53 down, and the left edge is at (100 - 20) / 2 = 40.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.align));
        TextSettings s;
        s.size = 10;
        s.box = {100, 100};
        s.align = c.align;
        TextLayoutResult r;
        LayoutText(m, chars, {}, s, r);
        ASSERT_EQ(r.glyphs.size(), 2u);
        EXPECT_FLOAT_EQ(r.glyphs[0].x, c.x);
        EXPECT_FLOAT_EQ(r.glyphs[0].y, c.baseline);
    }
}

TEST(TextLayout, BestFitTakesTheLargestSizeThatFitsAndLineSpacingCounts) {
    FakeMetrics m;
    const std::u32string chars = U"abcdefghij";  // 10 ems
    TextSettings s;
    s.box = {100, 20};
    s.wrap = false;
    TextLayoutResult r;
    // Filling the box exactly still counts as fitting: size 10 needs all 100 units, and size 11
    // would need 110.
    EXPECT_EQ(LayoutBestFit(m, chars, {}, s, 4, 40, r), 10);  // 10 ems in 100 units
    EXPECT_TRUE(r.fits);
    s.wrap = true;
    s.box = {100, 100};
    // Wrapped: size 25 gives 4 per line, 3 lines, height 0.8 + 0.2 + 2 = 3 ems = 75; size 26
    // gives 3 per line, 4 lines, 4 ems = 104 > 100.
    EXPECT_EQ(LayoutBestFit(m, chars, {}, s, 4, 40, r), 25);
    // The result describes the layout at the returned size, not at the last size tried.
    EXPECT_EQ(r.lineCount, 3);
    // Nothing fits: the minimum.
    s.box = {5, 5};
    // The return value alone cannot tell a minimum that fits from one that does not; r.fits does.
    EXPECT_EQ(LayoutBestFit(m, chars, {}, s, 8, 40, r), 8);
    EXPECT_FALSE(r.fits);
    // Line spacing 2: the second baseline is two line heights down.
    s = {};
    s.size = 10;
    s.lineSpacing = 2;
    s.box = {1000, 1000};
    LayoutText(m, U"a\nb", {}, s, r);
    // The line break has no glyph, so glyph 1 is the b.
    EXPECT_FLOAT_EQ(r.glyphs[1].y - r.glyphs[0].y, -20);
    // The first line's ascent, the last line's descent and one step of 2 * 10 between the
    // baselines; the extra spacing is not added above the first line or below the last.
    EXPECT_FLOAT_EQ(r.height, 8 + 2 + 20);
}

// All glyphs of a line share one baseline, set by the largest ascent on it. In the second row the
// small a sits at -24 beside the 30-unit b, although on its own it would sit at -8.
TEST(TextLayout, SizedRunsTakeTheirWidthAndTheLargestSizeSetsTheLine) {
    FakeMetrics m;  // advance one em, ascent 0.8, descent 0.2, line height 1 em
    struct Case {
        const char* markup;
        float boxWidth;
        float width, height;
        std::vector<float> baselines;  // per glyph
        std::vector<float> sizes;      // per glyph
    } cases[] = {
        {"ab", 1000, 20, 10, {-8, -8}, {10, 10}},
        {"a<size=30>b</size>", 1000, 40, 30, {-24, -24}, {10, 30}},
        {"<size=50%>ab</size>", 1000, 10, 5, {-4, -4}, {5, 5}},
        // From one baseline to the next: the upper line's descent, then the lower line's height
        // less its descent.
        {"<size=30>A</size>\nb", 1000, 30, 40, {-24, -(24 + 6 + 10 - 2)}, {30, 10}},
        {"a\n<size=30>B</size>", 1000, 30, 40, {-8, -(8 + 2 + 30 - 6)}, {10, 30}},
        {"a\nb", 1000, 10, 20, {-8, -18}, {10, 10}},
        // Wrapping measures the sized run: "aa " and a 30-unit b do not fit 40 units together.
        {"aa <size=30>b</size>", 40, 30, 10 + 30, {-8, -8, -8, -(8 + 2 + 30 - 6)}, {10, 10, 10, 30}},
        {"aa b", 40, 35, 10, {-8, -8, -8, -8}, {10, 10, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        const Rich rich = Parse(c.markup);
        TextSettings s;
        s.size = 10;
        s.box = {c.boxWidth, 1000};
        TextLayoutResult r;
        // The size list is empty for rows without a size tag, and the text then takes the size
        // from the settings.
        LayoutText(m, rich.chars, rich.colours, s, r, &rich.sizes);
        EXPECT_FLOAT_EQ(r.width, c.width);
        EXPECT_FLOAT_EQ(r.height, c.height);
        std::vector<float> baselines, glyphSizes;
        // Spaces are among the glyphs and line breaks are not, which is why "aa b" lists four
        // baselines and "a\nb" only two.
        for (const LaidGlyph& g : r.glyphs) {
            baselines.push_back(g.y);
            glyphSizes.push_back(g.size);
        }
        EXPECT_EQ(baselines, c.baselines);
        EXPECT_EQ(glyphSizes, c.sizes);
    }
}

TEST(TextLayout, BestFitScalesRelativeRunsAndKeepsSizedOnes) {
    FakeMetrics m;
    TextSettings s;
    s.box = {100, 1000};
    s.wrap = false;
    struct Case {
        const char* markup;
        float size;
    } cases[] = {
        {"abbb", 25},                   // 4 ems
        {"<size=40>a</size>bb", 30},    // 40 + 2 ems
        {"<size=300%>a</size>bb", 20},  // 5 ems
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        const Rich rich = Parse(c.markup);
        TextLayoutResult r;
        // An absolute size takes a fixed share of the width and the rest scales. With 40 units
        // taken, two characters share the remaining 60, giving 30; a 300% run counts as three
        // characters, so 100 / (3 + 2) = 20.
        EXPECT_EQ(LayoutBestFit(m, rich.chars, rich.colours, s, 4, 60, r, &rich.sizes), c.size);
        EXPECT_TRUE(r.fits);
    }
}

TEST(LabelLayout, RelaysOutOnlyOnChangeAndNotifiesListeners) {
    World w;
    FakeMetrics m;
    Node* n = w.CreateNode("Label");
    n->SetSize({100, 40});
    Label& l = n->Add<Label>();
    // This world has no platform to supply metrics, so the label is given its own before anything
    // is measured.
    l.SetMetrics(&m);
    l.Text = "<#FF0000>12</color> days";
    int notified = 0;
    // The listener asks the label for its count while it is being notified, so the layout has to
    // be complete by then.
    l.AddLayoutListener([&](Label& x) { notified = x.CharacterCount(); });
    // Asking for the count is enough to bring the layout up to date; no frame and no call to
    // Layout() come first.
    EXPECT_EQ(l.CharacterCount(), 7);
    EXPECT_EQ(l.WordCount(), 2);
    EXPECT_EQ(notified, 7);
    const int version = l.LayoutVersion();
    const int calls = m.calls;
    l.Layout();
    l.MaxVisibleCharacters = 3;  // the typewriter does not change the layout
    l.Layout();
    EXPECT_EQ(l.LayoutVersion(), version);
    EXPECT_EQ(m.calls, calls);
    // A new box can move the line breaks, so it makes the layout stale just as new text does. The
    // version rises by exactly one for it.
    n->SetSize({50, 40});
    l.Layout();
    EXPECT_EQ(l.LayoutVersion(), version + 1);
    l.Text = "x";
    EXPECT_EQ(l.CharacterCount(), 1);
    EXPECT_EQ(notified, 1);
    // Best fit through the label: 1 em into a box of 50 x 40 with sizes up to 72.
    l.BestFit = true;
    l.MaxSize = 72;
    // The height decides here: one line is 1 em high, so 40 is the limit, although the width would
    // allow 50.
    EXPECT_EQ(l.UsedFontSize(), 40);
}

TEST(LabelLayout, HeadlessLabelsMeasureWithApproximateMetrics) {
    World w;
    HeadlessPlatform p;
    w.SetPlatform(&p);
    Node* n = w.CreateNode("Label");
    Label& l = n->Add<Label>();
    l.Text = "你好 ok";
    // No metrics are set on this label, and the count is available before the first frame.
    EXPECT_EQ(l.CharacterCount(), 5);
    w.Frame(1.f / 60);  // draws through the null renderer without glyphs
    EXPECT_EQ(l.WordCount(), 2);
}

namespace {
// A null renderer whose glyphs exist: each is px/2 wide and px high, and the glyph requests and the
// height of each drawn glyph quad (screen pixels) are kept.
class GlyphRecorder : public NullRenderer {
public:
    // Returning true reports the glyph as available, so that the label goes on to draw it. The
    // requested size is noted first and serves as a record of rasterising.
    bool Glyph(char32_t, int pixelSize, GlyphImage& out) override {
        requested.push_back(pixelSize);
        out.texture = 7;
        out.src = {0, 0, float(pixelSize) / 2, float(pixelSize)};
        out.offset = {0, float(pixelSize)};
        out.size = {float(pixelSize) / 2, float(pixelSize)};
        return true;
    }
    Vec2 TextureSize(int) const override { return {256, 256}; }
    void DrawGeometry(int, const Vertex* v, int vertexCount, const int*, int) override {
        // A glyph is four vertices, and those at i and i + 2 lie on opposite horizontal edges, so
        // their difference in y is the height on screen.
        for (int i = 0; i + 3 < vertexCount; i += 4) quads.push_back(v[i].pos.y - v[i + 2].pos.y);
    }
    using NullRenderer::DrawGeometry;
    std::vector<int> requested;
    std::vector<float> quads;
};
class RecordingPlatform : public HeadlessPlatform {
public:
    // The recorder is handed out here and also used by Draw, so glyph requests and drawn quads end
    // up in the same object.
    Renderer* GetRenderer() override { return &recorder; }
    void Draw(World& w) override { SceneDrawer::Draw(w, recorder); }
    GlyphRecorder recorder;
};
}  // namespace

TEST(LabelLayout, SizedRunsDrawAtTheirSizeAndAnUnchangedLabelIsNotLaidOutOrRasterisedAgain) {
    RecordingPlatform p;
    World w;
    w.SetPlatform(&p);
    w.CreateNode("Camera")->Add<Camera2D>();  // one world unit a pixel
    Node* n = w.CreateNode("Label");
    n->SetSize({600, 200});
    Label& l = n->Add<Label>();
    l.FontSize = 20;
    l.Text = "a<size=60><#FF0000>b</color></size>";
    w.Frame(1.f / 60);
    // With one world unit to a pixel, the font sizes 20 and 60 are also the pixel sizes asked for,
    // one request for each character.
    EXPECT_EQ(p.recorder.requested, (std::vector<int>{20, 60}));
    EXPECT_EQ(p.recorder.quads, (std::vector<float>{20, 60}));
    const int version = l.LayoutVersion();
    // Cleared so that the checks below see nothing but the three unchanged frames.
    p.recorder.requested.clear();
    p.recorder.quads.clear();
    w.RunFrames(3, 1.f / 60);
    EXPECT_EQ(l.LayoutVersion(), version);
    EXPECT_TRUE(p.recorder.requested.empty());
    // Two glyphs in three frames make six quads: the label is still drawn in every frame, but from
    // glyphs it already has.
    EXPECT_EQ(p.recorder.quads.size(), 6u);
    // Text that changes only its sized run is laid out anew.
    l.Text = "a<size=30>b</size>";
    w.Frame(1.f / 60);
    EXPECT_EQ(l.LayoutVersion(), version + 1);
    // A new layout asks for all its glyphs again, including the a whose size of 20 did not change.
    EXPECT_EQ(p.recorder.requested, (std::vector<int>{20, 30}));
}
