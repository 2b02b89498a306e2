#pragma once
#include "game/story/FSMState.h"

// Standing still: the figure's set-up state. Does nothing.
class FSMStateIdle : public FSMState {
public:
    using FSMState::FSMState;
    void Enter() override {}
    void Exit() override {}
    void Update() override {}
    void Init() override {}
};
