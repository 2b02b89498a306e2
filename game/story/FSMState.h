#pragma once

class FSMMachine;
class FSMState;

// A state of a story figure's machine. States are made fresh at each switch and owned by the machine.
class FSMState {
public:
    explicit FSMState(FSMMachine& parent) : m_parent(&parent) {}
    virtual ~FSMState() = default;
    FSMState(const FSMState&) = delete;
    FSMState& operator=(const FSMState&) = delete;

    virtual void Enter() = 0;
    virtual void Exit() = 0;
    virtual void Update() = 0;
    virtual void Init() = 0;
    FSMState* CheckTransition() const { return nullptr; }

protected:
    FSMMachine* m_parent;  // the machine that owns this state
    int m_type = 0;
};
