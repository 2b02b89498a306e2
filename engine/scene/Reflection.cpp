/*
 * Turns component fields into text and back, and keeps the process-wide table of registered
 * component classes. Registration adds one TypeInfo per class; after that, lookups by name or by
 * dynamic type hand out pointers into that table. Parsing picks a reader by the field's kind and
 * yields a FieldValue, while formatting reads an owner through its FieldAccess and recurses into
 * nested structs. Named operations go through the same table: the component's type is looked up,
 * then the operation, then its stored call runs.
 */
#include "engine/scene/Reflection.h"

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>

#include "engine/core/CharConv.h"
#include "engine/scene/Node.h"

namespace eng {
namespace {
// byType owns the entries and byName only borrows them. Holding each TypeInfo by unique_ptr keeps
// its address fixed, so pointers returned by lookups survive later registrations.
struct Tables {
    std::map<std::type_index, std::unique_ptr<TypeInfo>> byType;
    std::map<std::string, TypeInfo*, std::less<>> byName;
};
// A function-local static is built on first use, so a registration run during static
// initialization still finds constructed maps.
Tables& T() {
    static Tables t;
    return t;
}

// The result is a view into the caller's text and must not outlive it. The unsigned char cast is
// needed because isspace is undefined for negative char values.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A component is written as its node's path, a colon and its registered name, falling back to
// TypeName() for an unregistered class. A null reference gives empty text.
std::string RefText(const Object* o) {
    if (!o) return "";
    if (auto* n = dynamic_cast<const Node*>(o)) return n->Path();
    if (auto* c = dynamic_cast<const Component*>(o)) {
        const TypeInfo* info = Registry::Of(*c);
        return c->GetNode().Path() + ":" + (info ? info->name : std::string(c->TypeName()));
    }
    return "?";
}
}  // namespace

AssetRef AssetRef::Parse(std::string_view text) {
    text = Trim(text);
    AssetRef r;
    // Only the first colon splits: "ui: a:b" gives tag "ui" and name "a:b".
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        r.name = std::string(text);
    } else {
        r.tag = std::string(Trim(text.substr(0, colon)));
        r.name = std::string(Trim(text.substr(colon + 1)));
    }
    return r;
}

bool FieldInfo::EnumValue(std::string_view enumName, int& value) const {
    for (size_t i = 0; i < enumNames.size(); ++i)
        if (enumNames[i] == enumName) {
            // A name without a matching entry in enumValues stands for its index. On a miss value
            // stays untouched.
            value = i < enumValues.size() ? enumValues[i] : int(i);
            return true;
        }
    return false;
}

std::string FieldInfo::EnumName(int value) const {
    for (size_t i = 0; i < enumNames.size(); ++i)
        if ((i < enumValues.size() ? enumValues[i] : int(i)) == value) return enumNames[i];
    // The number as text can be read back, since Parse accepts a number where no name matches.
    return std::to_string(value);
}

std::string FieldInfo::RefTypeName() const {
    // Node fields never set refType, so they must be answered before the registry lookup.
    if (kind == FieldKind::NodeRef) return "Node";
    if (const TypeInfo* t = Registry::OfType(refType)) return t->name;
    int status = 0;
    char* d = abi::__cxa_demangle(refType.name(), nullptr, nullptr, &status);
    std::string n = status == 0 && d ? d : refType.name();
    // __cxa_demangle returns a malloc'd buffer that the caller has to free; on failure d is null,
    // which free accepts.
    std::free(d);
    if (n.rfind("eng::", 0) == 0) n.erase(0, 5);
    return n;
}

const FieldInfo* StructInfo::FindField(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const FieldInfo* TypeInfo::FindField(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

// The first match wins, so an entry added earlier hides a later one of the same name. The pointer
// refers to an element of the vector and holds only while ops isn't changed.
const OpInfo* TypeInfo::FindOp(std::string_view n) const {
    for (auto& o : ops)
        if (o.name == n) return &o;
    return nullptr;
}

// ---- text forms ----

bool FieldText::ParseFloat(std::string_view s, float& out) {
    s = Trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    float v = 0;
    auto [p, ec] = eng::FromChars(s.data(), s.data() + s.size(), v);
    // The whole text must be consumed, so "1.5px" fails, as do infinities and NaN. out is written
    // only on success; the Op wrappers ignore the result and count on their default of 0 staying
    // in place.
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool FieldText::ParseInt(std::string_view s, int& out) {
    s = Trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    int v = 0;
    auto [p, ec] = eng::FromChars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return false;
    out = v;
    return true;
}

bool FieldText::ParseBool(std::string_view s, bool& out) {
    s = Trim(s);
    if (s == "true" || s == "1") out = true;
    else if (s == "false" || s == "0") out = false;
    else return false;
    return true;
}

bool FieldText::ParseColor(std::string_view s, Color& out) {
    s = Trim(s);
    if (s.empty() || s.front() != '#' || (s.size() != 7 && s.size() != 9)) return false;
    // Alpha starts at 255 so the six-digit form is opaque: "#ff8000" runs three passes and gives
    // 255, 128, 0, 255.
    int ch[4] = {0, 0, 0, 255};
    for (size_t i = 0; i * 2 + 1 < s.size(); ++i) {
        const int hi = HexDigit(s[1 + 2 * i]), lo = HexDigit(s[2 + 2 * i]);
        if (hi < 0 || lo < 0) return false;
        ch[i] = hi * 16 + lo;
    }
    out = Color::Rgba8(uint8_t(ch[0]), uint8_t(ch[1]), uint8_t(ch[2]), uint8_t(ch[3]));
    return true;
}

bool FieldText::ParseVec(std::string_view s, float* out, int minCount, int maxCount, int& count) {
    count = 0;
    s = Trim(s);
    if (s.empty()) return false;
    while (true) {
        const size_t comma = s.find(',');
        // Checked before the write, so out never receives more than maxCount floats. "1,2,3" with
        // a maximum of 2 fails on the third pass, and an empty part as in "1,,2" fails in
        // ParseFloat.
        if (count == maxCount) return false;
        if (!ParseFloat(s.substr(0, comma), out[count])) return false;
        ++count;
        if (comma == std::string_view::npos) break;
        s.remove_prefix(comma + 1);
    }
    return count >= minCount;
}

std::string FieldText::FormatFloat(float v) {
    char buf[32];
    auto [p, ec] = eng::ToChars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, p) : std::string("0");
}

std::string FieldText::FormatColor(Color c) {
    static const char* hex = "0123456789abcdef";
    // Clamping keeps each channel within two hex digits; 0.5 becomes 127.5, rounds to 128 and
    // prints as "80".
    auto byte = [](float x) { return int(std::lround(std::clamp(x, 0.f, 1.f) * 255.f)); };
    std::string s = "#";
    for (float x : {c.r, c.g, c.b, c.a}) {
        const int b = byte(x);
        s += hex[b >> 4];
        s += hex[b & 15];
    }
    // Opaque alpha is dropped, matching the default ParseColor fills in.
    if (s.size() == 9 && s.substr(7) == "ff") s.resize(7);
    return s;
}

bool FieldText::Parse(const FieldInfo& f, std::string_view text, FieldValue& out, std::string* why) {
    auto fail = [&](const char* expected) {
        if (why) *why = expected;
        return false;
    };
    switch (f.kind) {
        case FieldKind::Bool: {
            bool b;
            if (!ParseBool(text, b)) return fail("true or false");
            out = b;
            return true;
        }
        case FieldKind::Int: {
            int i;
            if (!ParseInt(text, i)) return fail("a whole number");
            out = i;
            return true;
        }
        case FieldKind::Float: {
            float x;
            if (!ParseFloat(text, x)) return fail("a number");
            out = x;
            return true;
        }
        // Text is kept exactly as given, with surrounding spaces, unlike the other kinds, which
        // are trimmed.
        case FieldKind::Text: out = std::string(text); return true;
        case FieldKind::Vec2: {
            float v[2];
            int n;
            if (!ParseVec(text, v, 2, 2, n)) return fail("x,y");
            out = Vec2{v[0], v[1]};
            return true;
        }
        case FieldKind::Vec3: {
            // Zeroed first because two components are enough: "3,4" leaves z at 0.
            float v[3] = {0, 0, 0};
            int n;
            if (!ParseVec(text, v, 2, 3, n)) return fail("x,y or x,y,z");
            out = Vec3{v[0], v[1], v[2]};
            return true;
        }
        case FieldKind::Color: {
            Color c;
            if (!ParseColor(text, c)) return fail("#RRGGBB or #RRGGBBAA");
            out = c;
            return true;
        }
        case FieldKind::Enum: {
            int v;
            const std::string_view t = Trim(text);
            // Names are tried before numbers, and a number is accepted even if no name has that
            // value.
            if (f.EnumValue(t, v) || ParseInt(t, v)) {
                out = v;
                return true;
            }
            if (why) {
                *why = "one of";
                for (auto& n : f.enumNames) *why += " " + n;
            }
            return false;
        }
        case FieldKind::Asset: out = AssetRef::Parse(text); return true;
        default: return fail("a value");
    }
}

std::string FieldText::Format(const FieldInfo& f, const FieldValue& v) {
    // An enumeration is held as a plain int in the variant, so only the field's kind tells it
    // apart and it must be handled before the visit.
    if (f.kind == FieldKind::Enum)
        if (auto* i = std::get_if<int>(&v)) return f.EnumName(*i);
    struct V {
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(int i) const { return std::to_string(i); }
        std::string operator()(float x) const { return FormatFloat(x); }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(Vec2 p) const { return FormatFloat(p.x) + "," + FormatFloat(p.y); }
        std::string operator()(Vec3 p) const { return FormatFloat(p.x) + "," + FormatFloat(p.y) + "," + FormatFloat(p.z); }
        std::string operator()(Color c) const { return FormatColor(c); }
        std::string operator()(const AssetRef& a) const { return a.Text(); }
    };
    return std::visit(V{}, v);
}

std::string FieldText::FormatField(const FieldInfo& f, const void* owner) {
    // owner must be a Component* turned into void* for a component's own fields, or the struct
    // itself for nested ones, because the accessor casts back from exactly that. A list of two
    // structs reads "{A=1, B=2}; {A=3, B=4}".
    const size_t n = f.access->Count(owner);
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i) s += "; ";
        if (IsValueKind(f.kind)) s += Format(f, f.access->Get(owner, i));
        else if (IsRefKind(f.kind)) s += RefText(f.access->GetRef(owner, i));
        else if (const void* e = f.access->Element(owner, i)) {
            s += "{";
            bool first = true;
            for (auto& sub : f.structInfo->fields) {
                if (!first) s += ", ";
                first = false;
                s += sub.name + "=" + FormatField(sub, e);
            }
            s += "}";
        }
    }
    return s;
}

// ---- registry ----

TypeInfo& Registry::Add(std::type_index type, std::string name) {
    auto& slot = T().byType[type];
    // Only a type's first registration creates an entry; a repeat returns the existing one and
    // ignores the new name. Register then tells the two apart by whether make is already set.
    if (!slot) {
        slot = std::make_unique<TypeInfo>();
        slot->name = name;
        slot->type = type;
        T().byName[std::move(name)] = slot.get();
    }
    return *slot;
}

const TypeInfo* Registry::Find(std::string_view name) {
    auto it = T().byName.find(name);
    return it == T().byName.end() ? nullptr : it->second;
}

// typeid on a reference yields the object's dynamic class, so a derived class that isn't
// registered gives null even if its base is.
const TypeInfo* Registry::Of(const Component& c) { return OfType(std::type_index(typeid(c))); }

const TypeInfo* Registry::OfType(std::type_index t) {
    auto it = T().byType.find(t);
    return it == T().byType.end() ? nullptr : it->second.get();
}

std::vector<const TypeInfo*> Registry::All() {
    std::vector<const TypeInfo*> out;
    for (auto& [name, info] : T().byName) out.push_back(info);
    return out;
}

bool Registry::Invoke(Component& c, std::string_view op, std::string_view arg) {
    const TypeInfo* info = Of(c);
    const OpInfo* o = info ? info->FindOp(op) : nullptr;
    if (!o) return false;
    // True means the operation was found and called, not that its argument text could be parsed.
    o->call(c, arg);
    return true;
}

bool Registry::Invoke(Node& node, std::string_view op, std::string_view arg) {
    bool any = false;
    // A handler may destroy the node, so a weak handle is taken beforehand and tested after each
    // call, before the loop touches node again.
    Handle<Node> h = node.Self();
    for (size_t i = 0; i < node.ComponentCount(); ++i) {
        // The call stands on the right of |=, so it runs for each component even after an earlier
        // one has answered.
        any |= Invoke(*node.ComponentAt(i), op, arg);
        if (!h.Get()) break;  // the handler destroyed the object
    }
    return any;
}

}  // namespace eng
