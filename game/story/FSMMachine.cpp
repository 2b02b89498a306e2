#include "game/story/FSMMachine.h"

#include "engine/scene/Node.h"
#include "game/story/FSMStateIdle.h"
#include "game/story/FSMStateRun.h"

namespace {
// A remembered position this close to the origin counts as "not remembered".
constexpr float kZeroPos = 0.00001f;
}  // namespace

eng::Animator* FSMMachine::GetAni() {
    if (eng::Animator* a = Ani.Get()) return a;
    if (Ani.IsSet()) return nullptr;  // was given one that is gone: the figure has none now
    eng::Animator* a = GetNode().Get<eng::Animator>();
    if (!a) a = GetNode().GetInChildren<eng::Animator>(true);
    if (a) Ani = eng::Handle<eng::Animator>(a);
    return a;
}

void FSMMachine::InitMachine() {
    eng::Node& n = GetNode();
    if (initPos.Length() < kZeroPos)
        initPos = n.LocalPosition();
    else
        n.SetLocalPosition(initPos);
    // A figure set up again goes straight to a new idle state: the running one is not left.
    SetDefaultState(std::make_shared<FSMStateIdle>(*this));
}

void FSMMachine::SetState(FSMAIControl::PerceptionType t) {
    if (t != FSMAIControl::PerceptionType::Run) return;
    if (m_currentState) m_currentState->Exit();
    m_currentState = std::make_shared<FSMStateRun>(*this);
    m_currentState->Enter();
}

void FSMMachine::SetSpeed(float f) {
    if (eng::Animator* a = GetAni()) a->SetSpeed(f);
}

void FSMMachine::SetDefaultState(std::shared_ptr<FSMState> state) {
    m_currentState = state;
    m_defaultState = std::move(state);
    if (m_currentState) m_currentState->Enter();
}
