#pragma once
#include "game/story/FSMState.h"

// Running: entering turns the figure upright and sets its animation player's "IsRun".
class FSMStateRun : public FSMState {
public:
    using FSMState::FSMState;
    void Enter() override;
    void Exit() override {}
    void Update() override {}
    void Init() override {}
};
