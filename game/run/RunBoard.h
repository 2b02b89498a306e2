#pragma once
// What the run controller asks of a day's board. The board sits a floor above the run and
// implements this; the run holds its boards as RunBoard and never includes the board.
//   class Game : public RunBoard { ... void Ready(int level) override; ... };
#include "game/run/GameData.h"
#include "game/ui/UIBase.h"

namespace eng {
class Node;
}
class Unit;

class RunBoard : public UIBase {
public:
    virtual void Ready(int level) = 0;  // scene, counters, run snapshot; while the previous page is shown
    virtual void Init(int level) = 0;   // the day starts: figures run in, pieces are laid out
    virtual void DoCheckStatus() = 0;   // a piece arrived: the settle check
    virtual void DoClear(Unit& unit) = 0;  // a piece has vanished
    virtual void RefreshSkillUI() = 0;
    virtual void DoGameOver(bool playAni) = 0;
    virtual void RefreshCoin() = 0;
    virtual bool IsRunEnded() const = 0;
    // Where the day stands (its chances and target progress), for the run snapshot.
    virtual GameData::DayState DayProgress() const = 0;
    virtual eng::Node* CoinIcon() const = 0;  // where coin flights land
    virtual eng::Node* FxLayer() const = 0;   // under which the board's effects play
};
