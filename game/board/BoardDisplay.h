#pragma once
// A bool field on the components of an object, by name: the skill buttons set the pressability
// ("Interactable") of whatever button class their template puts on the button's object.
//   BoardDisplay::SetBool(btnNode, "Interactable", false);
#include <string_view>

namespace eng {
class Node;
}

class BoardDisplay {
public:
    static bool SetBool(eng::Node* n, std::string_view field, bool v);  // false when no component has it
    static bool GetBool(const eng::Node* n, std::string_view field, bool fallback = false);
};
