#include "engine/scene/Reflection.h"

#include <map>

#include "engine/scene/Node.h"

namespace eng {
namespace {
struct Tables {
    std::map<std::type_index, std::unique_ptr<TypeInfo>> byType;
    std::map<std::string, TypeInfo*, std::less<>> byName;
};
Tables& T() {
    static Tables t;
    return t;
}
}  // namespace

const FieldInfo* TypeInfo::FindField(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const OpInfo* TypeInfo::FindOp(std::string_view n) const {
    for (auto& o : ops)
        if (o.name == n) return &o;
    return nullptr;
}

TypeInfo& Registry::Add(std::type_index type, std::string name) {
    auto& slot = T().byType[type];
    if (!slot) {
        slot = std::make_unique<TypeInfo>();
        slot->name = name;
        T().byName[std::move(name)] = slot.get();
    }
    return *slot;
}

const TypeInfo* Registry::Find(std::string_view name) {
    auto it = T().byName.find(name);
    return it == T().byName.end() ? nullptr : it->second;
}

const TypeInfo* Registry::Of(const Component& c) {
    auto it = T().byType.find(std::type_index(typeid(c)));
    return it == T().byType.end() ? nullptr : it->second.get();
}

bool Registry::Invoke(Component& c, std::string_view op, std::string_view arg) {
    const TypeInfo* info = Of(c);
    const OpInfo* o = info ? info->FindOp(op) : nullptr;
    if (!o) return false;
    o->call(c, arg);
    return true;
}

bool Registry::Invoke(Node& node, std::string_view op, std::string_view arg) {
    bool any = false;
    Handle<Node> h = node.Self();
    for (size_t i = 0; i < node.ComponentCount(); ++i) {
        any |= Invoke(*node.ComponentAt(i), op, arg);
        if (!h.Get()) break;  // the handler destroyed the object
    }
    return any;
}

}  // namespace eng
