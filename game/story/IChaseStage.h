#pragma once

#include "game/common/GameTypes.h"

namespace eng {
class Node;
}

// What the chase choreography (FSMAIControl) needs from the board it runs on. The board class Game
// implements it; tests use a small stage built in code. Anchors are display nodes placed on the board
// template; any of them may be missing (null), and a figure whose anchor is missing is not moved.
// Usage: class Game : public UIBase, public IChaseStage { ... };  AIControl->Init(*this);
class IChaseStage {
public:
    virtual ~IChaseStage() = default;

    // The strip's anchors: the hunter's place, the animals' start and end lines, the x reference
    // the animals stand at when the day's target is reached, and each animal's lane point.
    virtual eng::Node* ChaseHunterStart() const = 0;     // Game::TsHunterStart
    virtual eng::Node* ChaseAnimalsStart() const = 0;    // Game::TsAnimalsStart
    virtual eng::Node* ChaseAnimalsEnd() const = 0;      // Game::TsAnimalsEnd
    virtual eng::Node* ChaseAnimalsXOffset() const = 0;  // Game::TsAnimalsXOffset
    virtual eng::Node* ChaseLane(UnitType animal) const = 0;  // Game::TsYChick ... TsYBear; none for other kinds

    // Playback speed of the scrolling background (Game::SetBgSpeed, which also plays the background's
    // own animations forward or backward by the speed and the day's status).
    virtual void SetBgSpeed(float f) = 0;

    // The animals and the hunter have run off the page after a won day: the board turns the page
    // (Game::OnAniEvent(ANI_EVENT_TYPE::GameChacatersLeave)).
    virtual void OnChaseCharactersLeft() = 0;
};
