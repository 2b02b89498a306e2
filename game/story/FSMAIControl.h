#pragma once
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"
#include "game/common/GameTypes.h"
#include "game/story/IChaseStage.h"

class FSMMachine;

// The chase of the story strip: the four animals run from left to right and the hunter follows.
// The board drives it at five moments of a day: Init + PlayEnter at set-up, PlayMove after every
// clearing step, then PlayLeave (won day; its end turns the page) or PlayAniHunterCapturing +
// ShowCapturedUnits (lost run). Every movement is a linear tween of one x coordinate; later moves
// never stop earlier ones. Lives on the board template, which lists its figures (FSMMachine):
//   <FSMAIControl m_machine="Strip/Chick; Strip/Frog; Strip/Rabbit; Strip/Bear; Strip/Hunter"
//                 m_machineCaptured="Caught/Chick; Caught/Frog; Caught/Rabbit; Caught/Bear; Caught/Hunter"/>
// Empty slots are skipped by the moves; the capture expects none. The anchors come from the stage.
// The figures are instances of ui:FigureChick, FigureFrog, FigureRabbit, FigureBear and FigureHunter;
// those of the captured scene, of ui:FigureChickCaught ... FigureHunterCaught, start hidden:
//   <instance template="ui:FigureBearCaught" name="Bear" active="false"/>
// Usage: AIControl->Init(board); AIControl->PlayEnter();
class FSMAIControl : public eng::Component {
public:
    enum class PerceptionType : int32_t { Idel = 0, Run = 1 };

    static constexpr float START_OR_LEAVE_TIME = 1.0f;         // run-in time
    static constexpr float START_OR_LEAVE_OFFSET = 856;        // run-in distance, and the animals' run-out
    static constexpr float START_OR_LEAVE_HUNTER_DELAY = 0.9f; // the hunter's run-in and run-out wait
    static constexpr float CAPTURE_RUN_TIME = 0.3f;            // the hunter's dash at the capture
    static constexpr float HUNTER_LEAVE_OFFSET = 1856;         // the hunter's run-out distance
    static constexpr float SCENE_MOVE_SPEED = 0.6f;            // background speed while the hunter runs
    static constexpr float SCENE_MOVE_SPEED_SLOW = 0.15f;      // background speed while the hunter waits
    static constexpr float UNIT_MOVE_SPEED = 1.5f;             // animation speed of a running figure
    static constexpr float UNIT_MOVE_SPEED_SLOW = 0.1f;        // animation speed of a figure that has arrived
    static constexpr float MOVE_TIME = 0.45f;                  // one clearing step's advance
    static constexpr float HUNTER_MOVE_DELAY = 0.1f;
    static constexpr float LEAVE_TIME = 0.7f;                  // the animals' run-out
    static constexpr float HUNTER_LEAVE_TIME = 1.4f;
    static constexpr float CAPTURED_HUNTER_AHEAD = 175;        // the caught scene's hunter stands ahead of
    static constexpr float CAPTURED_HUNTER_DROP = 55;          // the front-most animal, a little lower

    IChaseStage* CurGame = nullptr;
    std::vector<eng::Handle<FSMMachine>> m_machine;          // empty handles are empty slots
    std::vector<eng::Handle<FSMMachine>> m_machineCaptured;
    float offsetMoveFast = 0;

    std::string_view TypeName() const override { return "FSMAIControl"; }
    static void Fields(eng::FieldTable<FSMAIControl>& f);

    void Init(IChaseStage& g);
    void PlayEnter();
    void PlayMove(const std::vector<UnitType>& fastUnits, float chanceRate, float targetRate);
    void PlayLeave();
    eng::Vec3 PlayAniHunterCapturing();  // world position of the capture
    void ShowCapturedUnits();
    void UpdatePerceptions(PerceptionType t);

    // Hindmost / front-most animal figure (every kind but the hunter) by world x; zero when none.
    eng::Vec3 GetLastAnimalPos() const;
    eng::Vec3 GetFirstAnimalPos() const;

    static bool IsAnimal(UnitType t) { return int(t) >= 0 && int(t) < BOARD_ANIMAL_KIND_COUNT; }

private:
    eng::Node* AnchorOf(UnitType t) const;
    IChaseStage* Stage() const;  // CurGame while it lives
    void SetBgSpeed(float f) const;
    eng::Vec3 SearchAnimal(bool hindmost) const;

    eng::Handle<eng::Component> m_stageAlive;  // set when the stage is itself a component
    bool m_stageIsComponent = false;
};
