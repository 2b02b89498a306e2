/*
 * Reads and writes bool fields of a node's components by field name through reflection, so the
 * caller needs no component type.
 */
#include "game/board/BoardDisplay.h"

#include <variant>

#include "engine/scene/Node.h"
#include "engine/scene/Reflection.h"

namespace {
const eng::FieldInfo* BoolField(const eng::Component& c, std::string_view name) {
    const eng::TypeInfo* info = eng::Registry::Of(c);
    if (!info) return nullptr;
    const eng::FieldInfo* f = info->FindField(name);
    // A field without a setter is rejected here, so GetBool skips read-only bools too.
    return f && f->kind == eng::FieldKind::Bool && !f->isList && f->set ? f : nullptr;
}
}  // namespace

bool BoardDisplay::SetBool(eng::Node* n, std::string_view field, bool v) {
    if (!n) return false;
    bool any = false;
    for (size_t i = 0; i < n->ComponentCount(); ++i) {
        eng::Component* c = n->ComponentAt(i);
        if (const eng::FieldInfo* f = BoolField(*c, field)) {
            f->set(*c, eng::FieldValue(v));
            // No break: with two matching components both are set, while GetBool reports only the
            // first.
            any = true;
        }
    }
    return any;
}

bool BoardDisplay::GetBool(const eng::Node* n, std::string_view field, bool fallback) {
    if (!n) return fallback;
    for (size_t i = 0; i < n->ComponentCount(); ++i) {
        const eng::Component* c = n->ComponentAt(i);
        if (const eng::FieldInfo* f = BoolField(*c, field)) {
            eng::FieldValue v = f->get(*c);
            if (auto* b = std::get_if<bool>(&v)) return *b;
        }
    }
    // A missing field thus looks the same as one that holds the fallback.
    return fallback;
}
