#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"

namespace eng {

// A field's value as templates, clones, the driver's dump and animation tracks see it.
using FieldValue = std::variant<bool, int, float, std::string, Vec2, Vec3, Color>;

enum class FieldKind { Bool, Int, Float, Text, Vec2, Vec3, Color, Enum };

struct FieldInfo {
    std::string name;
    FieldKind kind;
    std::vector<std::string> enumNames;  // Enum: names in value order (value = index)
    std::function<FieldValue(const Component&)> get;
    std::function<void(Component&, const FieldValue&)> set;
};

struct OpInfo {
    std::string name;
    std::function<void(Component&, std::string_view arg)> call;
};

// Everything the engine knows about a component class, written once in its Fields function.
struct TypeInfo {
    std::string name;
    std::function<std::unique_ptr<Component>()> make;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;
    const FieldInfo* FindField(std::string_view n) const;
    const OpInfo* FindOp(std::string_view n) const;
};

template <class T>
class FieldTable {
public:
    explicit FieldTable(TypeInfo& info) : m_info(info) {}

    template <class M>
    FieldTable& operator()(std::string name, M T::*member) {
        FieldInfo f;
        f.name = std::move(name);
        if constexpr (std::is_same_v<M, bool>) f.kind = FieldKind::Bool;
        else if constexpr (std::is_same_v<M, int>) f.kind = FieldKind::Int;
        else if constexpr (std::is_same_v<M, float>) f.kind = FieldKind::Float;
        else if constexpr (std::is_same_v<M, std::string>) f.kind = FieldKind::Text;
        else if constexpr (std::is_same_v<M, Vec2>) f.kind = FieldKind::Vec2;
        else if constexpr (std::is_same_v<M, Vec3>) f.kind = FieldKind::Vec3;
        else if constexpr (std::is_same_v<M, Color>) f.kind = FieldKind::Color;
        else static_assert(sizeof(M) == 0, "unsupported field type; use Enum() for enumerations");
        f.get = [member](const Component& c) { return FieldValue(static_cast<const T&>(c).*member); };
        f.set = [member](Component& c, const FieldValue& v) {
            if (auto* p = std::get_if<M>(&v)) static_cast<T&>(c).*member = *p;
        };
        m_info.fields.push_back(std::move(f));
        return *this;
    }

    // An enumeration stored as its value; templates write the name.
    template <class E>
    FieldTable& Enum(std::string name, E T::*member, std::vector<std::string> names) {
        FieldInfo f;
        f.name = std::move(name);
        f.kind = FieldKind::Enum;
        f.enumNames = std::move(names);
        f.get = [member](const Component& c) { return FieldValue(int(static_cast<const T&>(c).*member)); };
        f.set = [member](Component& c, const FieldValue& v) {
            if (auto* p = std::get_if<int>(&v)) static_cast<T&>(c).*member = E(*p);
        };
        m_info.fields.push_back(std::move(f));
        return *this;
    }

    // A named operation that buttons and animation events can call.
    FieldTable& Op(std::string name, void (T::*method)()) {
        m_info.ops.push_back({std::move(name), [method](Component& c, std::string_view) { (static_cast<T&>(c).*method)(); }});
        return *this;
    }
    FieldTable& Op(std::string name, void (T::*method)(std::string_view)) {
        m_info.ops.push_back({std::move(name), [method](Component& c, std::string_view a) { (static_cast<T&>(c).*method)(a); }});
        return *this;
    }

private:
    TypeInfo& m_info;
};

// Component classes by name. A class registers once: Registry::Register<Picture>("Picture").
class Registry {
public:
    template <class T>
    static TypeInfo& Register(std::string name) {
        TypeInfo& info = Add(std::type_index(typeid(T)), std::move(name));
        if (info.make) return info;  // already registered
        info.make = [] { return std::unique_ptr<Component>(new T()); };
        FieldTable<T> table(info);
        T::Fields(table);
        return info;
    }
    static const TypeInfo* Find(std::string_view name);
    static const TypeInfo* Of(const Component& c);
    // Calls the named operation on every component of the object that has it; false when none did.
    static bool Invoke(Node& node, std::string_view op, std::string_view arg = {});
    static bool Invoke(Component& c, std::string_view op, std::string_view arg = {});

private:
    static TypeInfo& Add(std::type_index type, std::string name);
};

}  // namespace eng
