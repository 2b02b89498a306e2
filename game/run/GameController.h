#pragma once
// The run: the days one attempt of the animals lasts, what carries over between them, and the
// boards of the current and the next day. One object for the whole process (it survives scene
// changes), reachable as GameController::Instance once its object has been created.
//
//   eng::Node* n = world.CreateNode("GameController"); n->DontDestroyOnLoad();
//   n->Add<GameController>();                        // Instance is set
//   GameController::SetProfileStore(&profile);       // optional: where run snapshots go
//   GameController::Instance->StartRunAtDay(5);      // a fresh run, day 5 prepared and shown
//
// Boards are made by the board factory: by default a copy of the template "Game" from the
// content package "ui" under the board layer (SetBoardLayer; the scene root when unset).
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Reflection.h"
#include "engine/scene/Routine.h"
#include "game/common/GameTypes.h"
#include "game/run/GameData.h"
#include "game/run/IProfileStore.h"
#include "game/run/DayReplay.h"
#include "game/run/RunBoard.h"
#include "game/run/SkillManager.h"
#include "game/ui/UITypeFwd.h"

namespace eng {
class Node;
}
class Game;  // the board, a floor above: known here by name only, through RunBoard
class Unit;
class UIBase;

class GameController : public eng::Component {
public:
    // Board geometry and timing, owned by the board rules.
    static constexpr int ROW_COUNT = BoardConst::ROW_COUNT;
    static constexpr int COLUMN_COUNT = BoardConst::COLUMN_COUNT;
    static constexpr Int2 UNSELECT_POS = BoardConst::UNSELECT_POS;
    static constexpr float PUBLIC_DELAY = BoardConst::PUBLIC_DELAY;
    static constexpr float GRID_DISTANCE = BoardConst::GRID_DISTANCE;
    static constexpr float GRID_PER_MOVE_TIME = BoardConst::GRID_PER_MOVE_TIME;
    static constexpr float GRID_FILL_BOUNCE_DIS = BoardConst::GRID_FILL_BOUNCE_DIS;
    static constexpr float GRID_CLEAR_FADE_TIME = BoardConst::GRID_CLEAR_FADE_TIME;
    static constexpr int COIN_PER_CHANCE_BY_LEVEL = 5;
    static inline const std::string abPropTag = "prop_icon";

    static GameController* Instance;
    static std::unique_ptr<::SkillManager> SkillManager;  // skill charges of the run

    // Makes a board (active, not yet Ready) under `layer`; null when it cannot.
    using BoardFactory = std::function<RunBoard*(eng::Node& layer)>;

    eng::Handle<RunBoard> NextGame;  // prepared for the next day, not yet shown
    eng::Handle<RunBoard> CurGame;   // the day being played
    std::vector<int> passedLevels;  // scene id of each day of the run; element i is day i + 1
    int CurLevel = 0;               // 0 before the first day starts
    int CurScore = 0;
    int CurRewardCoin = 0;  // coins earned in this run, not yet banked
    int curLeftChance = 0;  // chances left over from the last won day
    bool HasRestoredLife = false;
    int CurTurnTableChance = 0;
    // Where a continued run's day stood when it was saved; taken by the board prepared for it.
    std::optional<GameData::DayState> ResumedDay;
    // The seed of the next day's lay-out when it is given (a replay, a day code); else the day
    // draws its seed from the game's stream. Taken by the board that lays out next.
    std::optional<uint32_t> NextDaySeed;
    // A continued run's day log, played fast on its board before it is drawn (exact resume).
    std::shared_ptr<const DayReplay> ResumeReplay;

    int CurLeftChance() const { return curLeftChance; }

    // Run flow.
    void InitNewGame();
    void InitNewGame(const GameData& gd);
    void ReadyNewGamePanel(bool immediate);
    void DoReadyNewGamePanel();
    void StartNewGamePanel();
    void RecordLevel(int level, int sceneId);
    // Ends the run: banks its coins, records its score and day, opens the run result page under
    // the board and forgets the run's scenes. The board stays for the capture story.
    void GameOver();
    // The player leaves the running day (settings): the board ends the run without the coin roll-up.
    void ExitCurGame();
    // Saves the run snapshot with where the day being played stands (its chances and target
    // progress) and the run's values now. The board calls it when the day is decided and when
    // hearts let it go on, the day result after each turntable spin. Nothing once the run ended.
    void SaveDayProgress();
    void ClearGame();

    // Rewards and score.
    static int CalculateCurRewardCoin(int level, int leftChance);
    // Coins fly from world position `pos` to the board's coin icon; they count at once and the
    // board's counter rolls up to them after `fxDelay` seconds.
    void AddRewardCoin(int n, eng::Vec3 pos, float fxDelay);
    void AddRewardCoin(int n);
    void AddScore(int n);

    // A fresh run whose first shown day is `day`: the earlier days get scenes as if they had been
    // played (the same choice rule, so the last-five-days rule holds), then day `day` is prepared
    // and shown. With sceneId > 0 the day is played on that scene. Returns the shown board (as
    // the board's own class where that is known).
    RunBoard* StartRun(int day, int sceneId = 0);
    // A run that stands where a day's log began: its values, skill charges, scenes and seed; the
    // day is prepared and shown (to be played from the log). Returns the shown board.
    RunBoard* StartReplayRun(const DayReplay& r);
    template <class Board = Game>
    Board* StartRunAtDay(int day, int sceneId = 0) {
        return static_cast<Board*>(StartRun(day, sceneId));
    }

    // The current board's settle check and a piece's clear there; nothing happens without one.
    // (The pieces themselves report to that board directly, through UnitHooks.)
    static void CheckStatus();
    static void Clear(Unit& unit);
    // Skill charges of the run: a cleared piece charges its kind's skill (shown on the board).
    static void AddSkillNum(int num, UnitType type);
    static void OnUsedSkill(UnitType type);

    // Screens through the screen manager; without it (or without the screen's template) the
    // manager's error line is logged and nothing opens.
    static UIBase* OpenScreen(UIType type, CanvasType layer, const std::any& parameter, int siblingIndex);
    static bool IsScreenOpen(UIType type);
    static void DestroyScreen(UIType type);

    // Sprite name of the scene background `name` in the content package "scene_bg".
    static std::string GetSceneBg(const std::string& name);
    // Sprite name of the prop icon `name` in the content package "prop_icon".
    static std::string GetPropIcon(const std::string& name);

    // Services.
    static void SetProfileStore(IProfileStore* store);  // null restores the store that keeps nothing
    static IProfileStore& Profile();
    void SetBoardFactory(BoardFactory f) { m_factory = std::move(f); }
    void SetBoardLayer(eng::Node* layer);
    // The boards as the board's own class, for the floors above that know it.
    template <class Board = Game>
    Board* CurrentGame() const {
        return static_cast<Board*>(CurGame.Get());
    }
    template <class Board = Game>
    Board* PreparedGame() const {
        return static_cast<Board*>(NextGame.Get());
    }

    std::string_view TypeName() const override { return "GameController"; }
    static void Fields(eng::FieldTable<GameController>&) {}

    static void ResetForTests();  // forgets the instance, the store and the skill bookkeeping
    // Whether a day's log can be played in this game: the same tables and the player's talents.
    static bool ReplayUsable(const DayReplay& r, std::string& why);

protected:
    void Awake() override;  // creation hook: becomes Instance
    void OnDestroy() override;

private:
    eng::Routine ReadyNewGamePanelRoutine();
    void PointPiecesAtCurrentBoard();  // UnitHooks to CurGame
    RunBoard* MakeBoard();
    RunBoard* DefaultBoard(eng::Node& layer);

    BoardFactory m_factory;
    eng::Handle<eng::Node> m_layer;
};
