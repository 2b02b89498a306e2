#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"
#include "engine/scene/World.h"

namespace eng {

enum class AnimProp { PosX, PosY, ScaleX, ScaleY, Scale, Rotation, Opacity, Active, Field };

struct AnimKey {
    float time;
    float value;
};

// Keyframes of one property of the object or of a child ("A/B"). Field tracks set a float, int
// or bool field of a component by name (e.g. Picture.FillAmount); Active and Int are stepped.
struct AnimTrack {
    std::string path;
    AnimProp prop = AnimProp::PosX;
    std::string component;
    std::string field;
    std::vector<AnimKey> keys;  // sorted by time
    float Sample(float t) const;
};

// A marked frame: calls the named operation on the components of the animator's object.
struct AnimEvent {
    float time;
    std::string handler;
    std::string arg;
};

struct AnimClip {
    std::string name;
    float length = 1;
    bool loop = false;
    std::vector<AnimTrack> tracks;
    std::vector<AnimEvent> events;  // sorted by time
};

struct AnimCondition {
    enum class Op { If, IfNot, Greater, Less, Equals, NotEqual };
    std::string param;
    Op op = Op::If;
    int value = 0;
};

struct AnimTransition {
    std::string from;  // "" = from any state
    std::string to;
    std::vector<AnimCondition> conditions;
    bool hasExitTime = false;  // waits until the source clip has played through once
};

struct AnimState {
    std::string name;
    std::string clip;
    float speed = 1;
};

// Animation player: states playing clips, transitions on boolean, integer and trigger parameters,
// a playback speed, and animation events. Advances in the frame's animation phase (game time).
// A trigger stays set until a transition consumes it. Events fire once each time playback passes
// their time (an event at 0 fires when the state is entered).
// Usage: anim.SetTrigger("Play"); anim.SetBool("IsOver", true); anim.SetSpeed(0.5f);
class Animator : public Component, private FramePass {
public:
    Animator();
    ~Animator() override;
    std::string_view TypeName() const override { return "Animator"; }
    static void Fields(FieldTable<Animator>& f);
    // Clips, states and transitions written in a template, read once; Clone copies them (and the
    // playing state) with CloneFrom.
    static XmlApply ReadXml(const pugi::xml_node& element, TemplateReport& report);
    void CloneFrom(const Animator& src);

    std::string DefaultState;
    float Speed = 1;

    void AddClip(AnimClip clip);
    void AddState(AnimState s);
    void AddTransition(AnimTransition t);
    const AnimClip* FindClip(std::string_view name) const;

    // Parameters by name, or by the id a name is interned to once (ParamId), for callers that
    // set them often.
    int ParamId(std::string_view name);
    // A parameter may allow a transition: each setter wakes a sleeping player.
    void SetBool(int id, bool v) { m_paramValues[size_t(id)] = v ? 1 : 0; m_asleep = false; }
    void SetInteger(int id, int v) { m_paramValues[size_t(id)] = v; m_asleep = false; }
    void SetTrigger(int id) { m_paramValues[size_t(id)] = 1; m_triggerSet[size_t(id)] = 1; m_asleep = false; }
    void ResetTrigger(int id) { m_paramValues[size_t(id)] = 0; m_triggerSet[size_t(id)] = 0; m_asleep = false; }
    int GetInteger(int id) const { return m_paramValues[size_t(id)]; }
    void SetBool(const std::string& name, bool v) { SetBool(ParamId(name), v); }
    void SetInteger(const std::string& name, int v) { SetInteger(ParamId(name), v); }
    void SetTrigger(const std::string& name) { SetTrigger(ParamId(name)); }
    void ResetTrigger(const std::string& name) { ResetTrigger(ParamId(name)); }
    bool GetBool(const std::string& name) const { return GetInteger(name) != 0; }
    int GetInteger(const std::string& name) const;
    void SetSpeed(float s) { Speed = s; }

    void Play(const std::string& state, float normalizedTime = 0);
    const std::string& CurrentState() const { return m_state; }
    float StateTime() const { return m_time; }
    bool IsPlaying() const;  // a state whose clip has not ended (looping clips always play)
    void Sample();           // applies the current pose now
    // Asleep: the pose can no longer change (a finished one-shot clip, or a looping one whose
    // tracks are constant and which has no events) and no transition can be taken until a
    // parameter, a play call or new clips wake it. A sleeping tick only advances the state time
    // and checks that the objects still hold the pose; one that does not is sampled again.
    bool Asleep() const { return m_asleep; }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

private:
    // The names of states, clips and parameters resolved to places once, after clips, states or
    // transitions change: the frame compares and indexes, it never looks a name up.
    static constexpr int kUnknown = -3, kAny = -2, kNone = -1;
    struct ResolvedState {
        int name = kUnknown;  // index of the first state of this name: equal names, equal ids
        int clip = -1;        // clip played (of the last state of this name)
        int firstClip = -1;   // clip of the first state of this name
        float speed = 1;      // speeds of the states of this name, multiplied
        float exitLength = -1e30f;  // an exit time waits while the state time is below this
    };
    struct ResolvedCondition {
        int param;
        AnimCondition::Op op;
        int value;
    };
    struct ResolvedTransition {
        int from = kAny;
        int to = kUnknown;
        bool hasExitTime = false;
        std::vector<ResolvedCondition> conditions;
    };

    // Where a track's object and fields were last found; kept while the tree keeps its shape
    // (Node::ShapeVersion).
    struct TrackCache {
        uint64_t shape = 0;
        Node* node = nullptr;
        const Node* fieldsFor = nullptr;
        std::vector<std::pair<Component*, const FieldInfo*>> fields;
    };

    void Tick(World& w) override;
    void Resolve();
    const ResolvedState* Current();
    Node* TrackTarget(const AnimTrack& tr, TrackCache& cache);
    bool Enter(const AnimState& s, float t);  // false: an event at 0 destroyed this animator
    bool Allowed(const ResolvedTransition& t) const;
    bool FireEvents(float from, float to);  // false: a handler destroyed this animator
    void TrySleep(float speed);
    bool SleepHolds(float dt);  // advances time as a full tick would; false: tick in full

    std::vector<AnimClip> m_clips;
    std::vector<AnimState> m_states;
    std::vector<AnimTransition> m_transitions;
    std::map<std::string, int, std::less<>> m_paramIds;
    std::vector<int> m_paramValues;
    std::vector<char> m_triggerSet;
    std::vector<ResolvedState> m_rstates;
    std::vector<ResolvedTransition> m_rtransitions;
    std::vector<std::vector<TrackCache>> m_trackCache;  // per clip, per track
    bool m_resolved = false;
    int m_stateIndex = -1;
    std::string m_state;
    float m_time = 0;
    bool m_registered = false;
    bool m_asleep = false;
    uint64_t m_sleepShape = 0;  // the tree's shape when it fell asleep: track targets hold
    std::vector<float> m_pose;  // the value each track of the current clip last wrote
};

}  // namespace eng
