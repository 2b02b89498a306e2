#include "engine/anim/Animator.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/scene/Node.h"

namespace eng {

float AnimTrack::Sample(float t) const {
    if (keys.empty()) return 0;
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    for (size_t i = 1; i < keys.size(); ++i) {
        if (t <= keys[i].time) {
            const AnimKey& a = keys[i - 1];
            const AnimKey& b = keys[i];
            if (prop == AnimProp::Active) return a.value;
            const float span = b.time - a.time;
            return span <= 0 ? b.value : a.value + (b.value - a.value) * (t - a.time) / span;
        }
    }
    return keys.back().value;
}

Animator::Animator() = default;

Animator::~Animator() {
    if (m_registered) GetWorld().RemovePass(this);
}

void Animator::Fields(FieldTable<Animator>& f) {
    f("DefaultState", &Animator::DefaultState)("Speed", &Animator::Speed);
}

void Animator::AddClip(AnimClip clip) {
    std::sort(clip.events.begin(), clip.events.end(), [](auto& a, auto& b) { return a.time < b.time; });
    m_clips.push_back(std::move(clip));
}
void Animator::AddState(AnimState s) { m_states.push_back(std::move(s)); }
void Animator::AddTransition(AnimTransition t) { m_transitions.push_back(std::move(t)); }

const AnimClip* Animator::FindClip(std::string_view name) const {
    for (auto& c : m_clips)
        if (c.name == name) return &c;
    return nullptr;
}

int Animator::GetInteger(const std::string& name) const {
    auto it = m_params.find(name);
    return it == m_params.end() ? 0 : it->second;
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

void Animator::Start() {
    if (m_state.empty() && !DefaultState.empty()) Play(DefaultState);
}

void Animator::Play(const std::string& state, float normalizedTime) {
    for (auto& s : m_states)
        if (s.name == state) {
            const AnimClip* c = FindClip(s.clip);
            Enter(s, c ? c->length * normalizedTime : 0);
            return;
        }
    Log::Error("Animator Play error: no state " + state + " on " + GetNode().Name());
}

void Animator::Enter(const AnimState& s, float t) {
    m_state = s.name;
    m_time = t;
    Sample();
    if (t <= 0) FireEvents(-1, 0);
}

bool Animator::IsPlaying() const {
    for (auto& s : m_states)
        if (s.name == m_state) {
            const AnimClip* c = FindClip(s.clip);
            return c && (c->loop || m_time < c->length);
        }
    return false;
}

bool Animator::Allowed(const AnimTransition& t) const {
    if (!t.from.empty() && t.from != m_state) return false;
    if (t.from.empty() && t.to == m_state) return false;
    if (t.hasExitTime) {
        for (auto& s : m_states)
            if (s.name == m_state) {
                const AnimClip* c = FindClip(s.clip);
                if (c && m_time < c->length) return false;
            }
    }
    for (auto& c : t.conditions) {
        const int v = GetInteger(c.param);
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

void Animator::Sample() {
    const AnimClip* clip = nullptr;
    for (auto& s : m_states)
        if (s.name == m_state) clip = FindClip(s.clip);
    if (!clip) return;
    float t = m_time;
    if (clip->loop && clip->length > 0) t = std::fmod(t, clip->length);
    for (auto& tr : clip->tracks) {
        Node* n = tr.path.empty() ? &GetNode() : GetNode().Find(tr.path);
        if (!n) continue;
        const float v = tr.Sample(t);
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
                for (size_t i = 0; i < n->ComponentCount(); ++i) {
                    Component* c = n->ComponentAt(i);
                    const TypeInfo* info = Registry::Of(*c);
                    if (!info || info->name != tr.component) continue;
                    if (const FieldInfo* f = info->FindField(tr.field)) {
                        if (f->kind == FieldKind::Float) f->set(*c, v);
                        else if (f->kind == FieldKind::Int || f->kind == FieldKind::Enum) f->set(*c, int(v));
                        else if (f->kind == FieldKind::Bool) f->set(*c, v >= 0.5f);
                    }
                }
                break;
        }
    }
}

void Animator::FireEvents(float from, float to) {
    const AnimClip* clip = nullptr;
    for (auto& s : m_states)
        if (s.name == m_state) clip = FindClip(s.clip);
    if (!clip) return;
    Handle<Component> self(this);
    const std::string state = m_state;
    for (size_t i = 0; i < clip->events.size(); ++i) {
        const AnimEvent& e = clip->events[i];
        if (e.time > from && e.time <= to) {
            const std::string handler = e.handler, arg = e.arg;
            Registry::Invoke(GetNode(), handler, arg);
            if (!self.Get() || m_state != state) return;  // the handler destroyed us or changed state
        }
    }
}

void Animator::Tick(World& w) {
    if (!IsActiveAndEnabled() || !Started()) return;
    // Transitions first: a trigger set this frame switches state in this frame's animation phase.
    for (auto& t : m_transitions) {
        if (!Allowed(t)) continue;
        for (auto& c : t.conditions)
            if (m_triggers.count(c.param)) ResetTrigger(c.param);
        for (auto& s : m_states)
            if (s.name == t.to) {
                Enter(s, 0);
                break;
            }
        break;
    }
    float speed = Speed;
    const AnimClip* clip = nullptr;
    for (auto& s : m_states)
        if (s.name == m_state) {
            speed *= s.speed;
            clip = FindClip(s.clip);
        }
    if (!clip) return;
    const float before = m_time;
    m_time += w.GetTime().deltaTime * speed;
    if (clip->loop && clip->length > 0) {
        // Fire events of every wrap that this frame crossed.
        float a = before, b = m_time;
        while (b > a) {
            const float base = std::floor(a / clip->length) * clip->length;
            const float end = std::min(b, base + clip->length);
            FireEvents(a - base, end - base);
            if (!Handle<Component>(this).Get()) return;
            a = end;
            if (end == b) break;
        }
    } else {
        if (m_time > clip->length) m_time = clip->length;
        if (m_time > before) FireEvents(before, m_time);
    }
    if (Handle<Component>(this).Get()) Sample();
}

}  // namespace eng
