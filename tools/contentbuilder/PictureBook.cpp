/*
 * Reads an XML list of pictures into trees of drawing operations and renders them on demand. The
 * constructor checks every picture element and lets a Reader build its operations; ResolveRefs
 * then links names to definitions, refuses cycles and long chains, and counts the uses of every
 * picture. Take draws a picture on first demand and hands out copies until the last counted use
 * receives the pixels themselves. Draw runs the operations in document order, and these may call
 * Take again for the pictures they use. The counts must therefore match the real number of takes.
 */
#include "tools/contentbuilder/PictureBook.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>

#include "tools/contentbuilder/Fonts.h"
#include "tools/contentbuilder/Raster.h"
#include "tools/contentbuilder/RecipeError.h"
#include "tools/contentbuilder/XmlFile.h"

namespace cb {

namespace {

constexpr float kPi = 3.14159265358979f;

// Deterministic generator for scattered decorations (splitmix64).
class Rng {
public:
    // The seed fixes the whole sequence, so a scatter looks the same on every run.
    explicit Rng(std::uint64_t seed) : m_s(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (m_s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 24 bits, which a float holds exactly; the largest result is (2^24 - 1) / 2^24,
    // so rounding never reaches 1.
    float Unit() { return static_cast<float>(Next() >> 40) / static_cast<float>(1ull << 24); }  // [0, 1)
    float Range(float a, float b) { return a + (b - a) * Unit(); }

private:
    std::uint64_t m_s;
};

}  // namespace

// What an operation needs while drawing: the canvas, and the book for fonts and other pictures. In
// a wrapping picture 200 wide, shifts holds 0, -200 and 200, so a shape hanging over the right
// edge reappears at the left.
struct DrawContext {
    Image& dst;
    PictureBook& book;
    std::vector<float> shifts;  // horizontal copies of every drawing, for pictures that wrap
};

// One drawing step. Resolve runs once all pictures are read, and Refs after that, since it reports
// the pointers Resolve has found. An operation that takes pictures must report them in Refs, once
// per take, or Take runs out of counted uses. Draw is const, so results must not be stored in the
// operation.
class DrawOp {
public:
    virtual ~DrawOp() = default;
    virtual void Draw(DrawContext& ctx) const = 0;
    virtual void Resolve(PictureBook&) {}
    virtual void Refs(std::vector<const PictureDef*>&) const {}  // pictures this drawing uses, once per use
    // Set by ReadOps once the operation exists; used when a reference fails to resolve later.
    int line = 0;
};

bool IsSafeName(const std::string& name) {
    // Accepts 1 to 100 ASCII letters, digits, '_' and '-', not starting with '-'. As '/' is
    // excluded, Find can use it to split a package from a name.
    if (name.empty() || name.size() > 100 || name[0] == '-') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

namespace {

// ---- reading helpers -------------------------------------------------------------------------------------------

std::vector<Vec2> ReadPoints(const Attrs& a, const char* name) {
    std::vector<float> n = a.Nums(name);
    // Two points are enough here; <polygon> raises the minimum to three itself.
    if (n.size() < 4 || n.size() % 2 != 0) a.Fail(std::string("attribute '") + name + "' needs pairs of numbers \"x,y x,y ...\"");
    std::vector<Vec2> pts;
    for (std::size_t i = 0; i < n.size(); i += 2) pts.push_back({n[i], n[i + 1]});
    return pts;
}

std::vector<GradientStop> ReadStops(const Attrs& a) {
    std::vector<std::string> words = Words(a.Str("stops"));
    if (words.size() < 2) a.Fail("attribute 'stops' needs at least two colours (\"#c1 #c2@0.4 #c3\")");
    std::vector<GradientStop> stops;
    std::vector<bool> placed;
    for (const std::string& w : words) {
        GradientStop s;
        std::size_t at = w.find('@');
        // Without '@' the position is npos, and substr(0, npos) yields the whole word.
        if (!ParseColor(w.substr(0, at), s.color)) a.Fail("gradient stop is not a colour: \"" + w + "\"");
        bool has = at != std::string::npos;
        if (has && !ParseFloat(w.substr(at + 1), s.at)) a.Fail("gradient stop position is not a number: \"" + w + "\"");
        stops.push_back(s);
        placed.push_back(has);
    }
    for (std::size_t i = 0; i < stops.size(); ++i)
        if (!placed[i]) stops[i].at = static_cast<float>(i) / (stops.size() - 1);
    for (std::size_t i = 1; i < stops.size(); ++i)
        if (stops[i].at < stops[i - 1].at) a.Fail("gradient stop positions must not go down");
    return stops;
}

Paint::Kind ReadDir(const Attrs& a) {
    std::string d = a.Str("dir", "vertical");
    if (d == "vertical") return Paint::Kind::Vertical;
    if (d == "horizontal") return Paint::Kind::Horizontal;
    if (d == "radial") return Paint::Kind::Radial;
    a.Fail("attribute 'dir' must be vertical, horizontal or radial, not \"" + d + "\"");
}

// fill="#colour" or stops="..." dir="..." (a gradient over the shape's bounds); none when neither is given.
bool ReadPaint(const Attrs& a, Paint& p) {
    // Conflicting or meaningless combinations are refused rather than ignored. When neither paint
    // is given, p is left as it was and the caller decides whether that is acceptable.
    if (a.Has("fill") && a.Has("stops")) a.Fail("give either 'fill' or 'stops', not both");
    if (a.Has("stops")) {
        p.kind = ReadDir(a);
        p.stops = ReadStops(a);
        return true;
    }
    if (a.Has("dir")) a.Fail("attribute 'dir' only goes with 'stops'");
    if (a.Has("fill")) {
        p.kind = Paint::Kind::Solid;
        p.color = a.Col("fill", {});
        return true;
    }
    return false;
}

Look ReadLook(const Attrs& a) {
    Look l;
    // Grey is silently limited to 0..1, whereas a negative brightness is an error. Brightness has
    // no upper limit, since ApplyLook cuts the colours at alpha.
    l.grey = std::clamp(a.Num("grey", 0), 0.0f, 1.0f);
    l.tint = a.Col("tint", {1, 1, 1, 1});
    l.brightness = a.Num("brightness", 1);
    if (l.brightness < 0) a.Fail("attribute 'brightness' must not be negative");
    return l;
}

float ReadOpacity(const Attrs& a) {
    float o = a.Num("opacity", 1);
    if (o < 0 || o > 1) a.Fail("attribute 'opacity' must be between 0 and 1");
    return o;
}

float ReqPositive(const Attrs& a, const char* name) {
    float v = a.ReqNum(name);
    if (v <= 0) a.Fail(std::string("attribute '") + name + "' must be greater than 0");
    return v;
}

char32_t ReadCode(const Attrs& a, const std::string& text, Fonts& fonts) {
    std::string t = text;
    if (t.rfind("U+", 0) == 0 || t.rfind("u+", 0) == 0) t = t.substr(2);
    // Six hexadecimal digits at most keep the value at or below FFFFFF, so stoul cannot overflow
    // and the result fits char32_t.
    if (t.empty() || t.size() > 6 || !std::all_of(t.begin(), t.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        a.Fail("emoji code must be a hexadecimal code point such as 1F424, not \"" + text + "\"");
    auto cp = static_cast<char32_t>(std::stoul(t, nullptr, 16));
    // Asking the font while reading means a missing emoji stops the build here instead of turning
    // up during drawing.
    if (!fonts.HasEmoji(cp)) a.Fail("emoji U+" + t + " is not in the emoji font");
    return cp;
}

Image WithLook(const Image& src, const Look& look) {
    // Works on a copy because the emoji picture passed in is the shared one in the font cache.
    Image copy = src;
    copy.ApplyLook(look);
    return copy;
}

// ---- drawing operations ----------------------------------------------------------------------------------------

using LocalSdf = std::function<float(float, float)>;

// A shape given by a distance function: negative inside, positive outside, in pixels. The bounds
// say where FillShape has to look, so they must enclose the shape, and sdf takes picture
// coordinates without any wrap shift.
class ShapeOp : public DrawOp {
public:
    Box bounds;
    LocalSdf sdf;
    bool hasFill = false;
    Paint fill;
    bool hasStroke = false;
    Color stroke;
    float strokeWidth = 0;
    float opacity = 1;
    bool shifted = true;  // full-canvas fills ignore wrapping

    void Draw(DrawContext& ctx) const override {
        std::vector<float> once{0};
        for (float s : shifted ? ctx.shifts : once) {
            Box b{bounds.x0 + s, bounds.y0, bounds.x1 + s, bounds.y1};
            // A copy that lies fully left or right of the canvas has nothing to paint.
            if (b.x1 < 0 || b.x0 > ctx.dst.W()) continue;
            Paint p = fill;
            // A gradient with its own box must travel with the copy, or its colours would slide
            // across the shape. The change goes to the local p, as the stored paint serves all
            // copies.
            if (p.hasBox) p.box.x0 += s, p.box.x1 += s;
            // The copy moves right by s because the function is asked about x - s. With a circle
            // at 195 in a 200 wide picture and s = -200, pixel 3 is tested at 203 and falls 8
            // pixels from the centre.
            FillShape(
                ctx.dst, b, [&](float x, float y) { return sdf(x - s, y); }, hasFill ? &p : nullptr,
                hasStroke ? &stroke : nullptr, strokeWidth, opacity);
        }
    }
};

void ReadStroke(const Attrs& a, ShapeOp& op) {
    op.hasStroke = a.Has("stroke");
    op.stroke = a.Col("stroke", {0, 0, 0, 1});
    // A stroke without a width is 4 pixels wide; a width without a stroke is refused below.
    op.strokeWidth = a.Num("stroke-width", op.hasStroke ? 4 : 0);
    if (a.Has("stroke-width") && !op.hasStroke) a.Fail("attribute 'stroke-width' needs 'stroke'");
    if (op.strokeWidth < 0) a.Fail("attribute 'stroke-width' must not be negative");
}

// Reads the paint attributes that shapes share. The caller still has to set bounds and sdf before
// the operation can be drawn.
std::unique_ptr<ShapeOp> ReadShapeCommon(const Attrs& a, bool needPaint) {
    auto op = std::make_unique<ShapeOp>();
    op->hasFill = ReadPaint(a, op->fill);
    ReadStroke(a, *op);
    op->opacity = ReadOpacity(a);
    if (needPaint && !op->hasFill && !op->hasStroke) a.Fail(std::string("<") + a.Node().name() + "> needs 'fill', 'stops' or 'stroke'");
    return op;
}

#define SHAPE_ATTRS "fill", "stops", "dir", "stroke", "stroke-width", "opacity"

// Placement shared by operations that draw a finished picture. Subclasses interpret it: text keeps
// its anchor point in cx and cy, while UseOp is placed by a box of its own.
class ImageOp : public DrawOp {
public:
    float cx = 0, cy = 0, size = 0, rot = 0, opacity = 1;
    bool flip = false;
    Look look;
};

class EmojiOp : public ImageOp {
public:
    char32_t code = 0;
    void Draw(DrawContext& ctx) const override {
        const Image& raw = ctx.book.FontSet().Emoji(code);
        Image styled;
        const Image* img = &raw;
        // The cached picture is drawn directly when no filter applies; otherwise a filtered copy
        // takes its place, and styled must live until the last DrawImage.
        if (!look.IsPlain()) styled = WithLook(raw, look), img = &styled;
        // Scales the longer side to size and keeps the proportions: a 100x50 emoji at size 40 gets
        // k = 0.4 and covers 40x20. A negative horizontal scale mirrors it.
        float k = size / std::max(img->W(), img->H());
        for (float s : ctx.shifts) DrawImage(ctx.dst, *img, cx + s, cy, flip ? -k : k, k, rot, opacity);
    }
};

class TextOp : public ImageOp {
public:
    std::string text;
    int px = 32;
    bool bold = false;
    Color color{1, 1, 1, 1};
    int outline = 0;
    Color outlineColor{0, 0, 0, 1};
    int align = 0;  // -1 left edge at x, 0 centred, 1 right edge at x
    void Draw(DrawContext& ctx) const override {
        Image img = ctx.book.FontSet().Text(text, px, bold, color, outline, outlineColor);
        int x0, y0, x1, y1;
        // Text without visible pixels draws nothing. Otherwise the picture is cut to what is
        // visible, so alignment follows the ink and not the font's spacing; the +1 is there
        // because the bounds are inclusive.
        if (!img.AlphaBounds(x0, y0, x1, y1)) return;
        img = img.Cropped(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
        img.ApplyLook(look);
        float w = img.W(), h = img.H();
        // For text 60 wide at x = 100, left alignment starts at 100, centring at 70 and right
        // alignment at 40.
        float left = align < 0 ? cx : align > 0 ? cx - w : cx - w / 2;
        float top = cy - h / 2;
        if (rot == 0) left = std::round(left), top = std::round(top);  // keep unturned text on whole pixels
        // DrawImage wants a centre, so half the size is added back to the corner.
        for (float s : ctx.shifts) DrawImage(ctx.dst, img, left + w / 2 + s, top + h / 2, flip ? -1 : 1, 1, rot, opacity);
    }
};

// Draws another picture of the book into the box x, y, w, h. The reference is a name until Resolve
// fills in def; Refs and Draw both depend on that.
class UseOp : public ImageOp {
public:
    std::string ref;
    float x = 0, y = 0, w = 0, h = 0;
    const PictureDef* def = nullptr;
    void Refs(std::vector<const PictureDef*>& out) const override { out.push_back(def); }
    void Resolve(PictureBook& book) override {
        std::string why;
        def = book.Find(ref, why);
        if (!def) throw RecipeError(book.File().Path().string() + ":" + std::to_string(line) + ": " + why);
    }
    void Draw(DrawContext& ctx) const override {
        // Consumes one counted use, so it stands outside the loop: the wrapped copies share a
        // single take, matching the single entry from Refs.
        Image img = ctx.book.Take(*def);
        img.ApplyLook(look);
        // The axes scale separately, so the box may distort the picture: 100x50 into 200x200 gives
        // factors 2 and 4.
        float sx = w / img.W(), sy = h / img.H();
        for (float s : ctx.shifts) DrawImage(ctx.dst, img, x + w / 2 + s, y + h / 2, flip ? -sx : sx, sy, rot, opacity);
    }
};

// Many small decorations whose places were all chosen while reading, so drawing involves no
// chance. An item's pick indexes codes for emoji and colors for the other kinds, and its size is
// the longer side or the diameter.
class ScatterOp : public DrawOp {
public:
    struct Item {
        float x, y, size, rot;
        std::size_t pick;
    };
    enum class Kind { Emoji, Circle, Star } kind = Kind::Emoji;
    std::vector<char32_t> codes;
    std::vector<Color> colors;
    std::vector<Item> items;
    int tips = 5;
    float opacity = 1;
    Look look;
    void Draw(DrawContext& ctx) const override {
        for (const Item& it : items) {
            if (kind == Kind::Emoji) {
                // A copy per item, because Emoji returns the shared cached picture and the filter
                // changes pixels.
                Image img = ctx.book.FontSet().Emoji(codes[it.pick]);
                img.ApplyLook(look);
                float k = it.size / std::max(img.W(), img.H());
                for (float s : ctx.shifts) DrawImage(ctx.dst, img, it.x + s, it.y, k, k, it.rot, opacity);
                continue;
            }
            Paint p;
            p.color = colors[it.pick];
            for (float s : ctx.shifts) {
                float cx = it.x + s, r = it.size / 2;
                // Skips copies wholly outside the canvas before any polygon is built.
                if (cx + r < 0 || cx - r > ctx.dst.W()) continue;
                Box b{cx - r, it.y - r, cx + r, it.y + r};
                if (kind == Kind::Circle) {
                    FillShape(ctx.dst, b, [&](float x, float y) { return SdfCircle(x, y, cx, it.y, r); }, &p, nullptr, 0, opacity);
                } else {
                    std::vector<Vec2> pts;
                    // Points alternate between the outer radius and 0.45 of it. Five tips make ten
                    // points 36 degrees apart, starting straight up and going clockwise.
                    for (int i = 0; i < tips * 2; ++i) {
                        float ang = (it.rot + i * 180.0f / tips) * kPi / 180, rr = i % 2 ? r * 0.45f : r;
                        pts.push_back({cx + std::sin(ang) * rr, it.y - std::cos(ang) * rr});
                    }
                    FillShape(ctx.dst, b, [&](float x, float y) { return SdfPolygon(x, y, pts); }, &p, nullptr, 0, opacity);
                }
            }
        }
    }
};

// Groups children so that opacity, filters, blur and shadow act on their combined picture. At
// opacity 0.5, overlapping children do not show through one another as they would if faded singly.
class LayerOp : public DrawOp {
public:
    std::vector<std::unique_ptr<DrawOp>> children;
    float opacity = 1, blur = 0;
    Look look;
    bool hasShadow = false;
    float shadowDx = 0, shadowDy = 0, shadowBlur = 0;
    Color shadowColor{0, 0, 0, 0.35f};
    void Resolve(PictureBook& book) override {
        // References inside the layer are linked through here, and Refs below reports them the
        // same way; both must reach all children for the use counts to be right.
        for (auto& c : children) c->Resolve(book);
    }
    void Refs(std::vector<const PictureDef*>& out) const override {
        for (const auto& c : children) c->Refs(out);
    }
    void Draw(DrawContext& ctx) const override {
        Image tmp(ctx.dst.W(), ctx.dst.H());
        // The inner canvas has the size of the outer one and the same shifts, so coordinates and
        // wrapping work unchanged inside a layer.
        DrawContext inner{tmp, ctx.book, ctx.shifts};
        for (const auto& c : children) c->Draw(inner);
        // The order matters: the filter comes first, then the blur, and the shadow is made from
        // the alpha that both leave behind.
        tmp.ApplyLook(look);
        if (blur > 0) tmp.BoxBlur(blur);
        if (hasShadow) {
            Image sh(tmp.W(), tmp.H());
            Px c = Premul(shadowColor);
            for (int y = 0; y < tmp.H(); ++y)
                for (int x = 0; x < tmp.W(); ++x) {
                    float a = tmp.At(x, y).a;
                    // The shadow is the layer's silhouette in one colour. With the default shadow
                    // alpha of 0.35, a pixel of alpha 0.5 casts a shadow of 0.175.
                    sh.At(x, y) = {c.r * a, c.g * a, c.b * a, c.a * a};
                }
            if (shadowBlur > 0) sh.BoxBlur(shadowBlur);
            // Goes down before the layer so that the layer covers it. Offsets are rounded to whole
            // pixels, and the layer's opacity fades the shadow too.
            ctx.dst.Composite(sh, opacity, static_cast<int>(std::lround(shadowDx)), static_cast<int>(std::lround(shadowDy)));
        }
        ctx.dst.Composite(tmp, opacity);
    }
};

// ---- the element readers ---------------------------------------------------------------------------------------

struct Reader {
    const XmlFile& file;
    Fonts& fonts;
    // Many elements use these as defaults, so leaving out w and h usually means the full picture.
    int width, height;  // the picture being read
    int depth = 0;      // layers around the element being read

    std::vector<std::unique_ptr<DrawOp>> ReadOps(pugi::xml_node parent) {
        // Reading, resolving and drawing recurse once per layer (and drawing keeps a whole
        // picture per level): a nesting no recipe needs is refused before it can exhaust either.
        if (depth > PictureBook::kMaxLayerDepth)
            file.Fail(parent, "layers nest deeper than " + std::to_string(PictureBook::kMaxLayerDepth) + " levels");
        std::vector<std::unique_ptr<DrawOp>> ops;
        for (pugi::xml_node n : parent.children()) {
            // Stray text is an error, while comments and other non-element nodes are skipped by
            // the next line.
            if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) file.Fail(n, "unexpected text inside <" + std::string(parent.name()) + ">");
            if (n.type() != pugi::node_element) continue;
            std::unique_ptr<DrawOp> op = ReadOp(n);
            op->line = file.LineOf(n);
            ops.push_back(std::move(op));
        }
        return ops;
    }

    // Turns one element into its operation; layers come back through ReadOps. The distance
    // functions outlive this Reader, so they must copy the local values they need. Using width or
    // height inside a [=] closure would capture the Reader's address instead.
    std::unique_ptr<DrawOp> ReadOp(pugi::xml_node n) {
        std::string k = n.name();
        if (k == "fill") {
            Attrs a(file, n, {"color", "opacity"});
            auto op = std::make_unique<ShapeOp>();
            op->bounds = {0, 0, static_cast<float>(width), static_cast<float>(height)};
            // A constant far below zero makes every pixel lie deep inside, so no soft edge appears
            // at the canvas border.
            op->sdf = [](float, float) { return -1e9f; };
            op->hasFill = true;
            op->fill.color = a.Col("color", {1, 1, 1, 1});
            if (!a.Has("color")) a.Fail("<fill> needs the attribute 'color'");
            op->opacity = ReadOpacity(a);
            op->shifted = false;
            return op;
        }
        if (k == "gradient") {
            Attrs a(file, n, {"stops", "dir", "x", "y", "w", "h", "opacity"});
            auto op = std::make_unique<ShapeOp>();
            float x = a.Num("x", 0), y = a.Num("y", 0), w = a.Num("w", width), h = a.Num("h", height);
            op->bounds = {x, y, x + w, y + h};
            op->sdf = [x, y, w, h](float px, float py) {
                // The largest of the four signed side distances is negative only inside the box.
                // For a box from 0 to 100, px = 30 gives -30 and -70, so the nearer side decides.
                return std::max({x - px, px - (x + w), y - py, py - (y + h)});
            };
            op->hasFill = true;
            op->fill.kind = ReadDir(a);
            op->fill.stops = ReadStops(a);
            op->opacity = ReadOpacity(a);
            // A gradient is drawn once even in a wrapping picture, including when it has its own x
            // and w.
            op->shifted = false;
            return op;
        }
        if (k == "rect") {
            Attrs a(file, n, {"x", "y", "w", "h", "radius", SHAPE_ATTRS});
            auto op = ReadShapeCommon(a, true);
            float x = a.ReqNum("x"), y = a.ReqNum("y"), w = ReqPositive(a, "w"), h = ReqPositive(a, "h"), r = a.Num("radius", 0);
            op->bounds = {x, y, x + w, y + h};
            // The distance function takes the centre and half sizes, hence the conversion from
            // corner and size.
            op->sdf = [=](float px, float py) { return SdfRoundRect(px, py, x + w / 2, y + h / 2, w / 2, h / 2, r); };
            return op;
        }
        if (k == "circle") {
            Attrs a(file, n, {"cx", "cy", "r", SHAPE_ATTRS});
            auto op = ReadShapeCommon(a, true);
            float cx = a.ReqNum("cx"), cy = a.ReqNum("cy"), r = ReqPositive(a, "r");
            op->bounds = {cx - r, cy - r, cx + r, cy + r};
            op->sdf = [=](float px, float py) { return SdfCircle(px, py, cx, cy, r); };
            return op;
        }
        if (k == "ellipse") {
            Attrs a(file, n, {"cx", "cy", "rx", "ry", SHAPE_ATTRS});
            auto op = ReadShapeCommon(a, true);
            float cx = a.ReqNum("cx"), cy = a.ReqNum("cy"), rx = ReqPositive(a, "rx"), ry = ReqPositive(a, "ry");
            op->bounds = {cx - rx, cy - ry, cx + rx, cy + ry};
            op->sdf = [=](float px, float py) { return SdfEllipse(px, py, cx, cy, rx, ry); };
            return op;
        }
        if (k == "ring") {
            Attrs a(file, n, {"cx", "cy", "r", "width", "color", "opacity"});
            auto op = std::make_unique<ShapeOp>();
            float cx = a.ReqNum("cx"), cy = a.ReqNum("cy"), r = ReqPositive(a, "r"), w = ReqPositive(a, "width");
            op->bounds = {cx - r, cy - r, cx + r, cy + r};
            // The width grows inwards from r. With r 50 and width 10, a distance of 45 gives -5,
            // inside the band, while 30 gives 10, in the hole.
            op->sdf = [=](float px, float py) { float d = std::hypot(px - cx, py - cy); return std::max(d - r, (r - w) - d); };
            op->hasFill = true;
            op->fill.color = a.Col("color", {1, 1, 1, 1});
            op->opacity = ReadOpacity(a);
            return op;
        }
        if (k == "polygon") {
            Attrs a(file, n, {"points", SHAPE_ATTRS});
            auto op = ReadShapeCommon(a, true);
            std::vector<Vec2> pts = ReadPoints(a, "points");
            if (pts.size() < 3) a.Fail("<polygon> needs at least three points");
            op->bounds = BoundsOf(pts, 0);
            op->sdf = [pts](float px, float py) { return SdfPolygon(px, py, pts); };
            return op;
        }
        if (k == "star") {
            Attrs a(file, n, {"cx", "cy", "r", "inner", "tips", "rotate", "roundness", SHAPE_ATTRS});
            auto op = ReadShapeCommon(a, true);
            float cx = a.ReqNum("cx"), cy = a.ReqNum("cy"), r = ReqPositive(a, "r");
            float inner = a.Num("inner", r * 0.45f), rot = a.Num("rotate", 0), round = a.Num("roundness", 0);
            int tips = a.Int("tips", 5);
            if (tips < 3 || tips > 64) a.Fail("attribute 'tips' must be between 3 and 64");
            std::vector<Vec2> pts;
            for (int i = 0; i < tips * 2; ++i) {
                // Shrink towards the centre by the roundness so that the rounded star keeps its size.
                float ang = (rot + i * 180.0f / tips) * kPi / 180, rr = (i % 2 ? inner : r) - round;
                pts.push_back({cx + std::sin(ang) * rr, cy - std::cos(ang) * rr});
            }
            op->bounds = {cx - r, cy - r, cx + r, cy + r};
            // Subtracting the roundness pushes the outline outwards by that amount. With r 50 and
            // roundness 5 the tips sit at 45 and the rounded outline reaches 50 again, which fits
            // the bounds above.
            op->sdf = [pts, round](float px, float py) { return SdfPolygon(px, py, pts) - round; };
            return op;
        }
        if (k == "line") {
            Attrs a(file, n, {"points", "width", "color", "opacity"});
            auto op = std::make_unique<ShapeOp>();
            std::vector<Vec2> pts = ReadPoints(a, "points");
            float hw = ReqPositive(a, "width") / 2;
            // Points mark the middle of the line, so the bounds grow by half the width on all
            // sides.
            op->bounds = BoundsOf(pts, hw);
            op->sdf = [pts, hw](float px, float py) { return SdfPolyline(px, py, pts, hw); };
            op->hasFill = true;
            op->fill.color = a.Col("color", {0, 0, 0, 1});
            op->opacity = ReadOpacity(a);
            return op;
        }
        if (k == "sector") {
            Attrs a(file, n, {"cx", "cy", "r", "inner", "from", "to", SHAPE_ATTRS});
            auto op = ReadShapeCommon(a, true);
            float cx = a.ReqNum("cx"), cy = a.ReqNum("cy"), r = ReqPositive(a, "r"), inner = a.Num("inner", 0);
            float a0 = a.ReqNum("from"), a1 = a.ReqNum("to");
            // Angles are in degrees and are not wrapped: a sector across the zero direction is
            // written as 350 to 370, as 350 to 10 would be refused.
            if (a1 <= a0 || a1 - a0 >= 360) a.Fail("<sector> needs from < to and less than a full turn");
            op->bounds = {cx - r, cy - r, cx + r, cy + r};
            op->sdf = [=](float px, float py) { return SdfSector(px, py, cx, cy, r, inner, a0, a1); };
            return op;
        }
        if (k == "wave") {
            Attrs a(file, n, {"y", "amp", "period", "phase", "amp2", "period2", "phase2", "side", SHAPE_ATTRS});
            auto op = ReadShapeCommon(a, true);
            // The default period is the picture width and the second one a third of it, so both
            // waves complete whole turns and meet at the edges of a wrapping picture. Other
            // periods join up only if they divide the width.
            float y = a.ReqNum("y"), amp = a.Num("amp", 20), period = a.Num("period", width);
            float phase = a.Num("phase", 0) * kPi / 180, amp2 = a.Num("amp2", 0), period2 = a.Num("period2", width / 3.0f);
            float phase2 = a.Num("phase2", 0) * kPi / 180;
            if (period <= 0 || period2 <= 0) a.Fail("wave periods must be greater than 0");
            std::string side = a.Str("side", "below");
            if (side != "below" && side != "above") a.Fail("attribute 'side' must be below or above");
            bool below = side == "below";
            // The furthest the two waves can move the line together; bounds any tighter would cut
            // off crests.
            float reach = std::fabs(amp) + std::fabs(amp2);
            op->bounds = {0, below ? y - reach : 0, static_cast<float>(width), below ? static_cast<float>(height) : y + reach};
            op->sdf = [=](float px, float py) {
                float w1 = 2 * kPi / period, w2 = 2 * kPi / period2;
                float wy = y + amp * std::sin(px * w1 + phase) + amp2 * std::sin(px * w2 + phase2);
                float slope = amp * w1 * std::cos(px * w1 + phase) + amp2 * w2 * std::cos(px * w2 + phase2);
                // The vertical gap overstates the distance where the curve is steep, so it is
                // divided by the slope's length: a gap of 10 at slope 1 becomes about 7.1. Pixels
                // lower than the curve get a negative value, which is inside for "below".
                float d = (wy - py) / std::sqrt(1 + slope * slope);
                return below ? d : -d;
            };
            return op;
        }
        if (k == "stripes") {
            Attrs a(file, n, {"x", "y", "w", "h", "radius", "width", "gap", "angle", "color", "opacity"});
            auto op = std::make_unique<ShapeOp>();
            float x = a.Num("x", 0), y = a.Num("y", 0), w = a.Num("w", width), h = a.Num("h", height), r = a.Num("radius", 0);
            float sw = ReqPositive(a, "width"), gap = ReqPositive(a, "gap"), ang = a.Num("angle", 0) * kPi / 180;
            op->bounds = {x, y, x + w, y + h};
            op->sdf = [=](float px, float py) {
                float clip = SdfRoundRect(px, py, x + w / 2, y + h / 2, w / 2, h / 2, r);
                // Position measured across the stripes; angle 0 makes them vertical.
                float u = px * std::cos(ang) + py * std::sin(ang), period = sw + gap;
                // Folds the position into the distance from the nearest stripe centre. With width
                // 10 and gap 20, u = 5 gives 0 and ends as -5, inside; u = 28 gives 23, folded to
                // -7, and ends as 2, outside. The first correction is needed because fmod keeps
                // the sign of a negative input.
                float c = std::fmod(u - sw / 2, period);
                if (c < 0) c += period;
                if (c > period / 2) c -= period;
                // The larger of two distances is the intersection, so stripes end at the rounded
                // box.
                return std::max(clip, std::fabs(c) - sw / 2);
            };
            op->hasFill = true;
            op->fill.color = a.Col("color", {1, 1, 1, 1});
            op->opacity = ReadOpacity(a);
            return op;
        }
        if (k == "emoji") {
            Attrs a(file, n, {"code", "cx", "cy", "size", "rotate", "flip", "grey", "tint", "brightness", "opacity"});
            auto op = std::make_unique<EmojiOp>();
            op->code = ReadCode(a, a.ReqStr("code"), fonts);
            ReadImageCommon(a, *op);
            op->size = ReqPositive(a, "size");
            return op;
        }
        if (k == "text") {
            Attrs a(file, n, {"x", "y", "size", "color", "bold", "outline", "outline-color", "align", "rotate", "opacity"});
            auto op = std::make_unique<TextOp>();
            op->text = n.child_value();
            std::u32string cps;
            if (op->text.empty()) a.Fail("<text> has no text");
            // Decoding serves as a check here; the operation keeps the UTF-8 text itself.
            if (!DecodeUtf8(op->text, cps)) a.Fail("<text> is not valid UTF-8");
            op->cx = a.ReqNum("x");
            op->cy = a.ReqNum("y");
            op->px = a.Int("size", 32);
            if (op->px < 4 || op->px > 600) a.Fail("text size must be between 4 and 600");
            op->color = a.Col("color", {1, 1, 1, 1});
            op->bold = a.Int("bold", 0) != 0;
            op->outline = a.Int("outline", 0);
            op->outlineColor = a.Col("outline-color", {0, 0, 0, 1});
            op->rot = a.Num("rotate", 0);
            op->opacity = ReadOpacity(a);
            std::string al = a.Str("align", "center");
            // The value 2 marks an unknown word for the check that follows and never reaches
            // drawing.
            op->align = al == "left" ? -1 : al == "right" ? 1 : al == "center" ? 0 : 2;
            if (op->align == 2) a.Fail("attribute 'align' must be left, center or right");
            return op;
        }
        if (k == "use") {
            Attrs a(file, n, {"picture", "x", "y", "w", "h", "rotate", "flip", "grey", "tint", "brightness", "opacity"});
            auto op = std::make_unique<UseOp>();
            // Only the name is stored, because the picture may be defined further down the file;
            // ResolveRefs looks it up once everything is read.
            op->ref = a.ReqStr("picture");
            ReadImageCommon(a, *op);
            op->x = a.Num("x", 0);
            op->y = a.Num("y", 0);
            op->w = a.Num("w", width);
            op->h = a.Num("h", height);
            if (op->w <= 0 || op->h <= 0) a.Fail("<use> needs a positive w and h");
            return op;
        }
        if (k == "scatter") return ReadScatter(n);
        if (k == "layer") {
            Attrs a(file, n, {"opacity", "grey", "tint", "brightness", "blur", "shadow"});
            auto op = std::make_unique<LayerOp>();
            op->opacity = ReadOpacity(a);
            op->look = ReadLook(a);
            op->blur = a.Num("blur", 0);
            if (a.Has("shadow")) {
                std::vector<std::string> w = Words(a.Str("shadow"));
                // All four words are required, in this order: "4 6 8 #000000" moves the shadow 4
                // right and 6 down and blurs it by 8.
                if (w.size() != 4 || !ParseFloat(w[0], op->shadowDx) || !ParseFloat(w[1], op->shadowDy) ||
                    !ParseFloat(w[2], op->shadowBlur) || !ParseColor(w[3], op->shadowColor))
                    a.Fail("attribute 'shadow' must be \"dx dy blur #colour\"");
                op->hasShadow = true;
            }
            // Counts the nesting for the limit in ReadOps. It is restored afterwards so that
            // layers side by side do not add up.
            ++depth;
            op->children = ReadOps(n);
            --depth;
            return op;
        }
        file.Fail(n, "unknown drawing element <" + k + ">");
    }

    static Box BoundsOf(const std::vector<Vec2>& pts, float pad) {
        // Starts inside out so that the first point sets all four sides; callers pass at least two
        // points.
        Box b{1e9f, 1e9f, -1e9f, -1e9f};
        for (const Vec2& p : pts) b.x0 = std::min(b.x0, p.x), b.y0 = std::min(b.y0, p.y), b.x1 = std::max(b.x1, p.x), b.y1 = std::max(b.y1, p.y);
        return {b.x0 - pad, b.y0 - pad, b.x1 + pad, b.y1 + pad};
    }

    void ReadImageCommon(const Attrs& a, ImageOp& op) {
        op.cx = a.Num("cx", width / 2.0f);
        op.cy = a.Num("cy", height / 2.0f);
        op.rot = a.Num("rotate", 0);
        std::string flip = a.Str("flip", "none");
        if (flip != "none" && flip != "h") a.Fail("attribute 'flip' must be none or h");
        op.flip = flip == "h";
        op.look = ReadLook(a);
        op.opacity = ReadOpacity(a);
    }

    // Makes all random choices for a scatter up front and stores them as items. Nothing is drawn
    // here, so errors in the attributes surface before any picture is rendered.
    std::unique_ptr<DrawOp> ReadScatter(pugi::xml_node n) {
        Attrs a(file, n, {"kind", "codes", "colors", "count", "seed", "x", "y", "w", "h", "size", "perspective", "rotate", "tips", "grey", "tint", "brightness", "opacity"});
        auto op = std::make_unique<ScatterOp>();
        std::string kind = a.Str("kind", "emoji");
        if (kind == "emoji") op->kind = ScatterOp::Kind::Emoji;
        else if (kind == "circle") op->kind = ScatterOp::Kind::Circle;
        else if (kind == "star") op->kind = ScatterOp::Kind::Star;
        else a.Fail("attribute 'kind' must be emoji, circle or star");
        std::size_t choices = 0;
        if (op->kind == ScatterOp::Kind::Emoji) {
            // A code written twice is held twice and is picked about twice as often; the same goes
            // for colours.
            for (const std::string& w : Words(a.ReqStr("codes"))) op->codes.push_back(ReadCode(a, w, fonts));
            choices = op->codes.size();
        } else {
            for (const std::string& w : Words(a.Str("colors", "#FFFFFF"))) {
                Color c;
                if (!ParseColor(w, c)) a.Fail("scatter colour is not a colour: \"" + w + "\"");
                op->colors.push_back(c);
            }
            choices = op->colors.size();
        }
        if (choices == 0) a.Fail("<scatter> needs at least one code or colour");
        int count = a.Int("count", 10);
        if (count < 0 || count > 5000) a.Fail("attribute 'count' must be between 0 and 5000");
        float x = a.Num("x", 0), y = a.Num("y", 0), w = a.Num("w", width), h = a.Num("h", height);
        std::vector<float> size = a.Nums("size");
        // No size means 24 to 48, and a single number means one fixed size.
        if (size.empty()) size = {24, 48};
        if (size.size() == 1) size.push_back(size[0]);
        if (size.size() != 2 || size[0] <= 0 || size[1] < size[0]) a.Fail("attribute 'size' must be \"min max\" with 0 < min <= max");
        bool perspective = a.Int("perspective", 0) != 0;
        float maxRot = a.Num("rotate", 0);
        op->tips = a.Int("tips", 5);
        op->look = ReadLook(a);
        op->opacity = ReadOpacity(a);
        // The arithmetic is unsigned, so a negative or large seed wraps around in a defined way.
        Rng rng(static_cast<std::uint64_t>(a.Int("seed", 1)) * 0x100000001B3ull + 7);
        for (int i = 0; i < count; ++i) {
            ScatterOp::Item it{};
            // The order and number of generator calls decide the result: adding, removing or
            // moving one changes every later item for existing seeds.
            it.x = rng.Range(x, x + w);
            it.y = rng.Range(y, y + h);
            // With perspective, size follows height: for sizes 20 to 60, an item a quarter of the
            // way down gets 30, varied by up to a tenth. Without it, or when h is not positive, t
            // is random; the h test also avoids dividing by zero.
            float t = perspective && h > 0 ? (it.y - y) / h : rng.Unit();
            it.size = (size[0] + (size[1] - size[0]) * t) * (perspective ? rng.Range(0.9f, 1.1f) : 1.0f);
            it.rot = maxRot > 0 ? rng.Range(-maxRot, maxRot) : 0;
            it.pick = static_cast<std::size_t>(rng.Next() % choices);
            op->items.push_back(it);
        }
        // Nearer (lower) decorations cover farther ones.
        if (perspective)
            std::stable_sort(op->items.begin(), op->items.end(), [](const auto& l, const auto& r) { return l.y < r.y; });
        return op;
    }
};

// Takes "640x480"; "640.5x480" fails the floor test. The range is checked before the conversion to
// int, and w and h are written only on success.
bool ParseSize(const std::string& s, int& w, int& h) {
    std::size_t x = s.find('x');
    if (x == std::string::npos) return false;
    float fw, fh;
    if (!ParseFloat(s.substr(0, x), fw) || !ParseFloat(s.substr(x + 1), fh)) return false;
    if (fw != std::floor(fw) || fh != std::floor(fh) || fw < 1 || fh < 1 || fw > 4096 || fh > 4096) return false;
    w = static_cast<int>(fw), h = static_cast<int>(fh);
    return true;
}

}  // namespace

// Reads all pictures first and links them last, so a picture may refer to one defined below it.
// Throwing on the first error leaves no half-read book behind.
PictureBook::PictureBook(const std::filesystem::path& path, Fonts& fonts)
    : m_file(std::make_unique<XmlFile>(path)), m_fonts(fonts) {
    const XmlFile& f = *m_file;
    pugi::xml_node root = f.Root();
    if (std::string(root.name()) != "pictures") f.Fail(root, "the root element must be <pictures>, not <" + std::string(root.name()) + ">");
    for (pugi::xml_node n : root.children()) {
        if (n.type() == pugi::node_pcdata) f.Fail(n, "unexpected text inside <pictures>");
        if (n.type() != pugi::node_element) continue;
        if (std::string(n.name()) != "picture") f.Fail(n, "unknown element <" + std::string(n.name()) + "> (expected <picture>)");
        Attrs a(f, n, {"name", "package", "atlas", "size", "wrap", "from"});
        auto def = std::make_unique<PictureDef>();
        def->line = f.LineOf(n);
        def->name = a.ReqStr("name");
        if (!IsSafeName(def->name)) a.Fail("picture name \"" + def->name + "\" may only hold letters, digits, '_' and '-'");
        def->packages = Words(a.Str("package"));
        for (const std::string& p : def->packages)
            if (!IsSafeName(p)) a.Fail("package tag \"" + p + "\" may only hold letters, digits, '_' and '-'");
        def->atlas = a.Str("atlas");
        if (!def->atlas.empty() && !IsSafeName(def->atlas)) a.Fail("atlas tag \"" + def->atlas + "\" may only hold letters, digits, '_' and '-'");
        if (!ParseSize(a.ReqStr("size"), def->width, def->height)) a.Fail("attribute 'size' must be \"WIDTHxHEIGHT\" in whole pixels (1..4096)");
        std::string wrap = a.Str("wrap", "none");
        if (wrap != "none" && wrap != "x") a.Fail("attribute 'wrap' must be none or x");
        def->wrapX = wrap == "x";
        def->from = a.Str("from");
        // Gets the declared size, which then supplies the defaults for this picture's elements.
        Reader reader{f, fonts, def->width, def->height};
        def->ops = reader.ReadOps(n);
        // A picture without operations is still valid when 'from' supplies its content.
        if (def->ops.empty() && def->from.empty()) a.Fail("picture \"" + def->name + "\" draws nothing");
        for (const auto& other : m_pictures) {
            if (other->name != def->name) continue;
            // Two pictures may share a name only if both carry package tags and have none in
            // common. An untagged one clashes with any namesake, and tags "a b" clash with "b c"
            // over b.
            bool clash = def->packages.empty() || other->packages.empty();
            for (const std::string& p : def->packages)
                clash = clash || std::find(other->packages.begin(), other->packages.end(), p) != other->packages.end();
            if (clash) a.Fail("picture \"" + def->name + "\" is already defined at line " + std::to_string(other->line));
        }
        m_pictures.push_back(std::move(def));
    }
    ResolveRefs();
}

// Defined here, where DrawOp is a complete type and can be deleted through its owners.
PictureBook::~PictureBook() = default;

const PictureDef* PictureBook::Find(const std::string& ref, std::string& whyNot) const {
    std::string pkg, name = ref;
    std::size_t slash = ref.find('/');
    // "farm/hen" looks for hen among pictures tagged farm. A bare name searches everything and
    // must match exactly one picture, otherwise whyNot says what to write. On success whyNot is
    // not touched.
    if (slash != std::string::npos) pkg = ref.substr(0, slash), name = ref.substr(slash + 1);
    std::vector<const PictureDef*> hits;
    for (const auto& d : m_pictures)
        if (d->name == name && (pkg.empty() || std::find(d->packages.begin(), d->packages.end(), pkg) != d->packages.end()))
            hits.push_back(d.get());
    if (hits.size() == 1) return hits[0];
    whyNot = hits.empty() ? "no picture \"" + ref + "\"" : "picture name \"" + ref + "\" is in several packages: write \"package/" + name + "\"";
    return nullptr;
}

// Lists the pictures that drawing d will take, its 'from' picture included. A picture used twice
// appears twice, which the counting in ResolveRefs relies on; the links must be set beforehand.
static std::vector<const PictureDef*> RefsOf(const PictureDef& d) {
    std::vector<const PictureDef*> out;
    if (d.fromDef) out.push_back(d.fromDef);
    for (const auto& op : d.ops) op->Refs(out);
    return out;
}

void PictureBook::ResolveRefs() {
    for (auto& d : m_pictures) {
        if (!d->from.empty()) {
            std::string why;
            d->fromDef = Find(d->from, why);
            if (!d->fromDef) throw RecipeError(m_file->Path().string() + ":" + std::to_string(d->line) + ": " + why);
        }
        for (auto& op : d->ops) op->Resolve(*this);
        // Slots are keyed by the definition's address, so a definition must stay where it is for
        // the life of the book.
        m_slots.emplace(d.get(), std::make_unique<Slot>());
    }
    // Needs the links of all pictures, so it cannot move into the loop above.
    CheckCycles();
    for (const auto& d : m_pictures) {
        // One use for the caller that takes a shipped picture, plus one per reference from other
        // pictures. A shipped picture used by two others starts at 3; one that is neither shipped
        // nor used stays at 0, and taking it would throw.
        if (d->Shipped()) ++m_slots.at(d.get())->usesLeft;
        for (const PictureDef* r : RefsOf(*d)) ++m_slots.at(r)->usesLeft;
    }
}

void PictureBook::CheckCycles() const {
    enum { Unseen, Open, Done };
    struct State {
        int mark = Unseen;
        int height = 0;  // pictures on the longest chain of uses from here, itself included
    };
    std::map<const PictureDef*, State> state;
    std::vector<const PictureDef*> path;
    // Depth-first walk that returns the length of the longest chain from d: if A uses B and B uses
    // C, C gives 1, B 2 and A 3.
    std::function<int(const PictureDef*)> visit = [&](const PictureDef* d) -> int {
        State& st = state[d];
        // Finished pictures answer from the stored height, so shared ones are not walked again.
        if (st.mark == Done) return st.height;
        if (st.mark == Open) {
            std::string chain;
            // An Open picture is on the current path, so the cycle runs from its place there to
            // the end. For A using B using A, this prints "A" -> "B" -> and the message adds the
            // closing "A".
            for (auto it = std::find(path.begin(), path.end(), d); it != path.end(); ++it) chain += "\"" + (*it)->name + "\" -> ";
            throw RecipeError(m_file->Path().string() + ":" + std::to_string(d->line) + ": picture \"" + d->name +
                              "\" uses itself: " + chain + "\"" + d->name + "\"");
        }
        // Stops the walk itself from recursing too deep. The height check further down is still
        // needed for chains that continue through a finished picture, where the path is short but
        // the stored height is large.
        if (path.size() >= size_t(kMaxUseDepth))
            throw RecipeError(m_file->Path().string() + ":" + std::to_string(path.front()->line) + ": picture \"" + path.front()->name +
                              "\" uses pictures (with use or from) nested deeper than " + std::to_string(kMaxUseDepth) + " levels");
        st.mark = Open;
        path.push_back(d);
        int height = 1;
        for (const PictureDef* r : RefsOf(*d)) height = std::max(height, visit(r) + 1);
        // Drawing follows the same chains recursively, one picture in memory per link.
        if (height > kMaxUseDepth)
            throw RecipeError(m_file->Path().string() + ":" + std::to_string(d->line) + ": picture \"" + d->name +
                              "\" uses pictures (with use or from) nested deeper than " + std::to_string(kMaxUseDepth) + " levels");
        path.pop_back();
        state[d] = {Done, height};
        return height;
    };
    // Starts from every picture, since a cycle may be out of reach from the first one.
    for (const auto& d : m_pictures) visit(d.get());
}

Image PictureBook::Draw(const PictureDef& def) {
    Image img(def.width, def.height);
    // The 'from' picture becomes the background, stretched to this picture's size, and the
    // operations paint over it.
    if (def.fromDef) img = Take(*def.fromDef).Resized(def.width, def.height);
    DrawContext ctx{img, *this, {0}};
    // Wrapping adds a copy one picture width to either side, which is enough for drawings that
    // overhang an edge by less than the width.
    if (def.wrapX) ctx.shifts = {0, static_cast<float>(-def.width), static_cast<float>(def.width)};
    for (const auto& op : def.ops) op->Draw(ctx);
    return img;
}

// Hands out a finished picture and uses up one counted use. Drawing happens outside the slot's
// mutex and may take other pictures; CheckCycles has ruled out that it comes back to this one and
// waits for itself. If drawing throws, call_once lets the next caller try again.
Image PictureBook::Take(const PictureDef& def) {
    Slot& slot = *m_slots.at(&def);
    // Threads asking for the same picture wait here for the first one to draw it.
    std::call_once(slot.drawn, [&] { slot.image = Draw(def); });
    // Guards the count and the pixels together, so no thread can copy the image while the last
    // user moves it away.
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (slot.usesLeft <= 0)
        throw std::logic_error("picture \"" + def.name + "\" was taken more often than it is used");
    // The last use takes the pixels themselves and frees the slot.
    return --slot.usesLeft == 0 ? std::move(slot.image) : slot.image;
}

}  // namespace cb
