/*
 * Plays keyframed clips on a node and its descendants, driven by a small state machine. Each tick
 * takes at most one transition, moves the state's time on, fires the clip events it crossed and
 * writes the sampled pose into the nodes. Clips, states and parameters refer to each other by
 * name; Resolve turns the names into indices, and adding anything later makes it run again. Once
 * the pose can no longer change the animator sleeps, and a cheap comparison stands in for the full
 * tick. The XML reader builds the same data from a template, to be added to each component made
 * from it.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <memory>

#include <pugixml.hpp>

#include "engine/core/Log.h"
#include "engine/scene/Node.h"

namespace eng {

// Needs the keys sorted by time. Outside their range the nearest end key's value holds, and a
// track without keys gives 0. With keys 0:0, 0.2:1 and 1:0, time 0.05 lies a quarter of the way to
// the second key and gives 0.25. Two keys at one time make a jump: up to that time the first of
// them counts, after it the second.
float AnimTrack::Sample(float t) const {
    if (keys.empty()) return 0;
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    for (size_t i = 1; i < keys.size(); ++i) {
        if (t <= keys[i].time) {
            const AnimKey& a = keys[i - 1];
            const AnimKey& b = keys[i];
            // An on/off track is stepped: the earlier key's value holds until the next key, with
            // no blend between them.
            if (prop == AnimProp::Active) return a.value;
            const float span = b.time - a.time;
            return span <= 0 ? b.value : a.value + (b.value - a.value) * (t - a.time) / span;
        }
    }
    return keys.back().value;
}

Animator::Animator() = default;

// Covers an animator destroyed while still enabled; the world would otherwise keep a pass that
// points to a dead object.
Animator::~Animator() {
    if (m_registered) GetWorld().RemovePass(this);
}

void Animator::Fields(FieldTable<Animator>& f) {
    f("DefaultState", &Animator::DefaultState)("Speed", &Animator::Speed);
}

// Events are sorted so that those crossed in one frame fire in time order. As with states and
// transitions, an addition makes the resolved indices stale, and a sleeping animator must wake
// because its sleep was judged on the old data.
void Animator::AddClip(AnimClip clip) {
    std::sort(clip.events.begin(), clip.events.end(), [](auto& a, auto& b) { return a.time < b.time; });
    m_clips.push_back(std::move(clip));
    m_resolved = false;
    m_asleep = false;
}
void Animator::AddState(AnimState s) {
    m_states.push_back(std::move(s));
    m_resolved = false;
    m_asleep = false;
}
void Animator::AddTransition(AnimTransition t) {
    m_transitions.push_back(std::move(t));
    m_resolved = false;
    m_asleep = false;
}

const AnimClip* Animator::FindClip(std::string_view name) const {
    for (auto& c : m_clips)
        if (c.name == name) return &c;
    return nullptr;
}

// Ids are positions in the value and trigger lists, which grow together, and no id is ever taken
// back here, so a caller may keep one. An unknown name gets the next id with value 0: conditions
// and code can name a parameter in either order.
int Animator::ParamId(std::string_view name) {
    auto it = m_paramIds.find(name);
    if (it != m_paramIds.end()) return it->second;
    const int id = int(m_paramValues.size());
    m_paramIds.emplace(std::string(name), id);
    m_paramValues.push_back(0);
    m_triggerSet.push_back(0);
    return id;
}

// Unlike ParamId this does not create the parameter: an unknown name simply reads as 0.
int Animator::GetInteger(const std::string& name) const {
    auto it = m_paramIds.find(name);
    return it == m_paramIds.end() ? 0 : m_paramValues[size_t(it->second)];
}

// Builds everything Tick needs without name lookups: merged states, transitions with indices for
// names, and caches sized for the clips. It does nothing while the data is unchanged, so callers
// can ask for it freely. Pointers and references into the resolved lists do not outlive a rebuild.
void Animator::Resolve() {
    if (m_resolved) return;
    m_resolved = true;
    const size_t n = m_states.size();
    auto clipIndex = [&](const std::string& name) {
        for (size_t i = 0; i < m_clips.size(); ++i)
            if (m_clips[i].name == name) return int(i);
        return -1;
    };
    auto firstNamed = [&](const std::string& name) {
        for (size_t i = 0; i < n; ++i)
            if (m_states[i].name == name) return int(i);
        return kUnknown;
    };
    // States of one name act as one: the clip of the last, the speeds multiplied, the longest
    // clip for exit times (what a walk of every state of that name gave).
    m_rstates.assign(n, ResolvedState{});
    for (size_t i = 0; i < n; ++i) {
        ResolvedState& r = m_rstates[i];
        r.name = firstNamed(m_states[i].name);
        ResolvedState& g = m_rstates[size_t(r.name)];
        const int c = clipIndex(m_states[i].clip);
        // The first state of a name is met before its namesakes, so it starts the product at 1.
        // Two states of one name with speeds 2 and 0.5 thus give 1, and the longer of their clips
        // counts for exit times.
        if (size_t(r.name) == i) {
            g.firstClip = c;
            g.speed = 1;
        }
        g.clip = c;
        g.speed *= m_states[i].speed;
        if (c >= 0) g.exitLength = std::max(g.exitLength, m_clips[size_t(c)].length);
    }
    // Copies the merged result back to each namesake, so an index to any of them reads the same
    // data. The name field stays the index of the first one, which is what transitions compare
    // with.
    for (size_t i = 0; i < n; ++i) {
        const ResolvedState& g = m_rstates[size_t(m_rstates[i].name)];
        const int name = m_rstates[i].name;
        m_rstates[i] = g;
        m_rstates[i].name = name;
    }
    m_rtransitions.clear();
    for (const AnimTransition& t : m_transitions) {
        ResolvedTransition r;
        // A transition without a source state applies from every state.
        r.from = t.from.empty() ? kAny : firstNamed(t.from);
        r.to = firstNamed(t.to);
        r.hasExitTime = t.hasExitTime;
        for (const AnimCondition& c : t.conditions) r.conditions.push_back({ParamId(c.param), c.op, c.value});
        m_rtransitions.push_back(std::move(r));
    }
    // The current state is kept by name as well, so it survives a rebuild in which the indices may
    // have moved.
    m_stateIndex = m_state.empty() ? -1 : firstNamed(m_state);
    m_trackCache.resize(m_clips.size());
    size_t most = 0;
    for (size_t i = 0; i < m_clips.size(); ++i) {
        m_trackCache[i].resize(m_clips[i].tracks.size());
        for (size_t t = 0; t < m_clips[i].tracks.size(); ++t) {
            TrackCache& c = m_trackCache[i][t];
            // Drops what the cache knew: the version no longer matches the tree's, so the next
            // sample looks the node up again, and with it the fields.
            c.shape = 0;
            // Usually one component of the named class: room made here, not on the first frame.
            if (m_clips[i].tracks[t].prop == AnimProp::Field) c.fields.reserve(2);
        }
        most = std::max(most, m_clips[i].tracks.size());
    }
    m_pose.reserve(most);  // sized here: playing any clip later allocates nothing
}

void Animator::OnEnable() {
    if (!m_registered) {
        GetWorld().AddPass(this);
        m_registered = true;
    }
}

void Animator::OnDisable() {
    if (m_registered) {
        GetWorld().RemovePass(this);
        m_registered = false;
    }
}

// A state chosen by an earlier Play is kept; the default is only for an animator that has none
// yet.
void Animator::Start() {
    if (m_state.empty() && !DefaultState.empty()) Play(DefaultState);
}

// The start is given as a fraction of the clip's length: 0.25 of a 2 s clip starts at 0.5 s.
// Playing the current state again restarts it. An unknown name is logged and leaves the current
// state running.
void Animator::Play(const std::string& state, float normalizedTime) {
    for (auto& s : m_states)
        if (s.name == state) {
            const AnimClip* c = FindClip(s.clip);
            Enter(s, c ? c->length * normalizedTime : 0);
            return;
        }
    Log::Error("Animator Play error: no state " + state + " on " + GetNode().Name());
}

// The pose is written at once, so the new state shows without waiting for the next tick. Events at
// time 0 fire only when the state is entered at its start, which is why the range begins at -1.
// False means that a handler destroyed this animator, and the caller must return without touching
// any member.
bool Animator::Enter(const AnimState& s, float t) {
    m_state = s.name;
    m_stateIndex = int(&s - m_states.data());  // always one of this animator's states
    m_asleep = false;
    m_time = t;
    Sample();
    return t > 0 || FireEvents(-1, 0);
}

const Animator::ResolvedState* Animator::Current() {
    Resolve();
    return m_stateIndex >= 0 ? &m_rstates[size_t(m_stateIndex)] : nullptr;
}

// A looping clip counts as playing for as long as its state is current; any other clip only until
// its time reaches the end. A state whose clip is not found is not playing.
bool Animator::IsPlaying() const {
    for (auto& s : m_states)
        if (s.name == m_state) {
            const AnimClip* c = FindClip(s.clip);
            return c && (c->loop || m_time < c->length);
        }
    return false;
}

// All conditions must hold; a transition without any passes on its states and exit time alone. It
// reads resolved indices, so Resolve must have run before.
bool Animator::Allowed(const ResolvedTransition& t) const {
    const int cur = m_stateIndex >= 0 ? m_rstates[size_t(m_stateIndex)].name : kNone;
    if (t.from != kAny && t.from != cur) return false;
    // A transition from any state does not enter the state it is already in; otherwise a condition
    // that stays true would restart the clip every frame.
    if (t.from == kAny && t.to == cur) return false;
    // The time of a looping state is not wrapped, so this passes for good once the longest clip
    // has run through a single time.
    if (t.hasExitTime && cur >= 0 && m_time < m_rstates[size_t(m_stateIndex)].exitLength) return false;
    for (auto& c : t.conditions) {
        const int v = m_paramValues[size_t(c.param)];
        bool ok = false;
        switch (c.op) {
            case AnimCondition::Op::If: ok = v != 0; break;
            case AnimCondition::Op::IfNot: ok = v == 0; break;
            case AnimCondition::Op::Greater: ok = v > c.value; break;
            case AnimCondition::Op::Less: ok = v < c.value; break;
            case AnimCondition::Op::Equals: ok = v == c.value; break;
            case AnimCondition::Op::NotEqual: ok = v != c.value; break;
        }
        if (!ok) return false;
    }
    return true;
}

// Looks the path up again only when the tree's shape version has changed. A path that finds
// nothing is remembered as null in the same way, so a missing node costs no search each frame. The
// component fields belong to the node and are dropped with it.
Node* Animator::TrackTarget(const AnimTrack& tr, TrackCache& cache) {
    if (cache.shape != Node::ShapeVersion()) {
        cache.node = tr.path.empty() ? &GetNode() : GetNode().Find(tr.path);
        cache.shape = Node::ShapeVersion();
        cache.fieldsFor = nullptr;
    }
    return cache.node;
}

void Animator::Sample() {
    const ResolvedState* st = Current();
    if (!st || st->clip < 0) return;
    const AnimClip* clip = &m_clips[size_t(st->clip)];
    std::vector<TrackCache>& caches = m_trackCache[size_t(st->clip)];
    float t = m_time;
    // Only the sampling time is wrapped. At 2.5 s in a 1 s loop the tracks are read at 0.5, while
    // m_time stays 2.5 for events and exit times.
    if (clip->loop && clip->length > 0) t = std::fmod(t, clip->length);
    m_pose.resize(clip->tracks.size());
    for (size_t ti = 0; ti < clip->tracks.size(); ++ti) {
        const AnimTrack& tr = clip->tracks[ti];
        TrackCache& cache = caches[ti];
        Node* n = TrackTarget(tr, cache);
        if (!n) continue;
        const float v = tr.Sample(t);
        m_pose[ti] = v;
        // Read afresh for each track, so separate X and Y tracks on one node combine: the second
        // sees what the first has just written.
        Vec3 p = n->LocalPosition();
        Vec3 sc = n->LocalScale();
        switch (tr.prop) {
            case AnimProp::PosX: n->SetLocalPosition({v, p.y, p.z}); break;
            case AnimProp::PosY: n->SetLocalPosition({p.x, v, p.z}); break;
            case AnimProp::ScaleX: n->SetLocalScale({v, sc.y, sc.z}); break;
            case AnimProp::ScaleY: n->SetLocalScale({sc.x, v, sc.z}); break;
            case AnimProp::Scale: n->SetLocalScale({v, v, sc.z}); break;
            case AnimProp::Rotation: n->SetLocalRotation(v); break;
            case AnimProp::Opacity: n->SetOpacity(v); break;
            case AnimProp::Active: n->SetActive(v >= 0.5f); break;
            case AnimProp::Field:
                // The components of that type on the object and their field, found once while
                // the tree keeps its shape.
                if (cache.fieldsFor != n) {
                    cache.fields.clear();
                    for (size_t i = 0; i < n->ComponentCount(); ++i) {
                        Component* c = n->ComponentAt(i);
                        const TypeInfo* info = Registry::Of(*c);
                        if (!info || info->name != tr.component) continue;
                        if (const FieldInfo* f = info->FindField(tr.field)) cache.fields.push_back({c, f});
                    }
                    // Set even when nothing matched, so that an absent component is not searched
                    // for on every frame.
                    cache.fieldsFor = n;
                }
                // Whole numbers and enums drop the fraction, so 1.9 sets 1; a bool turns on from
                // 0.5 upwards.
                for (auto& [c, f] : cache.fields) {
                    if (f->kind == FieldKind::Float) f->set(*c, v);
                    else if (f->kind == FieldKind::Int || f->kind == FieldKind::Enum) f->set(*c, int(v));
                    else if (f->kind == FieldKind::Bool) f->set(*c, v >= 0.5f);
                }
                break;
        }
    }
}

// Fires events later than from and up to and including to. Neighbouring frames share a boundary,
// so an event lying on it fires in one of them and not in both. False means this animator is gone;
// true also covers the case where there was nothing to fire.
bool Animator::FireEvents(float from, float to) {
    const ResolvedState* st = Current();
    if (!st || st->clip < 0) return true;
    const size_t ci = size_t(st->clip);
    // A handler can run any code, so the loop relies only on things that survive it: a handle that
    // tells whether this object still exists, the clip's index rather than a reference, and the
    // state's name index by value.
    Handle<Component> self(this);
    const int name = st->name;
    for (size_t i = 0; i < m_clips[ci].events.size(); ++i) {
        const AnimEvent& e = m_clips[ci].events[i];
        if (e.time > from && e.time <= to) {
            // Copied because the handler may add clips, which can move the events in memory while
            // their strings are still in use.
            const std::string handler = e.handler, arg = e.arg;
            Registry::Invoke(GetNode(), handler, arg);
            // The handler may have destroyed this animator (and its object): touch nothing then.
            if (!self.Get()) return false;
            const ResolvedState* now = Current();
            if (!now || now->name != name) return true;  // it changed the state
        }
    }
    return true;
}

// One pass per frame. Several steps run handlers that may destroy this object, so each false
// result from Enter or FireEvents has to end the tick at once.
void Animator::Tick(World& w) {
    if (!IsActiveAndEnabled() || !Started()) return;
    if (m_asleep) {
        if (SleepHolds(w.GetTime().deltaTime)) return;
        m_asleep = false;
    }
    Resolve();
    // Transitions first: a trigger set this frame switches state in this frame's animation phase.
    for (size_t ti = 0; ti < m_rtransitions.size(); ++ti) {
        const ResolvedTransition& t = m_rtransitions[ti];
        if (!Allowed(t)) continue;
        // Only triggers are cleared, and only those this transition asked for; plain parameters
        // keep their values. It comes before Enter, whose handlers may already set the same
        // trigger for the next change.
        for (auto& c : t.conditions)
            if (m_triggerSet[size_t(c.param)]) ResetTrigger(c.param);
        if (t.to >= 0 && !Enter(m_states[size_t(t.to)], 0)) return;
        // The first allowed transition in the order of adding wins, and only one is taken per
        // frame. The new state's time still moves on by this frame's step below.
        break;
    }
    const ResolvedState* st = Current();
    if (!st || st->clip < 0) return;
    const float speed = Speed * st->speed;
    const AnimClip* clip = &m_clips[size_t(st->clip)];
    const float before = m_time;
    m_time += w.GetTime().deltaTime * speed;
    if (clip->loop && clip->length > 0) {
        // Fire events of every wrap that this frame crossed.
        const float length = clip->length;
        // With a length of 1, a step from 0.9 to 2.1 is fired in three parts: 0.9 to 1, then 0 to
        // 1, then 0 to 0.1.
        float a = before, b = m_time;
        while (b > a) {
            float base = std::floor(a / length) * length;
            // The division may round a time at a wrap into the wrong loop: step to the loop
            // that holds a, so every pass moves forward.
            if (base > a) base -= length;
            if (base + length <= a) base += length;
            const float end = std::min(b, base + length);
            // Rounding could leave no step forward at all; without this exit the loop would never
            // end.
            if (end <= a) break;
            if (!FireEvents(a - base, end - base)) return;
            a = end;
            if (end == b) break;
        }
    } else {
        // Time stops exactly at the end. An event placed there fires once, since on later frames
        // the time no longer grows and the range is empty.
        if (m_time > clip->length) m_time = clip->length;
        if (m_time > before && !FireEvents(before, m_time)) return;
    }
    Sample();
    TrySleep(speed);
}

// Lets the animator sleep only if another full tick would write the same pose, fire no event and
// take no transition. That holds for a finished clip, or for a loop without events whose tracks
// each keep one value.
void Animator::TrySleep(float speed) {
    const ResolvedState* st = Current();
    // A negative speed plays a finished clip back from its end.
    if (!st || st->clip < 0 || !(speed >= 0)) return;
    const AnimClip& clip = m_clips[size_t(st->clip)];
    const bool loops = clip.loop && clip.length > 0;
    if (loops) {
        if (!clip.events.empty()) return;
        for (const AnimTrack& tr : clip.tracks)
            for (const AnimKey& k : tr.keys)
                if (!(k.value == tr.keys.front().value)) return;
    } else if (!(m_time >= clip.length)) {
        return;
    }
    // Field setters are the components' own: those tracks keep writing every frame.
    for (const AnimTrack& tr : clip.tracks)
        if (tr.prop == AnimProp::Field) return;
    // A node found under an older tree shape may be the wrong one, so the next full tick has to
    // look it up first.
    for (const TrackCache& c : m_trackCache[size_t(st->clip)])
        if (c.shape != Node::ShapeVersion()) return;
    for (const ResolvedTransition& t : m_rtransitions) {
        // A looping state's time keeps growing, which an exit time reads.
        if (loops && t.hasExitTime && (t.from == kAny || t.from == st->name)) return;
        // SleepHolds does not look at transitions. Whatever could open one later, such as a
        // changed parameter, therefore has to clear m_asleep.
        if (Allowed(t)) return;
    }
    m_asleep = true;
    m_sleepShape = Node::ShapeVersion();
}

// Stands in for the tick while asleep: it compares each animated property with the value last
// written to it. On false the time is untouched, so the full tick that follows adds the frame's
// step just once.
bool Animator::SleepHolds(float dt) {
    if (m_sleepShape != Node::ShapeVersion()) return false;
    const ResolvedState& st = m_rstates[size_t(m_stateIndex)];
    const AnimClip& clip = m_clips[size_t(st.clip)];
    const float speed = Speed * st.speed;
    if (!(speed >= 0)) return false;
    const std::vector<TrackCache>& caches = m_trackCache[size_t(st.clip)];
    for (size_t ti = 0; ti < clip.tracks.size(); ++ti) {
        const Node* n = caches[ti].node;
        if (!n) continue;
        // The comparison is exact because the value was stored just as it was written. Two tracks
        // that write different values to one property never both hold, so such an animator keeps
        // running full ticks.
        const float v = m_pose[ti];
        bool holds = false;
        switch (clip.tracks[ti].prop) {
            case AnimProp::PosX: holds = n->LocalPosition().x == v; break;
            case AnimProp::PosY: holds = n->LocalPosition().y == v; break;
            case AnimProp::ScaleX: holds = n->LocalScale().x == v; break;
            case AnimProp::ScaleY: holds = n->LocalScale().y == v; break;
            case AnimProp::Scale: holds = n->LocalScale().x == v && n->LocalScale().y == v; break;
            case AnimProp::Rotation: holds = n->LocalRotation() == v; break;
            case AnimProp::Opacity: holds = n->Opacity() == v; break;
            case AnimProp::Active: holds = n->ActiveSelf() == (v >= 0.5f); break;
            case AnimProp::Field: break;
        }
        // Something else moved it: the full tick puts the pose back, as it always did.
        if (!holds) return false;
    }
    // Time goes on as in a full tick, so waking up later finds the state where it would have been.
    m_time += dt * speed;
    if (!(clip.loop && clip.length > 0) && m_time > clip.length) m_time = clip.length;
    return true;
}

// ---- template reading ----

namespace {

// What one Animator element holds, kept apart from any component so that it can be applied to
// many.
struct AnimatorData {
    std::vector<AnimClip> clips;
    std::vector<AnimState> states;
    std::vector<AnimTransition> transitions;
};

// The position of a name here is cast straight to AnimProp, and kOpNames is used the same way for
// the condition operators. Each list must keep the order of its enum.
const char* const kPropNames[] = {"PosX", "PosY", "ScaleX", "ScaleY", "Scale", "Rotation", "Opacity", "Active", "Field"};
const char* const kOpNames[] = {"If", "IfNot", "Greater", "Less", "Equals", "NotEqual"};

// Problems go to the report and reading continues, so one load can show several mistakes. A method
// that returns false has already reported, and its caller then leaves out the element.
class XmlReader {
public:
    XmlReader(const pugi::xml_node& root, TemplateReport& r) : m_root(root), m_r(r) {}

    // An absent optional attribute counts as success and leaves out as it was, so the struct's
    // default stays.
    bool Float(const pugi::xml_node& el, const char* attr, float& out, bool required = false) {
        pugi::xml_attribute a = el.attribute(attr);
        if (!a) {
            if (required) m_r.Error(el, std::string("<") + el.name() + "> needs " + attr);
            return !required;
        }
        if (FieldText::ParseFloat(a.value(), out)) return true;
        m_r.Error(el, std::string("bad value '") + a.value() + "' for " + attr + " (expected a number)");
        return false;
    }
    bool Bool(const pugi::xml_node& el, const char* attr, bool& out) {
        pugi::xml_attribute a = el.attribute(attr);
        if (!a || FieldText::ParseBool(a.value(), out)) return true;
        m_r.Error(el, std::string("bad value '") + a.value() + "' for " + attr + " (expected true or false)");
        return false;
    }
    bool Text(const pugi::xml_node& el, const char* attr, std::string& out, bool required) {
        pugi::xml_attribute a = el.attribute(attr);
        if (a) out = a.value();
        if (required && out.empty()) {
            m_r.Error(el, std::string("<") + el.name() + "> needs " + attr);
            return false;
        }
        return true;
    }
    void CheckAttributes(const pugi::xml_node& el, std::initializer_list<const char*> known) {
        for (pugi::xml_attribute a : el.attributes()) {
            bool ok = false;
            for (const char* k : known) ok |= std::string_view(a.name()) == k;
            if (!ok) m_r.Error(el, std::string("unknown attribute '") + a.name() + "' on <" + el.name() + ">");
        }
    }

    // "0:0 0.2:1, 1:0" and/or <key time="" value=""/> children.
    bool Keys(const pugi::xml_node& el, std::vector<AnimKey>& keys) {
        std::string_view text = el.attribute("keys").value();
        std::string cur;
        auto flush = [&]() {
            // Separators in a row, such as a comma followed by a space, arrive here with nothing
            // collected and are no error.
            if (cur.empty()) return true;
            const size_t colon = cur.find(':');
            AnimKey k{};
            if (colon == std::string::npos || !FieldText::ParseFloat(std::string_view(cur).substr(0, colon), k.time) ||
                !FieldText::ParseFloat(std::string_view(cur).substr(colon + 1), k.value)) {
                m_r.Error(el, "bad key '" + cur + "' (expected time:value)");
                return false;
            }
            keys.push_back(k);
            cur.clear();
            return true;
        };
        for (char c : text) {
            if (c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r') {
                if (!flush()) return false;
            } else {
                cur += c;
            }
        }
        if (!flush()) return false;
        for (pugi::xml_node k : el.children()) {
            if (k.type() != pugi::node_element) continue;
            if (std::string_view(k.name()) != "key") {
                m_r.Error(k, std::string("unknown element <") + k.name() + "> in <track>");
                continue;
            }
            CheckAttributes(k, {"time", "value"});
            AnimKey key{};
            if (Float(k, "time", key.time, true) && Float(k, "value", key.value, true)) keys.push_back(key);
        }
        // A stable sort keeps keys of equal time in written order, which decides the direction of
        // a jump between them.
        std::stable_sort(keys.begin(), keys.end(), [](const AnimKey& a, const AnimKey& b) { return a.time < b.time; });
        return true;
    }

    void Track(const pugi::xml_node& el, AnimClip& clip) {
        CheckAttributes(el, {"path", "prop", "component", "field", "keys"});
        AnimTrack t;
        Text(el, "path", t.path, false);
        const std::string prop = el.attribute("prop").value();
        bool found = false;
        for (int i = 0; i < int(std::size(kPropNames)); ++i)
            if (prop == kPropNames[i]) {
                t.prop = AnimProp(i);
                found = true;
            }
        if (!found) {
            std::string all;
            for (const char* n : kPropNames) all += std::string(" ") + n;
            m_r.Error(el, "bad prop '" + prop + "' on <track> (expected one of" + all + ")");
            return;
        }
        if (t.prop == AnimProp::Field) {
            if (!Text(el, "component", t.component, true) || !Text(el, "field", t.field, true)) return;
            // The type must already be registered when the template is read. The kinds let through
            // are the ones Sample can write; anything else would be skipped there without a word.
            const TypeInfo* type = Registry::Find(t.component);
            const FieldInfo* f = type ? type->FindField(t.field) : nullptr;
            if (!type) {
                m_r.Error(el, "unknown component type '" + t.component + "' on <track>");
                return;
            }
            if (!f || f->isList ||
                (f->kind != FieldKind::Float && f->kind != FieldKind::Int && f->kind != FieldKind::Bool && f->kind != FieldKind::Enum)) {
                m_r.Error(el, "'" + t.field + "' is not a number or bool field of " + t.component);
                return;
            }
        }
        if (!Keys(el, t.keys)) return;
        clip.tracks.push_back(std::move(t));
    }

    void Event(const pugi::xml_node& el, AnimClip& clip) {
        CheckAttributes(el, {"time", "handler", "arg"});
        AnimEvent e{};
        if (!Float(el, "time", e.time, true) || !Text(el, "handler", e.handler, true)) return;
        Text(el, "arg", e.arg, false);
        clip.events.push_back(std::move(e));
    }

    void Clip(const pugi::xml_node& el, AnimatorData& d) {
        CheckAttributes(el, {"name", "length", "loop"});
        AnimClip c;
        if (!Text(el, "name", c.name, true)) return;
        if (!Float(el, "length", c.length) || !Bool(el, "loop", c.loop)) return;
        for (pugi::xml_node ch : el.children()) {
            if (ch.type() != pugi::node_element) continue;
            const std::string_view n = ch.name();
            if (n == "track") Track(ch, c);
            else if (n == "event") Event(ch, c);
            else m_r.Error(ch, "unknown element <" + std::string(n) + "> in <clip>");
        }
        d.clips.push_back(std::move(c));
    }

    void State(const pugi::xml_node& el, AnimatorData& d) {
        CheckAttributes(el, {"name", "clip", "speed"});
        AnimState s;
        if (!Text(el, "name", s.name, true)) return;
        Text(el, "clip", s.clip, false);
        // A state that names no clip plays the clip of its own name.
        if (s.clip.empty()) s.clip = s.name;
        if (!Float(el, "speed", s.speed)) return;
        d.states.push_back(std::move(s));
    }

    void Transition(const pugi::xml_node& el, AnimatorData& d) {
        CheckAttributes(el, {"from", "to", "exitTime"});
        AnimTransition t;
        Text(el, "from", t.from, false);
        if (!Text(el, "to", t.to, true) || !Bool(el, "exitTime", t.hasExitTime)) return;
        for (pugi::xml_node ch : el.children()) {
            if (ch.type() != pugi::node_element) continue;
            if (std::string_view(ch.name()) != "condition") {
                m_r.Error(ch, std::string("unknown element <") + ch.name() + "> in <transition>");
                continue;
            }
            CheckAttributes(ch, {"param", "op", "value"});
            AnimCondition c;
            if (!Text(ch, "param", c.param, true)) continue;
            const std::string op = ch.attribute("op").value();
            // Without an op the condition keeps its default operator.
            bool found = op.empty();
            for (int i = 0; i < int(std::size(kOpNames)); ++i)
                if (op == kOpNames[i]) {
                    c.op = AnimCondition::Op(i);
                    found = true;
                }
            if (!found) {
                m_r.Error(ch, "bad op '" + op + "' on <condition> (expected If, IfNot, Greater, Less, Equals or NotEqual)");
                continue;
            }
            if (pugi::xml_attribute v = ch.attribute("value"); v && !FieldText::ParseInt(v.value(), c.value)) {
                m_r.Error(ch, std::string("bad value '") + v.value() + "' for value (expected a whole number)");
                continue;
            }
            t.conditions.push_back(std::move(c));
        }
        d.transitions.push_back(std::move(t));
    }

    // Runs after all elements are read, so a state may come before its clip in the template, and a
    // transition before its states.
    void Check(const AnimatorData& d) {
        auto hasClip = [&](const std::string& n) {
            return std::any_of(d.clips.begin(), d.clips.end(), [&](const AnimClip& c) { return c.name == n; });
        };
        auto hasState = [&](const std::string& n) {
            return std::any_of(d.states.begin(), d.states.end(), [&](const AnimState& s) { return s.name == n; });
        };
        for (const AnimState& s : d.states)
            if (!hasClip(s.clip)) m_r.Error(m_root, "state '" + s.name + "' plays unknown clip '" + s.clip + "'");
        for (const AnimTransition& t : d.transitions) {
            if (!t.from.empty() && !hasState(t.from)) m_r.Error(m_root, "transition from unknown state '" + t.from + "'");
            if (!hasState(t.to)) m_r.Error(m_root, "transition to unknown state '" + t.to + "'");
        }
        const std::string def = m_root.attribute("DefaultState").value();
        if (!def.empty() && !hasState(def)) m_r.Error(m_root, "DefaultState '" + def + "' is not a state");
    }

private:
    pugi::xml_node m_root;
    TemplateReport& m_r;
};

}  // namespace

XmlApply Animator::ReadXml(const pugi::xml_node& element, TemplateReport& report) {
    auto d = std::make_shared<AnimatorData>();
    XmlReader r(element, report);
    for (pugi::xml_node ch : element.children()) {
        if (ch.type() != pugi::node_element) continue;
        const std::string_view n = ch.name();
        if (n == "clip") r.Clip(ch, *d);
        else if (n == "state") r.State(ch, *d);
        else if (n == "transition") r.Transition(ch, *d);
        else if (n != "DefaultState" && n != "Speed")  // fields, read by the template loader
            report.Error(ch, "unknown field '" + std::string(n) + "' on Animator");
    }
    r.Check(*d);
    // The function shares ownership of the parsed data, so it can be run for each component made
    // from the template after the XML is gone. It adds to what the component holds and does not
    // clear it first.
    return [d](Component& c) {
        auto& a = static_cast<Animator&>(c);
        for (const AnimClip& clip : d->clips) a.AddClip(clip);
        for (const AnimState& s : d->states) a.AddState(s);
        for (const AnimTransition& t : d->transitions) a.AddTransition(t);
        a.Resolve();  // while the content loads, not on the object's first frame
    };
}

// Parameters are copied with their ids, so an id obtained from the source also fits the copy, and
// the current state and time carry over.
void Animator::CloneFrom(const Animator& src) {
    m_clips = src.m_clips;
    m_states = src.m_states;
    m_transitions = src.m_transitions;
    m_paramIds = src.m_paramIds;
    m_paramValues = src.m_paramValues;
    m_triggerSet = src.m_triggerSet;
    m_state = src.m_state;
    m_time = src.m_time;
    // The track caches are not copied, as they point into the source's nodes. Resolving resets
    // this animator's own, so its first sample finds the nodes under its own object.
    m_resolved = false;
    m_asleep = false;
    Resolve();  // a pool's copies are made at load: their first frame allocates nothing
}

}  // namespace eng
