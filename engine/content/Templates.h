#pragma once
#include <functional>
#include <memory>
#include <string_view>

#include "engine/content/Template.h"

namespace eng {

class Node;

// Making objects from templates and copying live objects, both through the field tables.
// Usage: Node* ui = Templates::Instantiate(*tmpl, canvas); Node* copy = Templates::Clone(*proto, parent);
class Templates {
public:
    // Makes the template's tree as the last child of parent (the current world's scene root when
    // null) inside one construction scope: Awake and OnEnable run after every field of every
    // component is set and every reference resolved. Null when the template has no root.
    static Node* Instantiate(const Template& t, Node* parent);

    // Copies src with its current state (nodes, transforms, active flags, components with their
    // enabled flag and fields) as the last child of parent (the scene root when null). References
    // into the copied tree point at the copy; references elsewhere are kept.
    static Node* Clone(Node& src, Node* parent);

    // Finds the templates named by <instance> elements; tag is the referring template's package
    // tag when the name has none. Without a resolver instances are reported as unknown.
    using Resolver = std::function<std::shared_ptr<const Template>(std::string_view tag, std::string_view name)>;
    static void SetResolver(Resolver r);
    static const Resolver& GetResolver();

    static constexpr int kMaxInstanceDepth = 16;
};

}  // namespace eng
