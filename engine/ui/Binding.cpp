/*
 * Links a control to the operation it names: the path is resolved to a node, then the registry is
 * asked to run the operation on it.
 */
#include "engine/ui/Binding.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/Reflection.h"
#include "engine/scene/World.h"

namespace eng {

Node* ResolveTarget(Node& from, std::string_view path) {
    if (path.empty()) return &from;
    if (Node* n = from.Find(path)) return n;
    // The nearest ancestor wins, and its own name is tried before the nodes below it.
    for (Node* a = from.Parent(); a; a = a->Parent()) {
        if (a->Name() == path) return a;
        if (Node* n = a->Find(path)) return n;
    }
    return from.GetWorld().Find(path);
}

bool InvokeBound(Node& from, std::string_view target, std::string_view op, std::string_view arg, std::string_view who) {
    if (op.empty()) return false;
    Node* t = ResolveTarget(from, target);
    if (t && Registry::Invoke(*t, op, arg)) return true;
    // A found target is logged by its full path, a missing one by the text that was asked for.
    Log::Error(std::string(who) + " error: no operation " + std::string(op) + " on " +
               (t ? t->Path() : std::string(target)) + " (from " + from.Path() + ")");
    return false;
}

}  // namespace eng
