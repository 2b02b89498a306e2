/*
 * Loads a recipe XML document and reads typed values from its elements, turning bad input into a
 * RecipeError that starts with path and line. The constructor indexes where each line begins, and
 * errors about a node look up its byte offset in that index. Attrs wraps one element: it refuses
 * unexpected attributes first, then its getters convert text through ParseFloat and ParseColor and
 * report failures through the XmlFile it refers to, which must outlive it.
 */
#include "tools/contentbuilder/XmlFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "tools/contentbuilder/RecipeError.h"

namespace cb {

std::vector<std::string> Words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// On false, out may still have changed: "12px" stores 12 before the leftover text is noticed.
bool ParseFloat(std::string_view text, float& out) {
    if (text.empty()) return false;
    // from_chars accepts a leading minus but no plus, so the plus is dropped here.
    if (text.front() == '+') text.remove_prefix(1);
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    // The end check refuses trailing text, and isfinite refuses "inf" and "nan", which from_chars
    // accepts.
    return ec == std::errc() && p == end && std::isfinite(out);
}

static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseColor(std::string_view text, Color& out) {
    if (text.size() < 2 || text[0] != '#') return false;
    text.remove_prefix(1);
    // Checking all digits first keeps HexDigit's -1 out of the arithmetic below.
    for (char c : text)
        if (HexDigit(c) < 0) return false;
    auto pair = [&](std::size_t i) { return (HexDigit(text[i]) * 16 + HexDigit(text[i + 1])) / 255.0f; };
    if (text.size() == 3) {
        // Dividing one digit by 15 equals doubling it: 8 gives 8/15, the same as 88 hex, 136/255.
        out = {HexDigit(text[0]) / 15.0f, HexDigit(text[1]) / 15.0f, HexDigit(text[2]) / 15.0f, 1};
        return true;
    }
    if (text.size() == 6 || text.size() == 8) {
        out = {pair(0), pair(2), pair(4), text.size() == 8 ? pair(6) : 1.0f};
        return true;
    }
    return false;
}

XmlFile::XmlFile(const std::filesystem::path& path) : m_path(path) {
    // Binary mode keeps the bytes as stored, so parser offsets match the line index.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw RecipeError(path.string() + ": cannot be read");
    std::ostringstream ss;
    ss << in.rdbuf();
    m_text = ss.str();
    // The index must be complete before parsing, since a parse error already needs it.
    m_lineStarts.push_back(0);
    for (std::size_t i = 0; i < m_text.size(); ++i)
        if (m_text[i] == '\n') m_lineStarts.push_back(i + 1);
    pugi::xml_parse_result r = m_doc.load_buffer(m_text.data(), m_text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!r)
        throw RecipeError(path.string() + ":" + std::to_string(LineAtOffset(r.offset)) +
                          ": XML parse error: " + r.description());
    if (!m_doc.document_element()) throw RecipeError(path.string() + ":1: XML document has no root element");
}

int XmlFile::LineAtOffset(std::ptrdiff_t offset) const {
    if (offset < 0) return 1;
    auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), static_cast<std::size_t>(offset));
    return static_cast<int>(it - m_lineStarts.begin());
}

int XmlFile::LineOf(pugi::xml_node node) const { return LineAtOffset(node.offset_debug()); }

std::string XmlFile::Where(pugi::xml_node node) const { return m_path.string() + ":" + std::to_string(LineOf(node)); }

void XmlFile::Fail(pugi::xml_node node, const std::string& message) const {
    throw RecipeError(Where(node) + ": " + message);
}

Attrs::Attrs(const XmlFile& file, pugi::xml_node node, std::initializer_list<const char*> allowed)
    : m_file(file), m_node(node) {
    for (pugi::xml_attribute a : node.attributes()) {
        bool known = std::any_of(allowed.begin(), allowed.end(),
                                 [&](const char* n) { return std::string_view(n) == a.name(); });
        if (!known) Fail(std::string("unknown attribute '") + a.name() + "' on <" + node.name() + ">");
    }
}

bool Attrs::Has(const char* name) const { return static_cast<bool>(m_node.attribute(name)); }

std::string Attrs::Str(const char* name, const std::string& def) const {
    pugi::xml_attribute a = m_node.attribute(name);
    // An attribute that is present but empty yields "", not the default.
    return a ? std::string(a.value()) : def;
}

std::string Attrs::ReqStr(const char* name) const {
    if (!Has(name)) Fail(std::string("<") + m_node.name() + "> needs the attribute '" + name + "'");
    return Str(name);
}

float Attrs::Num(const char* name, float def) const {
    pugi::xml_attribute a = m_node.attribute(name);
    if (!a) return def;
    // Left unset safely for the return, because Fail throws and never comes back.
    float v;
    if (!ParseFloat(a.value(), v)) Fail(std::string("attribute '") + name + "' is not a number: \"" + a.value() + "\"");
    return v;
}

float Attrs::ReqNum(const char* name) const {
    if (!Has(name)) Fail(std::string("<") + m_node.name() + "> needs the attribute '" + name + "'");
    return Num(name, 0);
}

int Attrs::Int(const char* name, int def) const {
    float v = Num(name, static_cast<float>(def));
    // Accepts "2.0" but not "2.5". The size limit keeps the cast below within int range.
    if (v != std::floor(v) || std::fabs(v) > 1e9f) Fail(std::string("attribute '") + name + "' must be a whole number");
    return static_cast<int>(v);
}

// A missing or empty attribute gives an empty vector; "1, 2,3" gives three numbers, as commas
// become spaces first.
std::vector<float> Attrs::Nums(const char* name) const {
    std::vector<float> out;
    std::string s = Str(name);
    std::replace(s.begin(), s.end(), ',', ' ');
    std::istringstream in(s);
    std::string tok;
    while (in >> tok) {
        float v;
        if (!ParseFloat(tok, v)) Fail(std::string("attribute '") + name + "' holds a non-number: \"" + tok + "\"");
        out.push_back(v);
    }
    return out;
}

Color Attrs::Col(const char* name, Color def) const {
    pugi::xml_attribute a = m_node.attribute(name);
    if (!a) return def;
    Color c;
    if (!ParseColor(a.value(), c))
        Fail(std::string("attribute '") + name + "' is not a colour (#RGB, #RRGGBB or #RRGGBBAA): \"" + a.value() +
             "\"");
    return c;
}

}  // namespace cb
