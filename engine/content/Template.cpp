/*
 * Turns a template's XML into a tree of TemplateNode with typed components, logging problems with
 * their line and reading on where it can. Parse makes the Template and one TemplateReader walks
 * the document: ReadNode recurses through nodes and repeats, ReadComponent matches attributes and
 * child elements to a type's fields, and plain values end in ReadItem. One reader serves the whole
 * document because its limits on elements, field items and text bytes are shared by all of it. A
 * bad piece is mostly left out alone, but malformed XML or a wrong document element leaves the
 * template without a root.
 */
#include "engine/content/Template.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>

#include "engine/core/Log.h"

namespace eng {
namespace {

// The result is a view into the caller's text and must not outlive it.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool IsBlank(std::string_view s) { return Trim(s).empty(); }

// "a; b;c" -> {"a", "b", "c"}; an empty text is an empty list.
std::vector<std::string> SplitList(std::string_view text) {
    std::vector<std::string> out;
    while (true) {
        const size_t semi = text.find(';');
        std::string_view item = Trim(text.substr(0, semi));
        // An empty item is kept when a separator follows it, so "a;;b" gives {"a", "", "b"} and
        // later items hold their positions. One empty item at the end is dropped below: "a;;"
        // gives {"a"}.
        if (!item.empty() || semi != std::string_view::npos) out.emplace_back(item);
        if (semi == std::string_view::npos) break;
        text.remove_prefix(semi + 1);
    }
    // "a;b;" has no item after its last separator.
    if (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

// Expands the first "{a..b}" of an item (recursively for the rest, at most kMaxRangesPerItem of
// them). False when a range is malformed (why says how), or when the items would pass the items or
// bytes left of the template's budget (why empty); both are counted down as items are made.
bool ExpandRanges(const std::string& item, std::vector<std::string>& out, std::string& why, size_t& items, size_t& bytes,
                  int ranges = 0) {
    // Each call replaces one range and leaves the later ones to the recursion, so ranges multiply:
    // "r{1..2}c{1..3}" makes r1c1, r1c2, r1c3, r2c1, r2c2, r2c3.
    for (size_t open = item.find('{'); open != std::string::npos; open = item.find('{', open + 1)) {
        const size_t close = item.find('}', open);
        // A brace that is not closed is plain text, and the item is kept as written.
        if (close == std::string::npos) break;
        const std::string_view inner(item.data() + open + 1, close - open - 1);
        const size_t dots = inner.find("..");
        if (dots == std::string_view::npos) continue;  // "{i}" and friends belong to repeats
        if (ranges == Template::kMaxRangesPerItem) {
            why = "at most " + std::to_string(Template::kMaxRangesPerItem) + " ranges {first..last} in one item";
            return false;
        }
        int a = 0, b = 0;
        // In 64 bits: the span of {INT_MIN..INT_MAX} does not fit an int.
        if (!FieldText::ParseInt(inner.substr(0, dots), a) || !FieldText::ParseInt(inner.substr(dots + 2), b) || b < a ||
            int64_t(b) - int64_t(a) >= int64_t(Template::kExpansionBudget)) {
            why = "a range {first..last} with first <= last, fewer than " + std::to_string(Template::kExpansionBudget) + " apart";
            return false;
        }
        // Counted in 64 bits, because an int would overflow on the step past a last value of
        // INT_MAX.
        for (int64_t i = a; i <= int64_t(b); ++i) {
            std::string one = item.substr(0, open) + std::to_string(i) + item.substr(close + 1);
            // A failure at any depth ends the whole expansion. out may then hold part of the
            // items, which the caller has to drop.
            if (!ExpandRanges(one, out, why, items, bytes, ranges + 1)) return false;
        }
        // The calls above added the finished items; this text still has its range in it and is not
        // one itself.
        return true;
    }
    // Tested for each finished item, so an expansion stops at the first one that does not fit
    // rather than after all are made.
    if (items == 0 || item.size() > bytes) {
        why.clear();  // not a malformed range: the budget is spent
        return false;
    }
    --items;
    bytes -= item.size();
    out.push_back(item);
    return true;
}

// Counts the strings among the values, the reference paths and, through the recursion, the items
// of structs. Values of a fixed size count as nothing.
size_t TextBytes(const std::vector<TemplateField>& fields) {
    size_t n = 0;
    for (const TemplateField& f : fields) {
        for (const FieldValue& v : f.values)
            if (const auto* t = std::get_if<std::string>(&v)) n += t->size();
        for (const std::string& r : f.refs) n += r.size();
        for (const auto& item : f.items) n += TextBytes(item);
    }
    return n;
}

size_t TextBytes(const TemplateNode& n) {
    // Children are left out of the sum, since ReadNode sets textBytes separately on each node it
    // reads.
    size_t bytes = (n.name ? n.name->size() : 0) + (n.tag ? n.tag->size() : 0) + n.templateRef.size();
    for (const auto* list : {&n.components, &n.sets})
        for (const TemplateComponent& c : *list) bytes += TextBytes(c.fields) + c.target.size();
    return bytes;
}

}  // namespace

// Reads one template document. Also the TemplateReport handed to classes' own readers.
class TemplateReader final : public TemplateReport {
public:
    // The offsets are gathered in rising order, which the binary search in LineAt needs.
    TemplateReader(Template& t, std::string_view xml) : m_t(t) {
        for (size_t i = 0; i < xml.size(); ++i)
            if (xml[i] == '\n') m_newlines.push_back(i);
    }

    void Error(const pugi::xml_node& at, std::string_view message) override { m_t.Report(Line(at), message); }

    int LineAt(ptrdiff_t offset) const {
        if (offset < 0) return 0;
        return int(std::upper_bound(m_newlines.begin(), m_newlines.end(), size_t(offset)) - m_newlines.begin()) + 1;
    }
    int Line(const pugi::xml_node& n) const { return LineAt(n.offset_debug()); }

    void Read(std::string_view xml) {
        pugi::xml_document doc;
        // The encoding is fixed rather than guessed, so pugixml does not convert the text first
        // and its byte offsets agree with m_newlines.
        const pugi::xml_parse_result r = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
        if (!r) {
            m_t.Report(LineAt(r.offset), std::string("not well-formed XML: ") + r.description());
            return;
        }
        pugi::xml_node top = doc.document_element();
        if (std::string_view(top.name()) != "template") {
            Error(top, "the document element must be <template>, not <" + std::string(top.name()) + ">");
            return;
        }
        // Reported without stopping: the rest of the document is still read.
        for (pugi::xml_attribute a : top.attributes()) Error(top, "unknown attribute '" + std::string(a.name()) + "' on <template>");
        pugi::xml_node rootEl;
        for (pugi::xml_node c : top.children()) {
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
                if (!IsBlank(c.value())) Error(top, "text inside <template>");
                continue;
            }
            if (c.type() != pugi::node_element) continue;
            const std::string_view n = c.name();
            if ((n == "node" || n == "instance") && !rootEl) {
                rootEl = c;
            } else {
                Error(c, "<template> holds exactly one <node> or <instance>; <" + std::string(n) + "> is left out");
            }
        }
        if (!rootEl) {
            Error(top, "<template> holds no <node>");
            return;
        }
        TemplateNode root;
        // The root counts as level 1, and its children are the first to be asked of DepthAllowed.
        ReadNode(rootEl, root, std::string_view(rootEl.name()) == "instance" ? TemplateNode::Kind::Instance : TemplateNode::Kind::Node, 1);
        // Without a name attribute the root is called after the template, so "UIStart.tmpl" gives
        // "UIStart". An empty attribute counts as a name and stays empty.
        if (!root.name) root.name = m_t.BaseName();
        // Set last: a document given up on above leaves m_root as it was constructed.
        m_t.m_root = std::move(root);
    }

private:
    // This and the next two readers log a refused value themselves, so callers just skip the
    // attribute and the node keeps its default.
    bool ReadBool(const pugi::xml_node& el, std::string_view attr, std::string_view v, bool& out) {
        if (FieldText::ParseBool(v, out)) return true;
        Error(el, "bad value '" + std::string(v) + "' for attribute '" + std::string(attr) + "' (expected true or false)");
        return false;
    }
    bool ReadFloat(const pugi::xml_node& el, std::string_view attr, std::string_view v, float& out) {
        if (FieldText::ParseFloat(v, out)) return true;
        Error(el, "bad value '" + std::string(v) + "' for attribute '" + std::string(attr) + "' (expected a number)");
        return false;
    }
    // Accepts from minN to maxN numbers; n tells the caller how many there were, which scale
    // needs.
    bool ReadVec(const pugi::xml_node& el, std::string_view attr, std::string_view v, float* out, int minN, int maxN, int& n,
                 const char* expected) {
        if (FieldText::ParseVec(v, out, minN, maxN, n)) return true;
        Error(el, "bad value '" + std::string(v) + "' for attribute '" + std::string(attr) + "' (expected " + expected + ")");
        return false;
    }

    // depth: how many node, instance and repeat elements enclose this one, itself included.
    void ReadNode(const pugi::xml_node& el, TemplateNode& out, TemplateNode::Kind kind, int depth) {
        out.kind = kind;
        out.line = Line(el);
        // Nodes and instances are counted as they are read, and DepthAllowed compares the total
        // with the budget. A repeat element adds nothing itself, but its child does.
        ++m_t.m_nodes;
        const char* what = kind == TemplateNode::Kind::Instance ? "<instance>" : "<node>";
        for (pugi::xml_attribute a : el.attributes()) {
            const std::string_view n = a.name(), v = a.value();
            // Starts at zero because position uses f[2] even when only x,y is given: "3,4" makes
            // (3, 4, 0).
            float f[3] = {0, 0, 0};
            int cnt = 0;
            bool b = false;
            if (n == "name") out.name = std::string(v);
            else if (n == "tag") out.tag = std::string(v);
            else if (n == "active") {
                if (ReadBool(el, n, v, b)) out.active = b;
            } else if (n == "position") {
                if (ReadVec(el, n, v, f, 2, 3, cnt, "x,y or x,y,z")) out.position = Vec3{f[0], f[1], f[2]};
            } else if (n == "rotation") {
                if (ReadFloat(el, n, v, f[0])) out.rotation = f[0];
            } else if (n == "scale") {
                // One number scales x and y alike and leaves z at 1: "2" gives (2, 2, 1), "2,3"
                // gives (2, 3, 1), and three numbers are taken as they are.
                if (ReadVec(el, n, v, f, 1, 3, cnt, "s, x,y or x,y,z"))
                    out.scale = cnt == 1 ? Vec3{f[0], f[0], 1} : Vec3{f[0], f[1], cnt == 3 ? f[2] : 1};
            } else if (n == "size") {
                if (ReadVec(el, n, v, f, 2, 2, cnt, "w,h")) out.size = Vec2{f[0], f[1]};
            } else if (n == "pivot") {
                if (ReadVec(el, n, v, f, 2, 2, cnt, "x,y")) out.pivot = Vec2{f[0], f[1]};
            } else if (n == "opacity") {
                if (ReadFloat(el, n, v, f[0])) out.opacity = f[0];
            } else if (n == "template" && kind == TemplateNode::Kind::Instance) {
                // On a plain <node> this attribute falls through to the unknown attribute error
                // below.
                out.templateRef = std::string(Trim(v));
            } else {
                Error(el, "unknown attribute '" + std::string(n) + "' on " + what);
            }
        }
        // Reported but not dropped, so the children and sets inside are still read and checked.
        if (kind == TemplateNode::Kind::Instance && out.templateRef.empty()) Error(el, "<instance> needs a template attribute");
        for (pugi::xml_node c : el.children()) {
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
                if (!IsBlank(c.value())) Error(el, std::string("text inside ") + what);
                continue;
            }
            if (c.type() != pugi::node_element) continue;
            const std::string_view n = c.name();
            // Asked before a child is added, so a refused element leaves no empty node in the
            // tree.
            if ((n == "node" || n == "instance" || n == "repeat") && !DepthAllowed(c, depth + 1)) continue;
            // Filled in place. The reference holds through the recursion, which adds to the new
            // node's own children and not to this vector.
            if (n == "node") ReadNode(c, out.children.emplace_back(), TemplateNode::Kind::Node, depth + 1);
            else if (n == "instance") ReadNode(c, out.children.emplace_back(), TemplateNode::Kind::Instance, depth + 1);
            else if (n == "repeat") {
                // Built apart because a repeat with a fault is left out whole, while a node with a
                // bad attribute is kept.
                TemplateNode rep;
                if (ReadRepeat(c, rep, depth + 1)) out.children.push_back(std::move(rep));
            } else if (n == "set") {
                if (kind != TemplateNode::Kind::Instance) {
                    Error(c, "<set> belongs inside an <instance>");
                    continue;
                }
                ReadSet(c, out);
            } else if (const TypeInfo* type = Registry::Find(n)) {
                // The element names handled above come first: a registered type called "set" would
                // not be reached here.
                out.components.push_back(ReadComponent(c, *type, false));
            } else {
                Error(c, "unknown component type '" + std::string(n) + "'");
            }
        }
        // Taken last, once the components and sets are complete.
        out.textBytes = TextBytes(out);
    }

    // Deeper trees are left out whole: reading (and later making and freeing) them would recurse
    // once per level, and a hostile file can nest far deeper than the stack allows. Elements past
    // the budget are left out too: each one read costs memory for as long as the template lives.
    bool DepthAllowed(const pugi::xml_node& el, int depth) {
        // m_nodes counts elements already read, so reaching the budget refuses the next one.
        if (m_t.m_nodes >= Template::kExpansionBudget) {
            if (!m_nodesReported)
                Error(el, "the expansion budget of " + std::to_string(Template::kExpansionBudget) +
                              " elements is spent; this one and later ones are left out");
            // The flag holds this to one line per template, however many elements follow.
            m_nodesReported = true;
            return false;
        }
        if (depth <= Template::kMaxDepth) return true;
        if (!m_depthReported) Error(el, "elements nest deeper than " + std::to_string(Template::kMaxDepth) + " levels; the deeper ones are left out");
        m_depthReported = true;
        return false;
    }

    // Every field item read spends one item and its bytes of the template's budget.
    bool Spend(const pugi::xml_node& el, size_t bytes, const FieldInfo& f, std::string_view owner) {
        // An item that uses up exactly what is left still fits; a refused one takes nothing off
        // either count.
        if (m_budget > 0 && bytes <= m_textBudget) {
            --m_budget;
            m_textBudget -= bytes;
            return true;
        }
        ReportBudget(el, f, owner);
        return false;
    }
    void ReportBudget(const pugi::xml_node& el, const FieldInfo& f, std::string_view owner) {
        if (!m_budgetReported)
            Error(el, "the expansion budget of " + std::to_string(Template::kExpansionBudget) + " items or " +
                          std::to_string(Template::kTextBudget) + " bytes of text is spent; field '" + f.name + "' on " +
                          std::string(owner) + " and later ones are left out");
        m_budgetReported = true;
    }

    // Reads on after a fault so that further ones are reported too; false tells ReadNode to drop
    // the repeat and all inside it.
    bool ReadRepeat(const pugi::xml_node& el, TemplateNode& out, int depth) {
        out.kind = TemplateNode::Kind::Repeat;
        out.line = Line(el);
        bool ok = true, hasCount = false;
        for (pugi::xml_attribute a : el.attributes()) {
            const std::string_view n = a.name(), v = a.value();
            if (n == "count" || n == "columns") {
                int i = 0;
                // A count of 0 is valid and makes an empty repeat. columns must be at least 1 and
                // shares the upper bound of 100000.
                if (!FieldText::ParseInt(v, i) || i < 0 || i > 100000 || (n == "columns" && i < 1)) {
                    Error(el, "bad value '" + std::string(v) + "' for attribute '" + std::string(n) + "' (expected a whole number" +
                                  (n == "columns" ? " of at least 1)" : " from 0 to 100000)"));
                    ok = false;
                    continue;
                }
                if (n == "count") {
                    out.count = i;
                    hasCount = true;
                } else {
                    out.columns = i;
                }
            } else if (n == "pitch") {
                float f[2];
                int cnt = 0;
                if (ReadVec(el, n, v, f, 2, 2, cnt, "x,y")) out.pitch = {f[0], f[1]};
            } else {
                Error(el, "unknown attribute '" + std::string(n) + "' on <repeat>");
            }
        }
        // When a value was already refused, a missing count is not reported on top of it.
        if (!hasCount && ok) {
            Error(el, "<repeat> needs a count");
            ok = false;
        }
        for (pugi::xml_node c : el.children()) {
            if (c.type() != pugi::node_element) continue;
            const std::string_view n = c.name();
            if ((n == "node" || n == "instance") && out.children.empty()) {
                // A child refused here leaves children empty, so the check below also reports the
                // repeat and drops it.
                if (DepthAllowed(c, depth + 1))
                    ReadNode(c, out.children.emplace_back(), n == "node" ? TemplateNode::Kind::Node : TemplateNode::Kind::Instance, depth + 1);
            } else
                Error(c, "<repeat> holds exactly one <node> or <instance>; <" + std::string(n) + "> is left out");
        }
        if (out.children.empty()) {
            Error(el, "<repeat> holds no <node> or <instance>");
            ok = false;
        }
        return ok;
    }

    void ReadSet(const pugi::xml_node& el, TemplateNode& inst) {
        const std::string target(Trim(el.attribute("target").value()));
        // The class is what follows the last colon, so the path may hold colons itself:
        // "Panel/Title:Label" names the class Label. "Title:" is refused for its empty class,
        // while ":Label" passes with an empty path.
        const size_t colon = target.rfind(':');
        if (target.empty() || colon == std::string::npos || colon + 1 == target.size()) {
            Error(el, "<set> needs target=\"path:Class\"");
            return;
        }
        const std::string cls = target.substr(colon + 1);
        const TypeInfo* type = Registry::Find(cls);
        if (!type) {
            Error(el, "unknown component type '" + cls + "'");
            return;
        }
        TemplateComponent c = ReadComponent(el, *type, true);
        // Keeps the path and the class together, as written.
        c.target = target;
        inst.sets.push_back(std::move(c));
    }

    TemplateComponent ReadComponent(const pugi::xml_node& el, const TypeInfo& type, bool isSet) {
        TemplateComponent c;
        // A pointer to the type's shared description, not a copy: it must outlive the template.
        // The same goes for the field pointers set further down.
        c.type = &type;
        c.line = Line(el);
        for (pugi::xml_attribute a : el.attributes()) {
            const std::string_view n = a.name();
            if (isSet && n == "target") continue;
            // On a <set>, enabled has no special meaning and is looked up among the type's fields
            // like other names.
            if (!isSet && n == "enabled") {
                bool b = true;
                if (ReadBool(el, n, a.value(), b)) c.enabled = b;
                continue;
            }
            if (const FieldInfo* f = type.FindField(n)) {
                TemplateField tf;
                // A field that fails is dropped whole, with list items already read into it; what
                // they spent of the budget stays spent.
                if (ReadFieldText(el, *f, a.value(), type.name, tf)) c.fields.push_back(std::move(tf));
            } else {
                Error(el, "unknown field '" + std::string(n) + "' on " + type.name);
            }
        }
        for (pugi::xml_node ch : el.children()) {
            if (ch.type() == pugi::node_pcdata || ch.type() == pugi::node_cdata) {
                if (!IsBlank(ch.value())) Error(el, "text inside <" + type.name + ">; write fields as attributes or child elements");
                continue;
            }
            if (ch.type() != pugi::node_element) continue;
            if (const FieldInfo* f = type.FindField(ch.name())) {
                TemplateField tf;
                if (ReadFieldElement(ch, *f, type.name, tf)) c.fields.push_back(std::move(tf));
            } else if (!type.readXml) {
                // Reported for types without a reader of their own; where readXml exists, such an
                // element may be meant for it.
                Error(ch, "unknown field '" + std::string(ch.name()) + "' on " + type.name);
            }
        }
        // Runs after the plain fields and is given the whole element. This reader serves as its
        // TemplateReport, so errors raised there carry the template's name and line too.
        if (type.readXml) c.custom = type.readXml(el, *this);
        return c;
    }

    // Returns false each time, so a caller can report and refuse in one statement.
    bool BadValue(const pugi::xml_node& el, std::string_view value, const FieldInfo& f, std::string_view owner, const std::string& why) {
        // A long value is quoted by its start: an error line stays a line.
        constexpr size_t kQuoted = 120;
        const std::string shown = value.size() > kQuoted ? std::string(value.substr(0, kQuoted)) + "..." : std::string(value);
        Error(el, "bad value '" + shown + "' for field '" + f.name + "' on " + std::string(owner) + " (expected " + why + ")");
        return false;
    }

    // One item of a field (a whole single field, or one list entry).
    bool ReadItem(const pugi::xml_node& el, const FieldInfo& f, std::string_view text, std::string_view owner, TemplateField& out) {
        // Spent before the value is parsed, so an item that turns out malformed counts as well.
        if (!Spend(el, text.size(), f, owner)) return false;
        if (IsRefKind(f.kind)) {
            // References are kept as path text and are not looked up here; other kinds are parsed
            // into values.
            std::string path(Trim(text));
            // Marks a path that still holds a brace, such as the "{i}" of a repeat. List ranges
            // were expanded before this; a single field is not expanded, so its braces arrive as
            // written.
            if (path.find('{') != std::string::npos) out.braces = true;
            out.refs.push_back(std::move(path));
            return true;
        }
        FieldValue v;
        std::string why;
        if (!FieldText::Parse(f, text, v, &why)) return BadValue(el, text, f, owner, why);
        if (f.kind == FieldKind::Text && text.find('{') != std::string_view::npos) out.braces = true;
        out.values.push_back(std::move(v));
        return true;
    }

    // Items of a list written in one text: split at ';', ranges expanded in texts and paths.
    bool ReadListText(const pugi::xml_node& el, const FieldInfo& f, std::string_view text, std::string_view owner, TemplateField& out) {
        for (const std::string& raw : SplitList(text)) {
            std::vector<std::string> items;
            std::string why;
            if (f.kind == FieldKind::Text || IsRefKind(f.kind)) {
                // Checked against what is left before any item is kept; ReadItem spends it.
                size_t itemsLeft = m_budget, bytesLeft = m_textBudget;
                if (!ExpandRanges(raw, items, why, itemsLeft, bytesLeft)) {
                    // why tells the two failures apart: it is filled for a malformed range and
                    // empty when the budget is spent.
                    if (!why.empty()) return BadValue(el, raw, f, owner, why);
                    ReportBudget(el, f, owner);
                    return false;
                }
            } else {
                // Numbers and other kinds go on as written, so a range in them reaches the value
                // parser and is judged there.
                items.push_back(raw);
            }
            for (const std::string& item : items)
                if (!ReadItem(el, f, item, owner, out)) return false;
        }
        return true;
    }

    bool ReadFieldText(const pugi::xml_node& el, const FieldInfo& f, std::string_view text, std::string_view owner, TemplateField& out) {
        out.field = &f;
        out.line = Line(el);
        if (f.kind == FieldKind::Struct) {
            Error(el, "field '" + f.name + "' on " + std::string(owner) + " is a struct: write it as a child element");
            return false;
        }
        if (f.isList) return ReadListText(el, f, text, owner, out);
        return ReadItem(el, f, text, owner, out);
    }

    bool ReadFieldElement(const pugi::xml_node& el, const FieldInfo& f, std::string_view owner, TemplateField& out) {
        out.field = &f;
        out.line = Line(el);
        // Names the place of nested fields in messages: field b inside struct field a of type T is
        // reported on "T.a".
        const std::string inner = std::string(owner) + "." + f.name;
        bool hasItems = false;
        // This pass reads no values. It reports stray elements and finds out whether the field is
        // written with <item> elements, which decides how it is read below. The children of a
        // single struct are its fields, so they are not strays.
        for (pugi::xml_node ch : el.children())
            if (ch.type() == pugi::node_element) {
                if (std::string_view(ch.name()) == "item") hasItems = true;
                else if (f.kind != FieldKind::Struct || f.isList) Error(ch, "<" + std::string(ch.name()) + "> inside field '" + f.name + "' on " + std::string(owner) + "; lists hold <item> elements");
            }
        if (f.kind == FieldKind::Struct) {
            if (!f.isList) {
                // A single struct is stored in the same shape as a list of one.
                out.items.push_back(ReadStruct(el, *f.structInfo, inner));
                return true;
            }
            for (pugi::xml_node item : el.children("item")) out.items.push_back(ReadStruct(item, *f.structInfo, inner));
            return true;
        }
        if (hasItems) {
            if (!f.isList) {
                Error(el, "field '" + f.name + "' on " + std::string(owner) + " is not a list");
                return false;
            }
            // Each <item> is one entry exactly as written: it is not split at ';' and its ranges
            // are not expanded, so a list text that contains a semicolon can be given this way.
            for (pugi::xml_node item : el.children("item"))
                if (!ReadItem(item, f, item.text().get(), owner, out)) return false;
            return true;
        }
        // Without items the element's own text is treated just as an attribute's would be, with
        // splitting and ranges for lists.
        const std::string_view text = el.text().get();
        if (f.isList) return ReadListText(el, f, text, owner, out);
        return ReadItem(el, f, text, owner, out);
    }

    // Calls ReadFieldElement, which calls back here for structs inside structs. Attributes come
    // before child elements, so a field written both ways gives two entries in that order.
    std::vector<TemplateField> ReadStruct(const pugi::xml_node& el, const StructInfo& info, const std::string& owner) {
        std::vector<TemplateField> fields;
        for (pugi::xml_attribute a : el.attributes()) {
            if (const FieldInfo* f = info.FindField(a.name())) {
                TemplateField tf;
                if (ReadFieldText(el, *f, a.value(), owner, tf)) fields.push_back(std::move(tf));
            } else {
                Error(el, "unknown field '" + std::string(a.name()) + "' on " + owner);
            }
        }
        for (pugi::xml_node ch : el.children()) {
            if (ch.type() != pugi::node_element) continue;
            if (const FieldInfo* f = info.FindField(ch.name())) {
                TemplateField tf;
                if (ReadFieldElement(ch, *f, owner, tf)) fields.push_back(std::move(tf));
            } else {
                Error(ch, "unknown field '" + std::string(ch.name()) + "' on " + owner);
            }
        }
        return fields;
    }

    Template& m_t;
    std::vector<size_t> m_newlines;
    size_t m_budget = Template::kExpansionBudget;  // field items the template may still hold
    size_t m_textBudget = Template::kTextBudget;   // and their bytes
    bool m_depthReported = false;
    bool m_nodesReported = false;
    bool m_budgetReported = false;
};

// Returns a template even when the text is unusable; its root is then unset and the problems are
// counted in m_errors. Name and tag are stored before reading starts, since Report and BaseName
// use m_name meanwhile.
std::shared_ptr<Template> Template::Parse(std::string_view xml, std::string name, std::string tag) {
    auto t = std::make_shared<Template>();
    t->m_name = std::move(name);
    t->m_tag = std::move(tag);
    TemplateReader reader(*t, xml);
    reader.Read(xml);
    return t;
}

std::string Template::BaseName() const {
    const size_t dot = m_name.rfind('.');
    // The last dot counts, so "a.b.tmpl" gives "a.b"; a name that merely starts with a dot, like
    // ".tmpl", stays whole.
    return dot == std::string::npos || dot == 0 ? m_name : m_name.substr(0, dot);
}

void Template::Report(int line, std::string_view message) const {
    ++m_errors;
    std::string s = "Template " + m_name;
    // A line of 0 means the place is not known, and the message then carries the name alone.
    if (line > 0) s += ":" + std::to_string(line);
    s += ": ";
    s += message;
    Log::Error(s);
}

}  // namespace eng
