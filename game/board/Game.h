#pragma once
// The board of one day: a 7 x 7 grid of pieces (animals and the scene's props), its counters,
// and the story strip above it. One class split by concern over several files: GameFields.cpp
// (the field table), GameSetup.cpp (model, scene choice, lay-out), GameMoves.cpp (gestures,
// selection, merge and exchange), GameSettle.cpp (settle check, refill, lines and clearing, shots,
// score), GameProps.cpp (props), GameSkills.cpp (skill buttons and skills), GameTips.cpp (the
// banner tips) and GameEndOfDay.cpp (start and destruction hooks, animation events, target
// progress, coins, the day won, lost or closed). The idle move hint is GameHint's.
// The rules themselves (lines, refill plan, prop hits, skill areas, scene choice, hint scan,
// shuffle plan) are BoardModel's: these methods read the pieces into it and play out its answers.
//
// The run controller makes each board from the template "Game" (package "ui") and calls
//   board->Ready(day);   // scene, counters, run snapshot; while the previous page is shown
//   board->Init(day);    // figures run in, the 49 pieces are laid out one frame later
// The day-title animation's event "GameStart" then opens the board to moves.
//
// A day played on a scene its level record does not list (a continued run whose recorded scene
// left the list, or the driver's "day N SCENE") uses that scene's prop kind with the odds of the
// record's first scene entry that places props (PropProbability or PropRefreshProbability at least
// 1), or of its first entry when none does.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/input/Gestures.h"
#include "engine/scene/Node.h"
#include "engine/scene/Object.h"
#include "engine/scene/Reflection.h"
#include "engine/scene/Routine.h"
#include "game/board/BoardModel.h"
#include "game/common/GameTypes.h"
#include "game/data/LevelDataParser.h"
#include "game/run/DayReplay.h"
#include "game/run/RunBoard.h"
#include "game/story/IChaseStage.h"
#include "game/ui/UIBase.h"
#include "game/ui/UILevelResultData.h"

namespace eng {
class Node;
class Label;
class Picture;
class Animator;
class TweenAnimation;
}  // namespace eng

struct SceneData;
class Unit;
class UnitProp;
class PropDataParser;
class GameHint;
class GameFxManager;
class FSMAIControl;
class UIGameSkillBtn;

class Game : public RunBoard, public IChaseStage, public eng::SwipeListener, public eng::TapListener {
public:
    static constexpr int ROWS = 7;     // GameController::ROW_COUNT
    static constexpr int COLUMNS = 7;  // GameController::COLUMN_COUNT
    static constexpr float DEFAULT_CELL_HEIGHT = 180;
    static constexpr int UITOP_SORTING_ORDER = 10;  // drawing order of UITop once the page turns

    enum class GameStatus : int32_t { Start = 0, Gaming = 1, Over = 2 };
    enum class GameResult : int32_t { None = 0, Win = 1, Fail = 2 };
    enum class ControlStatus : int32_t { Enable = 0, IsMoving = 1, Disable = 2 };
    enum class GameTip : int32_t {
        Good = 0,
        Great = 1,
        Perfect = 2,
        LastChance = 3,
        OutOfChance = 4,
        GameContinue = 5
    };
    static constexpr int GAME_TIP_COUNT = 6;
    // Their names in value order (the name functions, the field table and the dump read these).
    static constexpr std::array<std::string_view, 3> GAME_STATUS_NAMES{"Start", "Gaming", "Over"};
    static constexpr std::array<std::string_view, 3> GAME_RESULT_NAMES{"None", "Win", "Fail"};
    static constexpr std::array<std::string_view, 3> CONTROL_STATUS_NAMES{"Enable", "IsMoving", "Disable"};
    static constexpr std::array<std::string_view, GAME_TIP_COUNT> GAME_TIP_NAMES{
        "Good", "Great", "Perfect", "LastChance", "OutOfChance", "GameContinue"};

    static std::string_view GameStatusName(GameStatus s);
    static std::string_view GameResultName(GameResult r);
    static std::string_view ControlStatusName(ControlStatus c);
    static std::string_view GameTipName(GameTip t);

    // Parts of the board, wired by the template (references by path below the board).
    std::array<std::array<eng::Node*, COLUMNS>, ROWS> TsCellPos{};         // filled by the lay-out routine
    std::array<std::array<eng::Handle<Unit>, COLUMNS>, ROWS> GridUnits{};  // pieces belong to the pools
    eng::Handle<eng::Node> TsHunterStart;
    eng::Handle<eng::Node> TsAnimalsStart;
    eng::Handle<eng::Node> TsAnimalsEnd;
    eng::Handle<eng::Node> TsAnimalsXOffset;
    eng::Handle<eng::Node> TsYChick;
    eng::Handle<eng::Node> TsYFrog;
    eng::Handle<eng::Node> TsYRabbit;
    eng::Handle<eng::Node> TsYBear;
    std::shared_ptr<GameHint> gameHint;
    std::vector<eng::Handle<UIGameSkillBtn>> SkillUIs;  // index = animal kind
    eng::Handle<eng::Node> TsGrid;
    eng::Handle<eng::Node> TsUnits;
    eng::Handle<eng::Node> TsUnitsAdded;
    eng::Handle<eng::Node> ObjUnitsMask;
    eng::Handle<eng::Node> ObjResultMask;
    eng::Handle<eng::Label> TextCoin;
    eng::Handle<eng::Node> IconCoin;
    eng::Handle<eng::Label> TextTarget;
    eng::Handle<eng::Label> TextDay;
    eng::Handle<eng::Label> TextScore;
    eng::Handle<eng::Label> TextChance;
    eng::Handle<eng::Picture> ImgSceneBg;
    eng::Handle<eng::Picture> ImgSceneBg2;
    eng::Handle<eng::Node> ObjSceneUnits;
    std::vector<eng::Handle<eng::TweenAnimation>> DoTAniBgs;
    eng::Handle<eng::Label> TextLogger;
    eng::Handle<eng::Node> UITop;
    eng::Handle<eng::Node> SkillParent;
    eng::Handle<eng::Node> SkillParentInBoard;
    eng::Handle<eng::Node> FxParent;
    eng::Handle<eng::Node> FxCapture;
    eng::Handle<FSMAIControl> AIControl;
    std::vector<eng::Handle<eng::Animator>> GameTips;  // index = GameTip; trigger "Play"
    eng::Handle<eng::Node> TemplateTipAddNum;
    eng::Handle<eng::Picture> Progress;
    std::shared_ptr<::GameFxManager> GameFxManager;

    // Day state.
    int CurLevel = 0;
    GameStatus CurGameStatus = GameStatus::Start;
    GameResult CurGameResult = GameResult::None;
    ControlStatus CurCtrlStatus = ControlStatus::Enable;
    eng::Handle<eng::Node> ObjSelect;
    eng::Handle<eng::Node> ObjHintPointer;  // optional: the hint's arrow, pointing from its piece along the move
    UnitType CurSkillType = UnitType::Chick;
    std::function<void()> CurSkillAction;
    Int2 PosSelect{-1, -1};
    Int2 PosChangeSrc{-1, -1};
    Int2 PosChangeDes{-1, -1};
    bool CurChangeHasClear = false;
    int CurChance = 0;
    int CurChanceTotal = 0;
    int CurTargetTotal = 0;
    int CurTargetNum = 0;
    int CurTargetUINum = 0;
    float GridCellHeight = DEFAULT_CELL_HEIGHT;
    int CurClearShotNum = 0;
    int CurScore = 0;
    int CurCompleteScore = 0;
    std::shared_ptr<LevelDataParser> CurLevelData;
    LevelDataParser::SceneInfo CurSceneInfo{};
    std::shared_ptr<PropDataParser> CurProp;
    int CurPropNum = 0;

    // The day title's animation (the board's own animator: its event OnAniEvent "GameStart" must
    // reach the board), the chance label's pulse and the background's scrolling.
    eng::Handle<eng::Animator> AniTextDay;
    std::string DayTitleState = "DayTitle";  // state of AniTextDay that Init plays
    eng::Handle<eng::TweenAnimation> AniTextChance;
    eng::Handle<eng::Animator> AniSceneBg;
    int SceneId = 0;  // id of the scene record the day is played on (0: none)
    // The day's code (docs/day-codes.md); none for a day no code can name (a scene its record
    // does not list).
    std::optional<std::string> CurDayCode() const;

    // Set-up.
    void Ready(int level) override;
    void ReadyMapInfo();
    void Init(int level) override;
    eng::Routine CreateUnits();
    float CreateUnit(int i, int j, bool canRepeat, bool hasAni, int rowInit);
    void DoUnitCreateFunc(Int2 pos);
    static Int2 GetGridPosByIndex(int n);
    static bool CheckGridPosViald(Int2 pos);
    static bool CheckPosVaild(int row, int column);
    static bool CheckPosVaild(Int2 pos) { return CheckPosVaild(pos.x, pos.y); }
    void SetBgSpeed(float f) override;
    void RefreshTextChance();

    // Index into `scenes` of a new day's scene: uniformly among the entries whose scene was not
    // played in the last five days of `passed`, or among all entries when every one was; -1 when
    // there is none.
    static int ChooseScene(const std::vector<LevelDataParser::SceneInfo>& scenes, const std::vector<int>& passed);

    // Targets and skills, as far as the set-up shows them.
    void RefreshTargetProgress(float f);
    void RefreshTargetProgress();
    void RefreshSkillUI() override;
    // The texts the board builds (the day banner, the skill labels) again, in the display language.
    void RefreshLanguage();
    void RefreshBannerTexts();
    bool CheckHasAddedUnit() const;

    // Shows a banner of GameTips and fires its trigger "Play"; remembered for TakePlayedTips.
    void PlayGameTip(eng::Animator* banner);
    void PlayGameTip(GameTip t);
    // The banners played since the last call, in order (the scripted driver's "Tips").
    std::vector<GameTip> TakePlayedTips();
    // Touches of pieces the board did not take (each shook its piece and knocked), this day.
    int RefusedMoves() const { return m_refusedMoves; }

    // Animation events reaching the board, by name ("GameStart", "GameChacatersLeave", ...).
    void OnAniEvent(std::string_view type);
    void OnParticleMoveToTargetOver(void* data);
    void OnLastPageFlipHalf(void* data);

    // ---- Targets, score and the end of a day (GameEndOfDay.cpp) ----
    // Asked by every settle check that finds the board at rest without lines: decides the day
    // once (a reached target wins, even with no chance left; no chance left loses) and opens its
    // result when no particle flight is left. True for a won day. A decided day stays decided:
    // later checks change nothing until hearts let the day go on.
    bool CheckGameComplete();
    void DoGameComplete();
    // A particle reached the target label ("TargetReduce") or the coin icon ("CoinCollect").
    void OnContactEnterEvent(std::string_view type);
    void OnSucessCallback(int n);     // the player collected a won day's reward
    void OnFailedCallback(int heart); // the turntable's outcome: > 0 chances back, else the run ends
    void DoGameOver(bool playAni) override;
    void OnPlayCaptureAni();
    void OnExplodeCloseOver();
    void OnAniPageFlipping();
    void OnAniPageFlipOver();
    void OnSkipPageFlip();  // the turning page was tapped
    void OfferPropIntro();
    static constexpr const char* PAGE_FLIP_STATE = "PageFlip";
    static constexpr float PAGE_FLIP_SKIP_SPEED = 30;  // a 1.2 s turn ends within three frames
    void OnSetting();
    void RefreshCoin() override;
    // The day result this board asked to open that no screen could show (no screen manager, or
    // no such screen); null once it was collected or when none was asked for.
    const UILevelResultData* RefusedDayResult() const { return m_refusedResult ? &*m_refusedResult : nullptr; }
    bool IsPageFlipOver() const { return m_pageFlipOver; }
    bool IsRunEnded() const override { return m_runEnded; }  // DoGameOver ran on this board
    GameData::DayState DayProgress() const override { return {CurChance, CurTargetNum}; }
    eng::Node* CoinIcon() const override { return IconCoin.Get(); }
    eng::Node* FxLayer() const override { return FxParent.Get(); }
    // ---- end of the end-of-day block ----

    Unit* UnitAt(Int2 pos) const;  // the piece in a cell, or null (also for cells off the board)
    // The rules' view of the grid as it stands now (read anew by each call).
    BoardModel& ReadModel();
    // Puts a piece handed out by a pool into cell (i, j) under TsUnits at scale 1 and returns the
    // cell's position; placing it there (SetPos) is the caller's.
    eng::Vec3 PutOnBoard(int i, int j, Unit& u);
    void ReturnUnitsToPool();  // every piece of the grid back to its pool; the grid is empty

    // IChaseStage
    eng::Node* ChaseHunterStart() const override { return TsHunterStart.Get(); }
    eng::Node* ChaseAnimalsStart() const override { return TsAnimalsStart.Get(); }
    eng::Node* ChaseAnimalsEnd() const override { return TsAnimalsEnd.Get(); }
    eng::Node* ChaseAnimalsXOffset() const override { return TsAnimalsXOffset.Get(); }
    eng::Node* ChaseLane(UnitType animal) const override {
        const eng::Handle<eng::Node>* lanes[] = {&TsYChick, &TsYFrog, &TsYRabbit, &TsYBear};  // in UnitType order
        static_assert(std::size(lanes) == size_t(BOARD_ANIMAL_KIND_COUNT), "one lane per board animal");
        const int i = int(animal);
        return i >= 0 && i < BOARD_ANIMAL_KIND_COUNT ? lanes[i]->Get() : nullptr;
    }
    void OnChaseCharactersLeft() override { OnAniEvent("GameChacatersLeave"); }

    // ---- Moves, settle checks and clearing, props (GameMoves.cpp, GameSettle.cpp, GameProps.cpp) ----
    using UnitList = std::vector<Unit*>;      // valid only within the call that made it
    using UnitGroups = std::vector<UnitList>;

    // Gestures, in screen pixels with y upward. The board's SwipeRecognizer and TapRecognizer
    // hand them in through OnSwipe(const SwipeGesture&) and OnTap, with the hits of the press.
    void OnSwipe(float StartFocusX, float StartFocusY, float FocusX, float FocusY, float VelocityX, float VelocityY);
    void OnTapGesture(float FocusX, float FocusY);
    int GetCurGridSelect(float x, float y);  // cell index under the point, or -1
    int GetCurGridSelect(std::span<const eng::Handle<eng::Node>> hits) const;  // first of this board's cells
    void SelectGrid(int n);                  // n < 0 clears the selection
    float DoMerge(Int2 src, Int2 dst, bool isAddNum);
    void DoChange(Int2 src, Int2 dst, bool isManually, bool hasBounceAni);
    bool IsMovable(const Unit* u) const;  // an animal that is not iced
    // The board would take a player's move now: the day is being played, the board is at rest
    // and the last move had its settle check (what the balancing bot waits for between moves).
    bool TakesMoveNow() const {
        return CurGameStatus == GameStatus::Gaming && CurCtrlStatus == ControlStatus::Enable && CanStartMove();
    }

    void DoCheckStatus() override;
    bool DoFill();
    // The lines of the board (dry run), or the clear groups with joined lines. The result lives
    // in the board and is valid until the next call with the same justCheck.
    UnitGroups& CheckClear(bool justCheck);
    void AddUnitList(UnitGroups& list, const UnitList& run);
    static bool CheckUnitList(const UnitList& uSrc, const UnitList& uDes);
    static UnitList& RemoveRepeatList(UnitList& list);
    void DoClear(const UnitGroups& groups);
    float ClearUnit(Unit& u);
    void DoClear(Unit& unit) override;  // a piece has vanished (faded out, or slid away in a merge)
    void OnOneClearShotStart();
    void OnOneClearShotAdd(int n, UnitType type, eng::Vec3 posMiddle);
    void OnOneClearShotOver();
    void AddScore(int n);
    void DoAddTarget(int num, UnitType type);
    void ReduceChance();

    UnitList CheckPropClear(const Unit& u);
    UnitList& CheckPropClear(const UnitGroups& clearUnits);  // lives in the board like CheckClear's
    void DoClearProp(UnitList clearPropUnits);

    // ---- Skills and the move hint (GameSkills.cpp, GameHint.cpp) ----
    // Skill button nType pressed: skill-target mode on (the shade over the board), off again by
    // the same button, switched by another.
    void OnSkill(int nType);
    // Fires the chosen skill at a merged animal: its effect plays and its hit clears the area.
    void DoSkill(Unit& target);
    bool IsSkillTargetMode() const;
    // Offsets (rows, columns) a skill reaches from the tapped piece at talent level `level`, in
    // the order they are hit; the rabbit has no area (empty).
    static const std::vector<Int2>& SkillArea(UnitType kind, int level);
    // Pieces the rabbit pulls in at talent level `level`; -1 for all of them.
    static int RabbitGatherCount(int level);
    static int SkillTalentLevel(UnitType kind);  // the player's talent level for that animal
    // ---- end of the skills block ----

    // ---- The move log (GameReplay.cpp) ----
    uint32_t DaySeed = 0;  // the game's stream was seeded with it when the lay-out began
    // Logic steps (of the frame clock's fixed step length) since the lay-out began.
    int64_t ReplayStep() const;
    // Digest of what the rules decide from: the grid, the counters, the selection, the skill
    // mode and charges, whether the last move settled. Equal digests, equal futures.
    uint64_t RulesDigest() const;
    // Whether the board takes this recorded input now (a Press is the playback's own business).
    bool TakesReplayInput(const ReplayInput& in) const;
    void ApplyReplayInput(const ReplayInput& in);
    void RecordPress(const std::string& path);  // a control pressed while the day is played
    // How the day ended (collected, run over, left), once it did.
    const std::optional<ReplayEnd>& ReplayDayEnd() const { return m_replayEnd; }
    // The values the day started from (the run snapshot of Ready), the seed and the skills.
    DayReplay ReplayHeader() const;
    // ---- end of the move log block ----

    // eng::SwipeListener, eng::TapListener
    void OnSwipe(const eng::SwipeGesture& g) override;
    void OnTap(const eng::TapGesture& g) override;

    std::string_view TypeName() const override { return "Game"; }
    static void Fields(eng::FieldTable<Game>& f);

protected:
    void Awake() override;      // creation hook
    void Start() override;      // start hook (replaces the screen base's)
    void OnDestroy() override;  // destruction hook
    void Update() override;     // per-frame handler: the hint's idle clock
    void LateUpdate() override; // after the pieces moved: a settle check nothing else will bring

private:
    float ReadCellHeight() const;
    Unit* TakeUnit(int i, int j, bool canRepeat);
    eng::Vec3 CellFallbackPosition(int i, int j) const;
    void SetTextDay(const SceneData* scene);
    static void SetLabel(eng::Label* label, std::string text);

    // The move log.
    void BeginReplayDay();              // seeds the day and starts its log
    void RecordInput(ReplayInput in);   // stamps step and state, then logs it
    void EndReplayDay(std::string_view result);
    double m_replayStartTime = 0;  // game seconds when the lay-out began
    GameData m_dayStart;
    std::optional<ReplayEnd> m_replayEnd;

    // ---- end of day (GameEndOfDay.cpp) ----
    void RollLabel(eng::Label* label, int from, int to);
    bool FlightsAllOver() const;
    void CloseDay();  // the run ended: no move, skill or hint on this board any more
    // A continued day saved decided is decided again once the board is laid out and its day began.
    void DecideResumedDay();
    bool m_resumedDay = false;
    bool m_dayResultOpened = false;  // the decided day's result was asked for once already
    bool m_resultAnswered = false;   // the decided day's result was answered (collect or turntable)
    bool m_runEnded = false;         // DoGameOver ran: the run's coins are banked once
    bool m_pageFlipOver = false;
    std::optional<UILevelResultData> m_refusedResult;
    // ---- end of the end-of-day block ----

    // Skills.
    void SkillHit(eng::Handle<Unit> target, UnitType kind, int level);
    void RabbitGather(eng::Handle<Unit> target, eng::Handle<eng::Node> fx, int level);
    void RabbitEnd(eng::Handle<Unit> target, eng::Handle<eng::Node> fx, int sum);
    bool m_skillRunning = false;  // a fired skill waits for its hit or its last step
    bool m_skillHasTarget = false;  // a merged piece stood on the board when it last rested
    bool m_propIntroDue = false;    // the board's own refill placed a prop since it last rested
    bool BoardAtRest() const;
    UnitList m_skillPulled;

    bool m_handlersAdded = false;
    std::vector<GameTip> m_playedTips;

    // Moves, settle checks, props.
    bool AnyUnitMoving() const;
    bool LastMoveSettled() const;  // no move in flight, and the last one had its check at rest
    bool CanStartMove() const;
    void StartPlayerMove(Int2 src, Int2 dst);
    eng::Vec3 CellLocalPosition(Int2 p) const;
    eng::Vec3 CellWorldPosition(Int2 p) const;
    void CountKeptPiece(eng::Handle<Unit> kept);  // the delayed count of a larger group's kept piece
    float ClearPropUnit(UnitProp& u);
    void DoClearPropUnit(UnitProp& u);
    void SendParticles(Int2 pos, int count, UnitType kind);  // particle flight from a cell to TextTarget
    void ShowScore();

    bool m_moveUnsettled = false;  // a player's move waits for its first settle check at rest
    bool m_shotOverDone = false;   // the end of the present shot has been reported
    int m_checksDue = 0;           // settle checks scheduled on timers that have not run yet
    BoardModel m_model;            // what ReadModel last read
    std::vector<BoardModel::FillStep> m_fillPlan;
    BoardModel::CellList m_cellScratch;
    UnitGroups m_lines;            // CheckClear(true)
    UnitGroups m_groups;           // CheckClear(false)
    UnitGroups m_spareLists;       // emptied lists kept with their capacity
    UnitList m_run;
    UnitList m_propHits;
    std::vector<UnitType> m_fastUnits;
    std::vector<eng::Node*> m_hits;
    int CellIndexOf(const eng::Node* n) const;  // -1 unless one of this board's cells
    bool TakesTap();                             // clears the hint; whether the board takes a touch now
    bool TakesSwipe();
    void SwipeFromCell(int s, float StartFocusX, float StartFocusY, float FocusX, float FocusY);
    void TapOnCell(int n);
    void RefuseMove(Int2 at);
public:
    // The hint's arrow on the border between the piece to move and the cell it should move into,
    // turned along the move; hidden again when the hint is cleared.
    void ShowHintPointer(Int2 from, Direction::Type dir);
    void HideHintPointer();
private:
    int m_refusedMoves = 0;
    std::vector<eng::Handle<eng::Node>> m_tipAddNums;  // copies of TemplateTipAddNum, shown or hidden
    void MakeTipAddNums();
    struct KeptCount {
        eng::Handle<Unit> unit;
        int add = 0;
        UnitType kind = UnitType::Chick;
    };
    std::vector<KeptCount> m_keptCounts;  // kept pieces whose merged numbers count after the slides
};
