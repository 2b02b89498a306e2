#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Reflection.h"

namespace eng {

// One field as written in a template, already checked against the field table.
struct TemplateField {
    const FieldInfo* field = nullptr;  // lives in the registry
    int line = 0;
    std::vector<FieldValue> values;                  // value kinds: one per item
    std::vector<std::string> refs;                   // references: one path per item
    std::vector<std::vector<TemplateField>> items;   // structs: the fields of each item
    bool braces = false;  // a text or path holds "{...}" that a repeat may replace
};

struct TemplateComponent {
    const TypeInfo* type = nullptr;
    int line = 0;
    bool enabled = true;
    std::vector<TemplateField> fields;
    XmlApply custom;     // the class's own reader's result, applied after the fields
    std::string target;  // <set>: path below the instance root
};

struct TemplateNode {
    enum class Kind { Node, Instance, Repeat };
    Kind kind = Kind::Node;
    int line = 0;
    std::optional<std::string> name;
    std::optional<std::string> tag;
    std::optional<bool> active;
    std::optional<Vec3> position;
    std::optional<float> rotation;
    std::optional<Vec3> scale;
    std::optional<Vec2> size;
    std::optional<Vec2> pivot;
    std::optional<float> opacity;
    size_t textBytes = 0;  // of the texts its own element writes (name, tag, fields): each copy holds them
    std::vector<TemplateComponent> components;
    std::vector<TemplateNode> children;  // Repeat: the one repeated element
    std::vector<TemplateComponent> sets;  // Instance: fields set inside the instance
    std::string templateRef;              // Instance: "tag:name" or "name"
    int count = 0;                        // Repeat
    int columns = 0;                      // 0: the copies stand in a line
    Vec2 pitch{};
};

// A template read from its XML (see docs/templates.md). Reading checks component classes, fields
// and values against the registry, so register the classes first; every problem is logged as
// "Template <name>:<line>: ..." and the rest is kept. Shared and immutable once read.
// Usage: auto t = Template::Parse(xml, "Game.tmpl", "ui"); Node* n = Templates::Instantiate(*t, parent);
class Template {
public:
    // Node, instance and repeat elements nest at most this deep in one file.
    static constexpr int kMaxDepth = 64;
    // What one template may expand to: the elements and field items read from it ({a..b} ranges
    // expanded), and the objects one instantiation makes (repeats and nested instances included).
    static constexpr size_t kExpansionBudget = 20000;
    // The bytes of text the same may hold: a long text copied by a range or a repeat adds up.
    static constexpr size_t kTextBudget = size_t(1) << 20;
    // {a..b} ranges in one item: each multiplies the items it makes.
    static constexpr int kMaxRangesPerItem = 4;

    static std::shared_ptr<Template> Parse(std::string_view xml, std::string name, std::string tag = {});

    const std::string& Name() const { return m_name; }  // as in messages, e.g. "Game.tmpl"
    const std::string& Tag() const { return m_tag; }    // package it came from ("" when none)
    std::string BaseName() const;                       // Name() without its extension
    const TemplateNode* Root() const { return m_root ? &*m_root : nullptr; }  // null: not well-formed
    int ErrorCount() const { return m_errors; }
    size_t NodeCount() const { return m_nodes; }  // node elements written (repeats counted once)

    // "Template Game.tmpl:42: " + message, as an error line.
    void Report(int line, std::string_view message) const;

private:
    friend class TemplateReader;
    std::string m_name;
    std::string m_tag;
    std::optional<TemplateNode> m_root;
    mutable int m_errors = 0;
    size_t m_nodes = 0;
};

}  // namespace eng
