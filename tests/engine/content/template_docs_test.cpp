// Keeps the component reference of docs/templates.md equal to the registry. Run with
// BW_UPDATE_DOCS=1 to rewrite the generated part after changing a field table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/scene/EngineComponents.h"
#include "engine/scene/Reflection.h"

using namespace eng;

namespace {

constexpr const char* kBegin = "<!-- component reference: generated from the registry by tests/engine/content/template_docs_test.cpp -->\n";
constexpr const char* kEnd = "<!-- end of component reference -->\n";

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
        case FieldKind::Struct: {
            k = "{";
            for (size_t i = 0; i < f.structInfo->fields.size(); ++i)
                k += (i ? ", " : "") + f.structInfo->fields[i].name + ": " + KindText(f.structInfo->fields[i]);
            k += "}";
            break;
        }
    }
    return f.isList ? "list of " + k : k;
}

std::string Generate() {
    std::string s = kBegin;
    s += "\n";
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
    RegisterEngineComponents();
    const std::string path = std::string(BW_SOURCE_DIR) + "/docs/templates.md";
    std::string doc;
    {
        std::ifstream f(path);
        ASSERT_TRUE(f) << path;
        std::stringstream ss;
        ss << f.rdbuf();
        doc = ss.str();
    }
    const size_t b = doc.find(kBegin);
    const size_t e = doc.find(kEnd);
    const std::string generated = Generate();
    const char* update = std::getenv("BW_UPDATE_DOCS");
    if (update && std::string(update) == "1") {
        if (b != std::string::npos && e != std::string::npos && e > b)
            doc.replace(b, e + std::string(kEnd).size() - b, generated);
        else
            doc += "\n" + generated;
        std::ofstream(path) << doc;
        return;
    }
    ASSERT_NE(b, std::string::npos) << "docs/templates.md has no component reference";
    ASSERT_NE(e, std::string::npos);
    EXPECT_EQ(doc.substr(b, e + std::string(kEnd).size() - b), generated)
        << "docs/templates.md lists other fields than the registry: run this test with BW_UPDATE_DOCS=1 to rewrite it";
}

}  // namespace
