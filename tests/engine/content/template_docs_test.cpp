// Keeps the component reference of docs/templates.md equal to the registry, and its copy of
// docs/components-display.md equal to that file. Run with BW_UPDATE_DOCS=1 to rewrite both parts
// after changing a field table or that file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/scene/EngineComponents.h"
#include "engine/scene/Reflection.h"

using namespace eng;

namespace {

// Searched for as exact text. After a change of a marker the old part in the document is no longer
// found: a plain run fails, and an update run appends a new part beside the old one.
constexpr const char* kBegin = "<!-- component reference: generated from the registry by tests/engine/content/template_docs_test.cpp -->\n";
constexpr const char* kEnd = "<!-- end of component reference -->\n";
constexpr const char* kIncBegin = "<!-- included from docs/components-display.md by tests/engine/content/template_docs_test.cpp -->\n";
constexpr const char* kIncEnd = "<!-- end of included components-display.md -->\n";

std::string ReadFile(const std::string& path, bool& ok) {
    std::ifstream f(path);
    ok = bool(f);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The display helper's document with its headings one level down, to sit inside this one.
std::string Included(const std::string& text) {
    std::string out = kIncBegin;
    out += "\n";
    std::stringstream in(text);
    std::string line;
    bool fence = false;
    while (std::getline(in, line)) {
        // A line starting with three backticks opens or closes a code block. Inside one a leading
        // # is code and stays as it is; outside, "# Title" becomes "## Title".
        if (line.rfind("```", 0) == 0) fence = !fence;
        if (!fence && !line.empty() && line[0] == '#') line = "#" + line;
        out += line + "\n";
    }
    out += kIncEnd;
    return out;
}

// Replaces (or, when missing and update is set, appends) the part between begin and end; returns
// the part as found, or npos-marked empty.
bool Section(const std::string& doc, const char* begin, const char* end, std::string& found) {
    // The part found includes both markers, as the generated texts do, so the two can be compared
    // and swapped whole. An end marker ahead of the begin marker counts as missing, and found then
    // keeps its old value.
    const size_t b = doc.find(begin), e = doc.find(end);
    if (b == std::string::npos || e == std::string::npos || e < b) return false;
    found = doc.substr(b, e + std::string(end).size() - b);
    return true;
}

std::string KindText(const FieldInfo& f) {
    std::string k;
    switch (f.kind) {
        case FieldKind::Bool: k = "bool"; break;
        case FieldKind::Int: k = "int"; break;
        case FieldKind::Float: k = "float"; break;
        case FieldKind::Text: k = "text"; break;
        case FieldKind::Vec2: k = "x,y"; break;
        case FieldKind::Vec3: k = "x,y,z"; break;
        case FieldKind::Color: k = "colour"; break;
        case FieldKind::Asset: k = "asset tag:name"; break;
        case FieldKind::NodeRef: k = "node path"; break;
        case FieldKind::ComponentRef: k = "path to a " + f.RefTypeName(); break;
        case FieldKind::Enum: {
            k = "one of ";
            for (size_t i = 0; i < f.enumNames.size(); ++i) k += (i ? ", " : "") + f.enumNames[i];
            break;
        }
        // The fields are written by calling KindText again, so a struct in a struct comes out
        // nested, as in {A: int, B: {C: bool}}. structInfo must be set for this kind.
        case FieldKind::Struct: {
            k = "{";
            for (size_t i = 0; i < f.structInfo->fields.size(); ++i)
                k += (i ? ", " : "") + f.structInfo->fields[i].name + ": " + KindText(f.structInfo->fields[i]);
            k += "}";
            break;
        }
    }
    // Added last so that the prefix covers the whole text, for instance "list of one of Idle,
    // Run".
    return f.isList ? "list of " + k : k;
}

std::string Generate() {
    std::string s = kBegin;
    s += "\n";
    // The filter relies on the mangled names of GCC and Clang: a class directly in namespace eng
    // starts with N3eng, 3 being the length of "eng". Sections keep the registry's order, so a
    // change of that order also puts the document out of date.
    for (const TypeInfo* t : Registry::All()) {
        // Engine classes only: the registry of this test binary also holds test classes.
        if (std::string_view(t->type.name()).rfind("N3eng", 0) != 0) continue;
        s += "### " + t->name + "\n\n";
        if (t->fields.empty()) {
            s += "No fields.\n";
        } else {
            s += "| Field | Value |\n|---|---|\n";
            for (const FieldInfo& f : t->fields) s += "| `" + f.name + "` | " + KindText(f) + " |\n";
        }
        if (!t->ops.empty()) {
            s += "\nOperations:";
            for (size_t i = 0; i < t->ops.size(); ++i) s += (i ? ", `" : " `") + t->ops[i].name + "`";
            s += ".\n";
        }
        if (t->readXml) s += "\nAlso reads child elements of its own (see above).\n";
        s += "\n";
    }
    s += kEnd;
    return s;
}

TEST(TemplateDocs, ComponentReferenceMatchesTheRegistry) {
    // Has to run before Generate(), which lists what the registry holds by then.
    RegisterEngineComponents();
    const std::string path = std::string(BW_SOURCE_DIR) + "/docs/templates.md";
    bool ok = false;
    std::string doc = ReadFile(path, ok);
    ASSERT_TRUE(ok) << path;
    bool displayOk = false;
    const std::string display = ReadFile(std::string(BW_SOURCE_DIR) + "/docs/components-display.md", displayOk);
    // If the display document can't be read, the wanted part is the two markers with nothing
    // between them.
    const std::pair<std::pair<const char*, const char*>, std::string> parts[] = {
        {{kBegin, kEnd}, Generate()},
        {{kIncBegin, kIncEnd}, displayOk ? Included(display) : std::string(kIncBegin) + kIncEnd},
    };
    const char* update = std::getenv("BW_UPDATE_DOCS");
    if (update && std::string(update) == "1") {
        // Both parts are changed in the one string, which is written once after the loop. The run
        // then returns without comparing anything.
        for (auto& [marks, want] : parts) {
            std::string found;
            if (Section(doc, marks.first, marks.second, found)) doc.replace(doc.find(found), found.size(), want);
            else doc += "\n" + want;
        }
        std::ofstream(path) << doc;
        return;
    }
    for (auto& [marks, want] : parts) {
        std::string found;
        // A missing part ends the test here, while a differing one still lets the loop compare the
        // next.
        ASSERT_TRUE(Section(doc, marks.first, marks.second, found)) << "docs/templates.md lacks " << marks.first;
        EXPECT_EQ(found, want) << "docs/templates.md is out of date: run this test with BW_UPDATE_DOCS=1 to rewrite it";
    }
}

}  // namespace
