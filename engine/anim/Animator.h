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

    void SetBool(const std::string& name, bool v) { m_params[name] = v ? 1 : 0; }
    void SetInteger(const std::string& name, int v) { m_params[name] = v; }
    void SetTrigger(const std::string& name) { m_params[name] = 1; m_triggers[name] = true; }
    void ResetTrigger(const std::string& name) { m_params[name] = 0; m_triggers.erase(name); }
    bool GetBool(const std::string& name) const { return GetInteger(name) != 0; }
    int GetInteger(const std::string& name) const;
    void SetSpeed(float s) { Speed = s; }

    void Play(const std::string& state, float normalizedTime = 0);
    const std::string& CurrentState() const { return m_state; }
    float StateTime() const { return m_time; }
    bool IsPlaying() const;  // a state whose clip has not ended (looping clips always play)
    void Sample();           // applies the current pose now

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

private:
    void Tick(World& w) override;
    bool Enter(const AnimState& s, float t);  // false: an event at 0 destroyed this animator
    bool Allowed(const AnimTransition& t) const;
    bool FireEvents(float from, float to);  // false: a handler destroyed this animator

    std::vector<AnimClip> m_clips;
    std::vector<AnimState> m_states;
    std::vector<AnimTransition> m_transitions;
    std::map<std::string, int, std::less<>> m_params;
    std::map<std::string, bool, std::less<>> m_triggers;
    std::string m_state;
    float m_time = 0;
    bool m_registered = false;
};

}  // namespace eng
