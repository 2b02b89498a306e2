#pragma once
#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"

namespace pugi {
class xml_node;
}

namespace eng {

class Node;
template <class T>
class FieldTable;

// An asset named by its package tag and its name without extension; text form "tag:name" (a
// plain "name" has an empty tag and is looked up in the packages already loaded).
struct AssetRef {
    std::string tag;
    std::string name;
    bool Empty() const { return name.empty(); }
    std::string Text() const { return tag.empty() ? name : tag + ":" + name; }
    static AssetRef Parse(std::string_view text);
    bool operator==(const AssetRef&) const = default;
};

// A field's value as templates, clones, the driver's dump and animation tracks see it.
using FieldValue = std::variant<bool, int, float, std::string, Vec2, Vec3, Color, AssetRef>;

// Value kinds come first; NodeRef/ComponentRef are Handle<Node> / Handle<SomeComponent> members,
// Struct a nested struct with its own Fields function. Any kind may be a list (std::vector).
enum class FieldKind { Bool, Int, Float, Text, Vec2, Vec3, Color, Enum, Asset, NodeRef, ComponentRef, Struct };

inline bool IsValueKind(FieldKind k) { return k <= FieldKind::Asset; }
inline bool IsRefKind(FieldKind k) { return k == FieldKind::NodeRef || k == FieldKind::ComponentRef; }

// How the template loader and Clone reach one member. The owner is the component (as a
// Component*) for a component's own fields, or the struct for the fields of a nested struct.
// Element i of a single (non-list) field is the field itself (i = 0).
class FieldAccess {
public:
    virtual ~FieldAccess() = default;
    virtual size_t Count(const void* owner) const = 0;
    virtual void Resize(void* owner, size_t n) const = 0;  // lists only
    virtual FieldValue Get(const void*, size_t) const { return FieldValue(); }
    virtual void Set(void*, size_t, const FieldValue&) const {}
    virtual Object* GetRef(const void*, size_t) const { return nullptr; }
    // Stores a reference (null clears it); false when the object is not of the field's class.
    virtual bool SetRef(void*, size_t, Object*) const { return false; }
    virtual void* Element(void*, size_t) const { return nullptr; }  // Struct kind
    virtual const void* Element(const void*, size_t) const { return nullptr; }
    virtual void Copy(const void* src, void* dst) const = 0;  // the whole member, as it is
    virtual bool Accepts(const Object&) const { return false; }  // refs: could be stored
};

struct StructInfo;

struct FieldInfo {
    std::string name;
    FieldKind kind = FieldKind::Int;
    bool isList = false;
    std::vector<std::string> enumNames;  // Enum: names, and the value of each (by default its index)
    std::vector<int> enumValues;
    std::type_index refType = typeid(void);  // ComponentRef: the target class
    std::shared_ptr<const StructInfo> structInfo;  // Struct: the nested fields
    std::shared_ptr<const FieldAccess> access;
    // Components' own fields only. Single value fields read and write their value (enumerations
    // as int); for lists, references and structs get returns the text form and set does nothing.
    std::function<FieldValue(const Component&)> get;
    std::function<void(Component&, const FieldValue&)> set;

    bool EnumValue(std::string_view enumName, int& value) const;
    std::string EnumName(int value) const;  // the number as text when it has no name
    std::string RefTypeName() const;        // class of a ComponentRef target, for messages
};

struct StructInfo {
    std::string name;
    std::vector<FieldInfo> fields;
    const FieldInfo* FindField(std::string_view n) const;
};

struct OpInfo {
    std::string name;
    std::function<void(Component&, std::string_view arg)> call;
};

// Where a class's own template reader reports problems: one line each, with the template's name
// and the element's line.
class TemplateReport {
public:
    virtual ~TemplateReport() = default;
    virtual void Error(const pugi::xml_node& at, std::string_view message) = 0;
};

// Everything the engine knows about a component class, written once in its Fields function.
struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> make;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;

    // Optional, for data a field table cannot describe (an Animator's clips and states). readXml
    // gets the component's template element once, when the template is read, and returns what
    // puts that data into each new instance. cloneExtra copies the same data in Clone. A class
    // gets both by declaring `static XmlApply ReadXml(const pugi::xml_node&, TemplateReport&)`
    // and `void CloneFrom(const T& src)`.
    using XmlApply = std::function<void(Component&)>;
    std::function<XmlApply(const pugi::xml_node&, TemplateReport&)> readXml;
    std::function<void(const Component& src, Component& dst)> cloneExtra;

    const FieldInfo* FindField(std::string_view n) const;
    const OpInfo* FindOp(std::string_view n) const;
};
using XmlApply = TypeInfo::XmlApply;

// Text forms of values, shared by templates, the driver's dump and tools:
//   bool "true"/"false" (also 1/0), int and float in C notation, text as is,
//   Vec2 "x,y", Vec3 "x,y" or "x,y,z", Color "#RRGGBB" or "#RRGGBBAA", Enum a name (or a number),
//   Asset "tag:name".
struct FieldText {
    static bool Parse(const FieldInfo& f, std::string_view text, FieldValue& out, std::string* why = nullptr);
    static std::string Format(const FieldInfo& f, const FieldValue& v);
    // A whole field of an owner (see FieldAccess), lists joined by "; ", references as object paths.
    static std::string FormatField(const FieldInfo& f, const void* owner);
    static bool ParseFloat(std::string_view s, float& out);
    static bool ParseInt(std::string_view s, int& out);
    static bool ParseBool(std::string_view s, bool& out);
    static bool ParseColor(std::string_view s, Color& out);
    static bool ParseVec(std::string_view s, float* out, int minCount, int maxCount, int& count);
    static std::string FormatFloat(float v);
    static std::string FormatColor(Color c);
};

namespace detail {

template <class X>
struct ListTraits {
    static constexpr bool list = false;
    using Elem = X;
};
template <class E, class A>
struct ListTraits<std::vector<E, A>> {
    static constexpr bool list = true;
    using Elem = E;
};

template <class X>
struct HandleTraits {
    static constexpr bool handle = false;
};
template <class X>
struct HandleTraits<Handle<X>> {
    static constexpr bool handle = true;
    using Target = X;
};

template <class E>
constexpr FieldKind ValueKind() {
    if constexpr (std::is_same_v<E, bool>) return FieldKind::Bool;
    else if constexpr (std::is_same_v<E, int>) return FieldKind::Int;
    else if constexpr (std::is_same_v<E, float>) return FieldKind::Float;
    else if constexpr (std::is_same_v<E, std::string>) return FieldKind::Text;
    else if constexpr (std::is_same_v<E, Vec2>) return FieldKind::Vec2;
    else if constexpr (std::is_same_v<E, Vec3>) return FieldKind::Vec3;
    else if constexpr (std::is_same_v<E, Color>) return FieldKind::Color;
    else if constexpr (std::is_same_v<E, AssetRef>) return FieldKind::Asset;
    else return FieldKind::Struct;
}

template <class E>
constexpr bool IsPlainValue = ValueKind<E>() != FieldKind::Struct;

template <class E>
concept HasFieldTable = requires(FieldTable<E>& f) { E::Fields(f); };

template <class A>
concept OpArgument = std::is_same_v<std::remove_cvref_t<A>, std::string_view> ||
                     std::is_same_v<std::remove_cvref_t<A>, std::string> || std::is_same_v<std::remove_cvref_t<A>, int> ||
                     std::is_same_v<std::remove_cvref_t<A>, float> || std::is_same_v<std::remove_cvref_t<A>, bool>;

template <class T>
T* OwnerCast(void* p) {
    if constexpr (std::is_base_of_v<Component, T>) return static_cast<T*>(static_cast<Component*>(p));
    else return static_cast<T*>(p);
}
template <class T>
const T* OwnerCast(const void* p) {
    if constexpr (std::is_base_of_v<Component, T>) return static_cast<const T*>(static_cast<const Component*>(p));
    else return static_cast<const T*>(p);
}

template <class X>
X* CastTarget(Object* o) {
    return dynamic_cast<X*>(o);
}

// Access to member `m` (of C, a base of T or T itself) of an owner of class T.
template <class T, class C, class M>
class MemberAccess final : public FieldAccess {
    using L = ListTraits<M>;
    using E = typename L::Elem;

public:
    explicit MemberAccess(M C::*m) : m_member(m) {}

    size_t Count(const void* o) const override {
        if constexpr (L::list) return Ref(o).size();
        else return 1;
    }
    void Resize(void* o, size_t n) const override {
        if constexpr (L::list) Ref(o).resize(n);
        else (void)o, (void)n;
    }
    FieldValue Get(const void* o, size_t i) const override {
        if (i >= Count(o)) return FieldValue();
        if constexpr (IsPlainValue<E>) return FieldValue(E(At(Ref(o), i)));
        else if constexpr (std::is_enum_v<E>) return FieldValue(int(At(Ref(o), i)));
        else return FieldValue();
    }
    void Set(void* o, size_t i, const FieldValue& v) const override {
        if (i >= Count(o)) return;
        if constexpr (IsPlainValue<E>) {
            if (auto* p = std::get_if<E>(&v)) At(Ref(o), i) = *p;
        } else if constexpr (std::is_enum_v<E>) {
            if (auto* p = std::get_if<int>(&v)) At(Ref(o), i) = E(*p);
        }
    }
    Object* GetRef(const void* o, size_t i) const override {
        if constexpr (HandleTraits<E>::handle) {
            if (i >= Count(o)) return nullptr;
            return At(Ref(o), i).Get();
        } else {
            return nullptr;
        }
    }
    bool SetRef(void* o, size_t i, Object* target) const override {
        if constexpr (HandleTraits<E>::handle) {
            using X = typename HandleTraits<E>::Target;
            if (i >= Count(o)) return false;
            if (!target) {
                At(Ref(o), i) = Handle<X>();
                return true;
            }
            X* x = CastTarget<X>(target);
            if (!x) return false;
            At(Ref(o), i) = Handle<X>(x);
            return true;
        } else {
            return false;
        }
    }
    void* Element(void* o, size_t i) const override {
        if constexpr (!IsPlainValue<E> && !std::is_enum_v<E> && !HandleTraits<E>::handle) {
            if (i >= Count(o)) return nullptr;
            return &At(Ref(o), i);
        } else {
            return nullptr;
        }
    }
    const void* Element(const void* o, size_t i) const override {
        if constexpr (!IsPlainValue<E> && !std::is_enum_v<E> && !HandleTraits<E>::handle) {
            if (i >= Count(o)) return nullptr;
            return &At(Ref(o), i);
        } else {
            return nullptr;
        }
    }
    void Copy(const void* src, void* dst) const override { Ref(dst) = Ref(src); }
    bool Accepts(const Object& obj) const override {
        if constexpr (HandleTraits<E>::handle) return dynamic_cast<const typename HandleTraits<E>::Target*>(&obj) != nullptr;
        else return false;
    }

private:
    M& Ref(void* o) const { return OwnerCast<T>(o)->*m_member; }
    const M& Ref(const void* o) const { return OwnerCast<T>(o)->*m_member; }
    template <class V>
    static decltype(auto) At(V& m, size_t i) {
        if constexpr (L::list) return m[i];
        else return (m);
    }

    M C::*m_member;
};

}  // namespace detail

// The field table of a component class (or of a struct nested in one). Written once:
//   static void Fields(eng::FieldTable<Game>& f) {
//       f.Base<UIBase>();                                  // fields and operations of a base class
//       f("CurChance", &Game::CurChance)("TsGrid", &Game::TsGrid);   // values, Handle<Node>, Handle<C>
//       f("GameTips", &Game::GameTips);                    // std::vector of any of these
//       f.Enum("Kind", &Game::Kind, {"A", "B"});           // value = index
//       f.EnumValues("Dir", &Game::Dir, {{"None", -1}, {"Up", 0}});
//       f.Op("OnClick", &Game::OnClick);                   // callable by buttons and animation events
//   }
// Structs used as fields declare `static void Fields(eng::FieldTable<S>& f)` the same way.
template <class T>
class FieldTable {
public:
    explicit FieldTable(TypeInfo& info) : m_fields(info.fields), m_ops(&info.ops) {}
    explicit FieldTable(StructInfo& info) : m_fields(info.fields), m_ops(nullptr) {}
    FieldTable(std::vector<FieldInfo>& fields, std::vector<OpInfo>* ops) : m_fields(fields), m_ops(ops) {}

    template <class M, class C>
    FieldTable& operator()(std::string name, M C::*member) {
        static_assert(std::is_base_of_v<C, T> || std::is_same_v<C, T>, "member of another class");
        if constexpr (std::is_function_v<M>) {
            return Op(std::move(name), member);  // f("Focus", &T::Focus) after an Op in a chain
        } else {
            return AddField(std::move(name), member);
        }
    }

    // An enumeration (or a list of them) stored as its value; templates write the name.
    template <class M, class C>
    FieldTable& Enum(std::string name, M C::*member, std::vector<std::string> names) {
        std::vector<int> values;
        for (size_t i = 0; i < names.size(); ++i) values.push_back(int(i));
        return AddEnum(std::move(name), member, std::move(names), std::move(values));
    }
    // An enumeration whose values are not 0, 1, 2...: {{"None", -1}, {"Up", 0}}.
    template <class M, class C>
    FieldTable& EnumValues(std::string name, M C::*member, std::vector<std::pair<std::string, int>> named) {
        std::vector<std::string> names;
        std::vector<int> values;
        for (auto& [n, v] : named) {
            names.push_back(n);
            values.push_back(v);
        }
        return AddEnum(std::move(name), member, std::move(names), std::move(values));
    }

    // The fields and operations of a base class, listed by its own Fields function.
    template <class B>
    FieldTable& Base() {
        static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>);
        FieldTable<B> base(m_fields, m_ops);
        B::Fields(base);
        return *this;
    }

    // A named operation that buttons and animation events can call. It takes no argument, or one
    // (text, int, float or bool) parsed from the caller's argument text; a result is dropped.
    template <class R, class C>
    FieldTable& Op(std::string name, R (C::*method)()) {
        return AddOp(std::move(name), [method](Component& c, std::string_view) { (static_cast<T&>(c).*method)(); });
    }
    template <class R, class C, class A>
        requires detail::OpArgument<A>
    FieldTable& Op(std::string name, R (C::*method)(A)) {
        using P = std::remove_cvref_t<A>;
        return AddOp(std::move(name), [method](Component& c, std::string_view a) {
            T& t = static_cast<T&>(c);
            if constexpr (std::is_same_v<P, std::string_view>) (t.*method)(a);
            else if constexpr (std::is_same_v<P, std::string>) (t.*method)(std::string(a));
            else if constexpr (std::is_same_v<P, int>) {
                int v = 0;
                FieldText::ParseInt(a, v);
                (t.*method)(v);
            } else if constexpr (std::is_same_v<P, float>) {
                float v = 0;
                FieldText::ParseFloat(a, v);
                (t.*method)(v);
            } else {
                bool v = false;
                FieldText::ParseBool(a, v);
                (t.*method)(v);
            }
        });
    }

private:
    template <class M, class C>
    FieldTable& AddField(std::string name, M C::*member) {
        using E = typename detail::ListTraits<M>::Elem;
        FieldInfo f;
        f.name = std::move(name);
        f.isList = detail::ListTraits<M>::list;
        if constexpr (detail::HandleTraits<E>::handle) {
            using X = typename detail::HandleTraits<E>::Target;
            if constexpr (std::is_same_v<X, Node>) {
                f.kind = FieldKind::NodeRef;
            } else {
                static_assert(std::is_base_of_v<Component, X>, "handles must point at a Node or a Component");
                f.kind = FieldKind::ComponentRef;
                f.refType = typeid(X);
            }
        } else if constexpr (detail::IsPlainValue<E>) {
            f.kind = detail::ValueKind<E>();
        } else if constexpr (std::is_enum_v<E>) {
            static_assert(sizeof(E) == 0, "use Enum() for enumerations");
        } else {
            static_assert(detail::HasFieldTable<E>, "unsupported field type: nested structs need a static Fields function");
            f.kind = FieldKind::Struct;
            auto info = std::make_shared<StructInfo>();
            info->name = f.name;
            FieldTable<E> sub(*info);
            E::Fields(sub);
            f.structInfo = info;
        }
        Finish<C, M>(f, member);
        return *this;
    }

    FieldTable& AddOp(std::string name, std::function<void(Component&, std::string_view)> call) {
        static_assert(std::is_base_of_v<Component, T>, "operations belong to components");
        if (m_ops) m_ops->push_back({std::move(name), std::move(call)});
        return *this;
    }

    template <class M, class C>
    FieldTable& AddEnum(std::string name, M C::*member, std::vector<std::string> names, std::vector<int> values) {
        using E = typename detail::ListTraits<M>::Elem;
        static_assert(std::is_enum_v<E>, "Enum() takes an enumeration member or a std::vector of one");
        FieldInfo f;
        f.name = std::move(name);
        f.kind = FieldKind::Enum;
        f.isList = detail::ListTraits<M>::list;
        f.enumNames = std::move(names);
        f.enumValues = std::move(values);
        Finish<C, M>(f, member);
        return *this;
    }

    template <class C, class M>
    void Finish(FieldInfo& f, M C::*member) {
        auto access = std::make_shared<detail::MemberAccess<T, C, M>>(member);
        f.access = access;
        if constexpr (std::is_base_of_v<Component, T>) {
            if (IsValueKind(f.kind) && !f.isList) {
                f.get = [access](const Component& c) { return access->Get(static_cast<const void*>(&c), 0); };
                f.set = [access](Component& c, const FieldValue& v) { access->Set(static_cast<void*>(&c), 0, v); };
            } else {
                auto self = std::make_shared<FieldInfo>(f);  // the text form needs the description
                f.get = [self](const Component& c) { return FieldValue(FieldText::FormatField(*self, static_cast<const void*>(&c))); };
                f.set = [](Component&, const FieldValue&) {};
            }
        }
        m_fields.push_back(std::move(f));
    }

    std::vector<FieldInfo>& m_fields;
    std::vector<OpInfo>* m_ops;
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
        if constexpr (requires(const pugi::xml_node& n, TemplateReport& r) { { T::ReadXml(n, r) } -> std::convertible_to<XmlApply>; })
            info.readXml = [](const pugi::xml_node& n, TemplateReport& r) -> XmlApply { return T::ReadXml(n, r); };
        if constexpr (requires(T& d, const T& s) { d.CloneFrom(s); })
            info.cloneExtra = [](const Component& s, Component& d) { static_cast<T&>(d).CloneFrom(static_cast<const T&>(s)); };
        return info;
    }
    static const TypeInfo* Find(std::string_view name);
    static const TypeInfo* Of(const Component& c);
    static const TypeInfo* OfType(std::type_index t);
    static std::vector<const TypeInfo*> All();  // by name
    // Calls the named operation on every component of the object that has it; false when none did.
    static bool Invoke(Node& node, std::string_view op, std::string_view arg = {});
    static bool Invoke(Component& c, std::string_view op, std::string_view arg = {});

private:
    static TypeInfo& Add(std::type_index type, std::string name);
};

}  // namespace eng
