#pragma once
#include <memory>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"
#include "game/common/GameTypes.h"
#include "game/story/FSMAIControl.h"
#include "game/story/FSMState.h"

// The state holder of one story figure: idle or running. Remembers where the figure stood at its
// first set-up and puts it back there at every later one; running turns it upright and switches its
// animation player to the "IsRun" clip. Movement is the choreography's (FSMAIControl).
// A figure object carries: this component (field Type: Chick, Frog, Rabbit, Bear or Hunter), and
// optionally an eng::Animator (field Ani; by default the one on the figure or the first below it) with
// a bool parameter "IsRun", whose clips animate children only: the choreography tweens the figure's x.
// Usage: m.InitMachine(); m.SetState(FSMAIControl::PerceptionType::Run); m.SetSpeed(1.5f);
class FSMMachine : public eng::Component {
public:
    UnitType Type = UnitType::Chick;
    eng::Handle<eng::Animator> Ani;  // when not set: the figure's own Animator, else the first below it
    std::vector<std::shared_ptr<FSMState>> m_states;  // stays empty
    std::shared_ptr<FSMState> m_currentState;
    std::shared_ptr<FSMState> m_defaultState;
    std::shared_ptr<FSMState> m_goalState;
    int m_goalID = 0;
    eng::Vec3 initPos{};  // the remembered local position; zero = not remembered yet
    float CurXOffset = 0;

    std::string_view TypeName() const override { return "FSMMachine"; }
    static void Fields(eng::FieldTable<FSMMachine>& f) {
        f.EnumValues("Type", &FSMMachine::Type, EnumNames::Fields(UNIT_TYPE_NAMES));
        f("Ani", &FSMMachine::Ani);
    }

    void InitMachine();
    void SetState(FSMAIControl::PerceptionType t);
    void SetSpeed(float f);
    void SetDefaultState(std::shared_ptr<FSMState> state);
    void UpdateMachine() {}
    void AddState(std::shared_ptr<FSMState>) {}
    void SetGoalID(int) {}
    void TransitionState(int) {}
    void Reset() {}

    eng::Animator* GetAni();  // null when the figure has none
};
