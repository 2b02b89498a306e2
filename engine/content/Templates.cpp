/*
 * Builds node trees from parsed templates and copies existing trees. Both jobs take two passes:
 * first the nodes and their components are made, then fields are filled in, because a reference
 * may point at an object that comes later in the tree. For a template, Builder walks the elements
 * recursively, expands repeats and nested instances under one shared budget, and queues each
 * component's fields until the tree stands. Clone lists the source first, makes the copies while
 * recording which new object stands for which old one, then copies fields and redirects references
 * through that map. Nested instances are looked up through one process-wide resolver, which has to
 * be set before a template with instances is built.
 */
#include "engine/content/Templates.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace eng {
namespace {

// A function-local static is constructed on the first call, so the resolver can be set from
// another unit's static initialisation. GetResolver hands out this same object, so a reference
// taken earlier sees a later SetResolver.
Templates::Resolver& TheResolver() {
    static Templates::Resolver r;
    return r;
}

// Index, row and column of the innermost repeat copy being made.
struct RepeatVars {
    // False outside a repeat, where Substitute leaves braces as written.
    bool set = false;
    int i = 0, row = 0, col = 0;
};

// Replaces the keys of the innermost repeat: with i = 7 in 3 columns, "cell{row}_{col}" becomes
// "cell2_1". Text in other braces stays as it is.
std::string Substitute(std::string s, const RepeatVars& v) {
    if (!v.set || s.find('{') == std::string::npos) return s;
    const std::pair<const char*, int> keys[] = {{"{i}", v.i}, {"{row}", v.row}, {"{col}", v.col}};
    for (auto& [key, val] : keys) {
        const std::string num = std::to_string(val);
        // The search resumes behind the inserted number, so replaced text is not scanned again for
        // the same key.
        for (size_t p = s.find(key); p != std::string::npos; p = s.find(key, p + num.size())) s.replace(p, std::strlen(key), num);
    }
    return s;
}

// Fields waiting for the whole tree: references may point at objects made later.
struct Pending {
    // Raw pointers: tc and file point into a template, which has to outlive ApplyAll. The caller's
    // reference covers the outermost template and m_keep the nested ones.
    Component* comp;
    const TemplateComponent* tc;
    const Template* file;  // where it is written: messages and the root paths are read from
    Node* fileRoot;
    RepeatVars vars;
};

// Serves one instantiation: call BuildTemplate for the outermost template, then ApplyAll. The
// budget counters and m_limitReported are not reset, so each instantiation needs a fresh Builder.
class Builder {
public:
    Builder() = default;

    // Makes template t's tree under parent; null when it cannot.
    Node* BuildTemplate(const Template& t, Node* parent) {
        const TemplateNode* root = t.Root();
        if (!root) {
            t.Report(0, "has nothing to make (it did not load)");
            return nullptr;
        }
        // The stack holds just the templates being expanded at this moment, so two instances of
        // the same template side by side are allowed and only nesting inside itself is refused.
        // The test compares addresses; if a resolver made a new object for each lookup, the depth
        // limit below would end the recursion instead.
        if (std::find(m_stack.begin(), m_stack.end(), &t) != m_stack.end()) {
            t.Report(root->line, "contains itself; the inner instance is left out");
            return nullptr;
        }
        if (int(m_stack.size()) >= Templates::kMaxInstanceDepth) {
            t.Report(root->line, "instances nest deeper than " + std::to_string(Templates::kMaxInstanceDepth) + "; left out");
            return nullptr;
        }
        if (m_stack.empty()) m_top = &t;
        m_stack.push_back(&t);
        // A nested template starts with empty RepeatVars and no offset: its own braces do not see
        // the index of a repeat around the instance. The instance element adds the repeat's offset
        // afterwards.
        Node* made = Build(*root, parent, t, nullptr, RepeatVars{}, Vec3{}, true);
        m_stack.pop_back();
        return made;
    }

    // Fills in the queued fields in the order they were queued. An instance queues its inner
    // components before its sets, so a field written by a set overrides the value from the inner
    // template.
    void ApplyAll() {
        // Entries may be appended while applying (none are today), so walk by index.
        for (size_t k = 0; k < m_pending.size(); ++k) {
            // A copy, not a reference: an append during Apply could move the vector's storage.
            const Pending p = m_pending[k];
            if (!Handle<Component>(p.comp).Get()) continue;
            for (const TemplateField& tf : p.tc->fields) Apply(p, tf, static_cast<void*>(p.comp), p.tc->type->name);
            if (p.tc->custom) p.tc->custom(*p.comp);
        }
        m_pending.clear();
    }

private:
    // One budget for everything a single instantiation makes: nested repeats and instances fan
    // out multiplicatively, and a hostile template could otherwise ask for billions of objects,
    // or copy one long text as often. objects: 1 for a node, 0 for an instance's own element.
    bool Charge(const TemplateNode& tn, const Template& file, size_t objects) {
        const bool withinObjects = m_made + objects <= Template::kExpansionBudget;
        // m_bytes grows only when the text fits, so it never exceeds kTextBudget and this unsigned
        // subtraction cannot wrap.
        const bool withinText = tn.textBytes <= Template::kTextBudget - m_bytes;
        // The depth limit concerns elements that make a node; an instance element passes 0 objects
        // and is held only to the object and text budgets, while the nodes inside it are charged
        // one by one.
        if (withinObjects && withinText && (objects == 0 || m_depth < kMaxMadeDepth)) {
            m_made += objects;
            m_bytes += tn.textBytes;
            return true;
        }
        // Only the first refusal is logged, or a large repeat would flood the log with the same
        // message.
        if (!m_limitReported) {
            const Template& top = m_top ? *m_top : file;
            if (!withinObjects)
                top.Report(tn.line, "the expansion budget of " + std::to_string(Template::kExpansionBudget) +
                                        " objects is spent (in " + file.Name() + "); the rest is left out");
            else if (!withinText)
                top.Report(tn.line, "the expansion budget of " + std::to_string(Template::kTextBudget) +
                                        " bytes of text is spent (in " + file.Name() + "); the rest is left out");
            else
                top.Report(tn.line, "objects nest deeper than " + std::to_string(kMaxMadeDepth) + " levels (in " + file.Name() +
                                        "); the deeper ones are left out");
        }
        m_limitReported = true;
        return false;
    }

    // fileRoot null: this element is the root of its file (it becomes the root).
    Node* Build(const TemplateNode& tn, Node* parent, const Template& file, Node* fileRoot, const RepeatVars& vars, Vec3 offset,
                bool isFileRoot) {
        switch (tn.kind) {
            case TemplateNode::Kind::Repeat: {
                if (tn.children.empty()) return nullptr;
                // A refused charge ends the loop too; otherwise a huge count would keep spinning
                // through copies that are not made.
                for (int i = 0; i < tn.count && !m_limitReported; ++i) {
                    // Without columns the copies stand in a line, each one pitch further on.
                    const int cols = tn.columns > 0 ? tn.columns : tn.count;
                    // The loop body runs only for a positive count, so cols is never 0. With 3
                    // columns, i = 7 gives row 2, column 1, and a pitch of (10, 20) gives the
                    // offset (10, 40). Without columns the row stays 0 and the column equals i.
                    RepeatVars v{true, i, i / cols, i % cols};
                    const Vec3 off = offset + (tn.columns > 0 ? Vec3{tn.pitch.x * float(v.col), tn.pitch.y * float(v.row), 0}
                                                              : Vec3{tn.pitch.x * float(i), tn.pitch.y * float(i), 0});
                    // Offsets of directly nested repeats add up, while v replaces the outer
                    // variables, so braces see the inner index only.
                    Build(tn.children[0], parent, file, fileRoot, v, off, false);
                }
                return nullptr;
            }
            case TemplateNode::Kind::Node: {
                if (!Charge(tn, file, 1)) return nullptr;
                // Counts the Node elements open on the call stack; the destructor restores the
                // count on leaving the case, so siblings start from the same depth.
                struct Deeper {
                    int& d;
                    explicit Deeper(int& depth) : d(depth) { ++d; }
                    ~Deeper() { --d; }
                } deeper(m_depth);
                Node* n = parent->AddChild(tn.name ? Substitute(*tn.name, vars) : std::string());
                if (isFileRoot) fileRoot = n;
                ApplyNodeAttributes(*n, tn, vars, offset);
                AddComponents(*n, tn.components, file, fileRoot, vars);
                // Children get a zero offset, since the repeat's offset is already in this node's
                // local position.
                for (const TemplateNode& c : tn.children) Build(c, n, file, fileRoot, vars, Vec3{}, false);
                return n;
            }
            case TemplateNode::Kind::Instance: {
                if (!Charge(tn, file, 0)) return nullptr;
                const std::string ref = Substitute(tn.templateRef, vars);
                const AssetRef ar = AssetRef::Parse(ref);
                std::shared_ptr<const Template> inner;
                // A reference without a tag is looked up in the package of the file that writes
                // it: "Button" in a file tagged "ui" asks the resolver for ("ui", "Button").
                if (!ar.Empty() && TheResolver()) inner = TheResolver()(ar.tag.empty() ? file.Tag() : ar.tag, ar.name);
                if (!inner) {
                    file.Report(tn.line, "unknown template '" + ref + "'");
                    return nullptr;
                }
                // The queue keeps pointers into this template until ApplyAll, so the shared
                // pointer has to be held beyond this call.
                m_keep.push_back(inner);
                Node* n = BuildTemplate(*inner, parent);
                if (!n) return nullptr;
                // When an instance is the root element of a file, the inner template's root node
                // also serves as that file's root, and paths written in the file start there.
                if (isFileRoot) fileRoot = n;
                // The instance element speaks for its root: name, transform and activity written there win.
                if (tn.name) n->SetName(Substitute(*tn.name, vars));
                ApplyNodeAttributes(*n, tn, vars, offset);
                AddComponents(*n, tn.components, file, fileRoot, vars);
                for (const TemplateNode& c : tn.children) Build(c, n, file, fileRoot, vars, Vec3{}, false);
                for (const TemplateComponent& s : tn.sets) QueueSet(*n, s, file, fileRoot, vars, ref);
                return n;
            }
        }
        return nullptr;
    }

    void ApplyNodeAttributes(Node& n, const TemplateNode& tn, const RepeatVars& vars, Vec3 offset) {
        if (tn.tag) n.SetTag(Substitute(*tn.tag, vars));
        // With no position written, the offset is added to the one the node already has. An
        // instance whose inner root stands at x = 5, in the third copy of a repeat with pitch 10,
        // ends at x = 25.
        if (tn.position || offset != Vec3{}) n.SetLocalPosition((tn.position ? *tn.position : n.LocalPosition()) + offset);
        if (tn.rotation) n.SetLocalRotation(*tn.rotation);
        if (tn.scale) n.SetLocalScale(*tn.scale);
        if (tn.size) n.SetSize(*tn.size);
        if (tn.pivot) n.SetPivot(*tn.pivot);
        if (tn.opacity) n.SetOpacity(*tn.opacity);
        if (tn.active) n.SetActive(*tn.active);
    }

    void AddComponents(Node& n, const std::vector<TemplateComponent>& list, const Template& file, Node* fileRoot, const RepeatVars& vars) {
        for (const TemplateComponent& tc : list) {
            Component& c = n.AddComponent(tc.type->make());
            if (!tc.enabled) c.SetEnabled(false);
            // The component exists from here on, but its fields wait for ApplyAll. The variables
            // are stored by value because the repeat's loop variable is gone by then.
            m_pending.push_back({&c, &tc, &file, fileRoot, vars});
        }
    }

    // Finds the component a set addresses and queues its fields like those of a new component. The
    // instance's nodes must already exist. fileRoot belongs to the file that writes the set, so
    // references in it are resolved from there, not from the instance root.
    void QueueSet(Node& instRoot, const TemplateComponent& s, const Template& file, Node* fileRoot, const RepeatVars& vars,
                  const std::string& ref) {
        const std::string target = Substitute(s.target, vars);
        const size_t colon = target.rfind(':');
        // Without a colon, npos makes substr take the whole target as the path.
        const std::string path = target.substr(0, colon);
        Node* n = path.empty() || path == "." ? &instRoot : instRoot.Find(path.rfind("./", 0) == 0 ? path.substr(2) : path);
        Component* c = nullptr;
        if (n)
            for (size_t i = 0; i < n->ComponentCount() && !c; ++i) {
                const TypeInfo* info = Registry::Of(*n->ComponentAt(i));
                // The component is chosen by its exact registered type, and the first match on the
                // node wins.
                if (info == s.type) c = n->ComponentAt(i);
            }
        if (!c) {
            file.Report(s.line, "no '" + target + "' in instance '" + ref + "'");
            return;
        }
        m_pending.push_back({c, &s, &file, fileRoot, vars});
    }

    // A path of the file, "path" or "path:Class", to an object.
    Object* Resolve(const Pending& p, const TemplateField& tf, const std::string& rawPath, std::string_view owner) {
        const FieldInfo& f = *tf.field;
        const std::string text = tf.braces ? Substitute(rawPath, p.vars) : rawPath;
        // An empty path is a deliberate null reference and is not reported.
        if (text.empty()) return nullptr;
        const size_t colon = text.rfind(':');
        std::string path = colon == std::string::npos ? text : text.substr(0, colon);
        const std::string cls = colon == std::string::npos ? std::string() : text.substr(colon + 1);
        if (path.rfind("./", 0) == 0) path.erase(0, 2);
        Node* n = path.empty() || path == "." ? p.fileRoot : p.fileRoot->Find(path);
        auto where = [&] { return " (field '" + f.name + "' on " + std::string(owner) + ")"; };
        if (!n) {
            p.file->Report(tf.line, "broken reference '" + text + "' in field '" + f.name + "' on " + std::string(owner));
            return nullptr;
        }
        if (f.kind == FieldKind::NodeRef) {
            // The surplus class name is reported, but the node is still used.
            if (!cls.empty()) p.file->Report(tf.line, "'" + text + "' names a component but the field holds an object" + where());
            return n;
        }
        Component* any = nullptr;
        for (size_t i = 0; i < n->ComponentCount(); ++i) {
            Component* c = n->ComponentAt(i);
            if (!cls.empty()) {
                const TypeInfo* info = Registry::Of(*c);
                if (!info || info->name != cls) continue;
                // Remembers that the named class was present though the field does not accept it,
                // which selects the "is not a" message below. The search goes on, as a later
                // component may fit.
                if (!any) any = c;
                if (f.access->Accepts(*c)) return c;
            } else if (f.access->Accepts(*c)) {
                return c;
            }
        }
        if (any) p.file->Report(tf.line, "'" + text + "' is not a " + f.RefTypeName() + where());
        else if (!cls.empty()) p.file->Report(tf.line, "no component '" + cls + "' on '" + path + "'" + where());
        else p.file->Report(tf.line, "no " + f.RefTypeName() + " on '" + text + "'" + where());
        return nullptr;
    }

    // Writes one field into owner, which is a component or, in the recursive call, one struct
    // element inside it. ownerName is used only in messages and grows with the nesting, as in
    // "Menu.entries".
    void Apply(const Pending& p, const TemplateField& tf, void* owner, std::string_view ownerName) {
        const FieldInfo& f = *tf.field;
        const FieldAccess& a = *f.access;
        if (IsValueKind(f.kind)) {
            // A list takes exactly the number of items written, so an empty one clears it. Other
            // fields keep their size, and the Count test in the loop drops surplus values.
            if (f.isList) a.Resize(owner, tf.values.size());
            for (size_t i = 0; i < tf.values.size() && i < a.Count(owner); ++i) {
                if (tf.braces && p.vars.set)
                    if (auto* s = std::get_if<std::string>(&tf.values[i])) {
                        a.Set(owner, i, FieldValue(Substitute(*s, p.vars)));
                        continue;
                    }
                a.Set(owner, i, tf.values[i]);
            }
        } else if (IsRefKind(f.kind)) {
            if (f.isList) a.Resize(owner, tf.refs.size());
            for (size_t i = 0; i < tf.refs.size() && i < a.Count(owner); ++i) {
                Object* o = Resolve(p, tf, tf.refs[i], ownerName);
                // If the field refuses the object, it is set to null instead of keeping its
                // earlier value.
                if (!a.SetRef(owner, i, o)) a.SetRef(owner, i, nullptr);
            }
        } else if (f.kind == FieldKind::Struct) {
            if (f.isList) a.Resize(owner, tf.items.size());
            const std::string inner = std::string(ownerName) + "." + f.name;
            for (size_t i = 0; i < tf.items.size() && i < a.Count(owner); ++i) {
                void* e = a.Element(owner, i);
                if (!e) continue;
                for (const TemplateField& sub : tf.items[i]) Apply(p, sub, e, inner);
            }
        }
    }

    // The made tree may be deeper than one file (instances nest), but not without end.
    static constexpr int kMaxMadeDepth = 4 * Template::kMaxDepth;

    // In queueing order, which decides which of two writes to the same field wins.
    std::vector<Pending> m_pending;
    std::vector<const Template*> m_stack;
    const Template* m_top = nullptr;  // the template being instantiated
    size_t m_made = 0;   // objects made
    size_t m_bytes = 0;  // bytes of text they were given
    int m_depth = 0;
    bool m_limitReported = false;
    std::vector<std::shared_ptr<const Template>> m_keep;  // instances' templates, alive while building
};

// Redirects references from source objects to their copies, going down into structs. An object
// that is not in the map lies outside the copied tree, so the reference to it is kept: a copied
// button still points at a shared panel elsewhere. Clone calls this after copying the field.
void Remap(const FieldInfo& f, void* owner, const std::unordered_map<const Object*, Object*>& map) {
    const FieldAccess& a = *f.access;
    if (IsRefKind(f.kind)) {
        const size_t n = a.Count(owner);
        for (size_t i = 0; i < n; ++i) {
            Object* o = a.GetRef(owner, i);
            if (!o) continue;
            auto it = map.find(o);
            if (it != map.end()) a.SetRef(owner, i, it->second);
        }
    } else if (f.kind == FieldKind::Struct) {
        const size_t n = a.Count(owner);
        for (size_t i = 0; i < n; ++i)
            if (void* e = a.Element(owner, i))
                for (const FieldInfo& sub : f.structInfo->fields) Remap(sub, e, map);
    }
}

}  // namespace

void Templates::SetResolver(Resolver r) { TheResolver() = std::move(r); }
const Templates::Resolver& Templates::GetResolver() { return TheResolver(); }

Node* Templates::Instantiate(const Template& t, Node* parent) {
    // A given parent decides the world; the current world counts only without one.
    World* w = parent ? &parent->GetWorld() : World::Current();
    if (!w) {
        Log::Error("Templates Instantiate error: no world for " + t.Name());
        return nullptr;
    }
    if (!parent) parent = &w->SceneRoot();
    // Opened before the first node is made and closed on return, so the scope spans both the
    // building and the applying of fields.
    World::ConstructionScope scope(*w);
    Builder b;
    Node* root = b.BuildTemplate(t, parent);
    b.ApplyAll();
    return root;
}

Node* Templates::Clone(Node& src, Node* parent) {
    World& w = src.GetWorld();
    if (!parent) parent = &w.SceneRoot();
    // The source tree is listed before anything is made, so a copy placed inside the source is not
    // copied again.
    struct Entry {
        Node* src;
        int parent;  // index into the list; -1 for the root
    };
    // Parents come before their children: A with children B and D, and C under B, is listed as A,
    // B, C, D with parent indices -1, 0, 1, 0. The loop below relies on this, since made[parent]
    // must be filled before a child needs it.
    std::vector<Entry> list;
    // A lambda cannot name itself, so it receives itself as the first argument to recurse.
    auto collect = [&](auto& self, Node& n, int parentIndex) -> void {
        const int me = int(list.size());
        list.push_back({&n, parentIndex});
        for (size_t i = 0; i < n.ChildCount(); ++i) self(self, *n.Child(i), me);
    };
    collect(collect, src, -1);

    World::ConstructionScope scope(w);
    std::unordered_map<const Object*, Object*> map;
    std::vector<std::pair<Component*, Component*>> comps;
    std::vector<Node*> made(list.size(), nullptr);
    for (size_t k = 0; k < list.size(); ++k) {
        Node& s = *list[k].src;
        Node* d = (list[k].parent < 0 ? parent : made[size_t(list[k].parent)])->AddChild(s.Name());
        made[k] = d;
        map.emplace(&s, d);
        d->SetTag(s.Tag());
        d->SetLocalPosition(s.LocalPosition());
        d->SetLocalRotation(s.LocalRotation());
        d->SetLocalScale(s.LocalScale());
        d->SetSize(s.Size());
        d->SetPivot(s.Pivot());
        d->SetOpacity(s.Opacity());
        d->SetActive(s.ActiveSelf());
        const size_t count = s.ComponentCount();
        for (size_t i = 0; i < count; ++i) {
            Component* sc = s.ComponentAt(i);
            const TypeInfo* info = Registry::Of(*sc);
            if (!info) {
                Log::Error("Templates Clone error: component " + std::string(sc->TypeName()) + " on " + s.Path() +
                           " is not registered; the copy has none");
                // Skipped components do not enter comps, so the second pass can use their type
                // info without checking it for null.
                continue;
            }
            Component& dc = d->AddComponent(info->make());
            if (!sc->Enabled()) dc.SetEnabled(false);
            map.emplace(sc, &dc);
            comps.emplace_back(sc, &dc);
        }
    }
    // Runs once the map is complete, so a reference to a node or component later in the tree also
    // finds its copy.
    for (auto& [sc, dc] : comps) {
        const TypeInfo* info = Registry::Of(*sc);
        for (const FieldInfo& f : info->fields) {
            f.access->Copy(static_cast<const void*>(sc), static_cast<void*>(dc));
            Remap(f, static_cast<void*>(dc), map);
        }
        // Comes after all fields of this component are copied and remapped, so the hook sees them
        // in their final state.
        if (info->cloneExtra) info->cloneExtra(*sc, *dc);
    }
    return made[0];
}

}  // namespace eng
