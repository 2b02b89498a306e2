/*
 * Carries a run from day to day: it holds the score, coins, chances and day number, and swaps the
 * boards they are played on. NextGame is the board prepared for day CurLevel + 1 and CurGame the
 * one in play; StartNewGamePanel raises CurLevel, makes the prepared board current and starts it.
 * The functions that start a run therefore set its values first, with CurLevel one below the
 * wanted day, and then prepare and start the board. Pieces report through UnitHooks, which must be
 * pointed anew when CurGame changes. SaveDayProgress and GameOver pass results to the profile
 * store.
 */
#include "game/run/GameController.h"

#include <algorithm>
#include <string>

#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "game/board/BoardModel.h"
#include "game/data/DataManager.h"
#include "game/effects/FxCoinCalculator.h"
#include "game/effects/FxPool.h"
#include "game/effects/ParticleMoveToTarget.h"
#include "game/pieces/MathEx.h"
#include "game/pieces/Unit.h"
#include "game/pieces/UnitHooks.h"
#include "game/common/GameRandom.h"
#include "game/run/ReplayRecorder.h"
#include "game/common/TimerManager.h"
#include "game/run/GameScene.h"
#include "game/ui/UIBase.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIType.h"

GameController* GameController::Instance = nullptr;
std::unique_ptr<SkillManager> GameController::SkillManager;

namespace {
NullProfileStore g_nullStore;
IProfileStore* g_store = &g_nullStore;
}  // namespace

// The store is not owned and must outlive its use here. Null puts the null store back, so
// Profile() has an object to return.
void GameController::SetProfileStore(IProfileStore* store) { g_store = store ? store : &g_nullStore; }
IProfileStore& GameController::Profile() { return *g_store; }

void GameController::Awake() {
    Instance = this;
    CurScore = 0;
    // The skill bookkeeping exists from the controller's creation, so a board prepared in the
    // same frame can already show its buttons.
    if (!SkillManager) SkillManager = std::make_unique<::SkillManager>();
    PointPiecesAtCurrentBoard();
}

// The hooks keep a copy of the handle as it is now, not a link to CurGame. Each place that changes
// CurGame has to call this again, or the pieces would go on reporting to the old board.
void GameController::PointPiecesAtCurrentBoard() {
    // The pieces report straight to the day being played (whichever board they stand on), and
    // to nothing while none is.
    const eng::Handle<RunBoard> board = CurGame;
    UnitHooks::OnClear = [board](Unit& u) {
        if (RunBoard* b = board.Get()) b->DoClear(u);
    };
    UnitHooks::OnMoveOver = [board] {
        if (RunBoard* b = board.Get()) b->DoCheckStatus();
    };
}

void GameController::OnDestroy() {
    // If another controller has awoken since, Instance and the hooks belong to it and must stay.
    if (Instance != this) return;
    Instance = nullptr;
    UnitHooks::OnClear = nullptr;
    UnitHooks::OnMoveOver = nullptr;
}

void GameController::ResetForTests() {
    Instance = nullptr;
    SkillManager.reset();
    g_store = &g_nullStore;
    UnitHooks::OnClear = nullptr;
    UnitHooks::OnMoveOver = nullptr;
}

// Leaves CurScore and passedLevels alone; the functions here that call it clear or fill those
// themselves.
void GameController::InitNewGame() {
    eng::Log::Info("StartNewGame");
    ResumedDay.reset();
    CurRewardCoin = 0;
    CurLevel = 0;
    // One chance comes free and the talent adds its level: level 2 gives 3.
    CurTurnTableChance = MathEx::AddSat(Profile().GetTalentLevel(int(TalentType::Other)), 1);
    curLeftChance = 0;
    HasRestoredLife = false;
    NextDaySeed.reset();
    ResumeReplay.reset();
    ReplayRecorder::BeginRun();
}

void GameController::InitNewGame(const GameData& gd) {
    eng::Log::Info("ContinueGame");
    // The snapshot names the day being played, and StartNewGamePanel will add one: a saved day 5
    // becomes 4 here.
    CurLevel = MathEx::SubSat(gd.Level, 1);
    CurRewardCoin = gd.Coin;
    CurScore = gd.Score;
    CurTurnTableChance = gd.TurntableTimes;
    curLeftChance = gd.LeftChance;
    passedLevels = gd.PassedLevelSceneIds;
    HasRestoredLife = gd.HasRestoredLife;
    ResumedDay = gd.Day;
    NextDaySeed.reset();
    ResumeReplay.reset();
    // Exact resume: the day starts again from its log's values and seed and is played fast up to
    // where it was left; without a usable log the snapshot's day starts afresh.
    auto log = std::make_shared<DayReplay>();
    std::string why;
    // ReplayUsable looks at the log only after Resumable has accepted and filled it. Whichever
    // refuses leaves its reason in `why` for the message below.
    if (ReplayRecorder::Resumable(gd, *log, why) && ReplayUsable(*log, why)) {
        // Replaying the inputs earns their score and coins again, so the run goes back to the
        // values from before the first input. CurLevel and passedLevels stay as the snapshot gave
        // them.
        CurRewardCoin = log->run.Coin;
        CurScore = log->run.Score;
        CurTurnTableChance = log->run.TurntableTimes;
        curLeftChance = log->run.LeftChance;
        HasRestoredLife = log->run.HasRestoredLife;
        ResumedDay = log->run.Day;
        if (SkillManager)
            for (int k = 0; k < DayReplay::SKILLS; ++k) {
                auto& info = SkillManager->GetInfo(UnitType(k));
                info.CurCount = log->skills[size_t(k)].curCount;
                info.UsedTimes = log->skills[size_t(k)].usedTimes;
            }
        NextDaySeed = log->seed;
        eng::Log::Info("ContinueGame:day " + std::to_string(gd.Level) + " is played again from its replay, " +
                       std::to_string(log->inputs.size()) + " inputs");
        // The move comes last because the lines above still read from `log`.
        ResumeReplay = std::move(log);
    } else {
        eng::Log::Info("ContinueGame:no replay to resume (" + why + "): the day starts from the run snapshot");
    }
    ReplayRecorder::ContinueRun();
}

bool GameController::ReplayUsable(const DayReplay& r, std::string& why) {
    // The digest decides; the version text appears only in the message.
    if (r.contentDigest != DataManager::ContentDigest()) {
        why = "its content " + r.contentVersion + " is not the content in use";
        return false;
    }
    // Ids beyond either limit are not compared. An id the log's list does not reach counts as
    // level 0: with a list of [2,1] and three talents, the third must be 0 in the profile.
    const int talents = std::min(DataManager::GetTalentCount(), DayReplay::MAX_TALENTS);
    for (int id = 0; id < talents; ++id)
        if ((size_t(id) < r.talents.size() ? r.talents[size_t(id)] : 0) != Profile().GetTalentLevel(id)) {
            why = "the talents changed since";
            return false;
        }
    return true;
}

void GameController::ReadyNewGamePanel(bool immediate) {
    if (immediate) {
        DoReadyNewGamePanel();
        return;
    }
    // The routine's first step runs before StartRoutine returns: the board is prepared either way.
    StartRoutine(ReadyNewGamePanelRoutine());
}

eng::Routine GameController::ReadyNewGamePanelRoutine() {
    DoReadyNewGamePanel();
    co_await eng::NextFrame();
}

void GameController::DoReadyNewGamePanel() {
    eng::Log::Info("DoReadyNewGamePanel");
    // At most one board is prepared ahead; a further call leaves it as it is.
    if (NextGame.Get()) return;
    RunBoard* board = MakeBoard();
    if (!board) {
        eng::Log::Error("DoReadyNewGamePanel error:no board could be made");
        return;
    }
    board->GetNode().SetActive(true);
    // Drawn beneath the day being played, which turns its page over the new one; the board
    // shown next is only uncovered when the old one goes.
    if (RunBoard* cur = CurGame.Get(); cur && cur->GetNode().Parent() == board->GetNode().Parent())
        board->GetNode().SetSiblingIndex(cur->GetNode().SiblingIndex());
    NextGame = eng::Handle<RunBoard>(board);
    // CurLevel is still the day in play, so with CurLevel 4 the board is readied for day 5.
    board->Ready(MathEx::AddSat(CurLevel, 1));
}

void GameController::StartNewGamePanel() {
    eng::Log::Info("StartNewGamePanel");
    if (!NextGame.Get()) DoReadyNewGamePanel();  // prepared now for the new day
    // Has to follow the preparation above, which itself counts CurLevel + 1; raised earlier, the
    // board would be readied for a day too late.
    CurLevel = MathEx::AddSat(CurLevel, 1);
    if (RunBoard* old = CurGame.Get()) old->GetNode().Destroy();
    CurGame = NextGame;
    // Done before Init, so that notices from pieces during Init already reach the new board.
    if (Instance == this) PointPiecesAtCurrentBoard();
    if (RunBoard* g = CurGame.Get()) g->Init(CurLevel);
    NextGame.Reset();
}

// Takes only the day that comes next in the list: with four entries day 5 is added, while 4, 6 or
// a repeated 5 changes nothing.
void GameController::RecordLevel(int level, int sceneId) {
    eng::Log::Info("RecordLevel:" + std::to_string(level) + " : " + std::to_string(passedLevels.size()));
    if (level >= 1 && size_t(level) == passedLevels.size() + 1) passedLevels.push_back(sceneId);
}

// Drops both boards and the saved run. passedLevels, NextDaySeed and ResumeReplay are not touched,
// so the functions that start a run deal with them.
void GameController::ClearGame() {
    eng::Log::Info("ClearGame");
    CurScore = 0;
    CurLevel = 0;
    CurRewardCoin = 0;
    curLeftChance = 0;
    ResumedDay.reset();
    if (SkillManager) SkillManager->Init();
    Profile().ClearLastGameData();
    // Destroyed at once rather than later, because callers such as StartRun make the next board
    // straight after this returns.
    if (RunBoard* g = NextGame.Get()) g->GetNode().DestroyImmediate();
    NextGame.Reset();
    if (RunBoard* g = CurGame.Get()) g->GetNode().DestroyImmediate();
    CurGame.Reset();
    if (Instance == this) PointPiecesAtCurrentBoard();
}

void GameController::AddScore(int n) { CurScore = MathEx::AddSat(CurScore, n); }

// Day times chances left times the coin rate, where no chances left counts as one: day 3 pays 3
// rates with 0 or 1 chance left and 12 with 4. Saturating products stop at the limit instead of
// overflowing.
int GameController::CalculateCurRewardCoin(int level, int leftChance) {
    return MathEx::MulSat(MathEx::MulSat(level, std::max(1, leftChance)), COIN_PER_CHANCE_BY_LEVEL);
}

// A sceneId of 0 or less leaves the choice of scene to the board. An unknown scene is refused
// before ClearGame, so the run in progress survives a failed call.
RunBoard* GameController::StartRun(int day, int sceneId) {
    if (day < 1) day = 1;
    if (sceneId > 0 && !DataManager::GetSceneData(sceneId)) {
        eng::Log::Error("StartRunAtDay error:no scene " + std::to_string(sceneId));
        return nullptr;
    }
    ClearGame();
    passedLevels.clear();
    InitNewGame();
    // Scenes of the days before, chosen as the board chooses a new day's scene.
    for (int d = 1; d < day; ++d) {
        auto level = DataManager::GetLevelDataByLevel(d);
        if (!level) level = DataManager::GetLevelDataByLevel(DataManager::GetLevelCount());
        // Leaves passedLevels shorter than day - 1, and the size test below then keeps sceneId
        // from being recorded for the wrong day.
        if (!level) break;
        const auto& scenes = level->ListSceneInfo();
        std::vector<int> ids;
        for (const auto& s : scenes) ids.push_back(s.SceneId);
        GameRandom rnd;
        const int pick = BoardModel::ChooseScene(ids, passedLevels, rnd);
        // A day with no scene to pick still gets an entry, 0, so that positions in the list go on
        // matching days.
        passedLevels.push_back(pick >= 0 ? scenes[size_t(pick)].SceneId : 0);
    }
    // A recorded scene for the day itself makes the board keep it, as for a continued run.
    if (sceneId > 0 && passedLevels.size() == size_t(day - 1)) passedLevels.push_back(sceneId);
    CurLevel = day - 1;
    ReadyNewGamePanel(true);
    StartNewGamePanel();
    return CurGame.Get();
}

// Sets up the day as the replay's header describes it. The inputs are not applied here; the caller
// gets the board on which to play them.
RunBoard* GameController::StartReplayRun(const DayReplay& r) {
    // Both resets come before the replay's values: ClearGame empties the score, coins and skills,
    // and InitNewGame the seed and the day state.
    ClearGame();
    InitNewGame();
    CurRewardCoin = r.run.Coin;
    CurScore = r.run.Score;
    CurTurnTableChance = r.run.TurntableTimes;
    curLeftChance = r.run.LeftChance;
    HasRestoredLife = r.run.HasRestoredLife;
    passedLevels = r.run.PassedLevelSceneIds;
    ResumedDay = r.run.Day;
    if (SkillManager)
        for (int k = 0; k < DayReplay::SKILLS; ++k) {
            auto& info = SkillManager->GetInfo(UnitType(k));
            info.CurCount = r.skills[size_t(k)].curCount;
            info.UsedTimes = r.skills[size_t(k)].usedTimes;
        }
    NextDaySeed = r.seed;
    CurLevel = r.day - 1;
    ReadyNewGamePanel(true);
    StartNewGamePanel();
    return CurGame.Get();
}

namespace {
// Where the pieces' notices reach the board's settle rules (the settle check, the clearing of one piece).
void BoardCheckStatus(RunBoard& g) { g.DoCheckStatus(); }
void BoardClear(RunBoard& g, Unit& unit) { g.DoClear(unit); }
}  // namespace

// Does nothing when there is no controller or no day in play, as do Clear and AddSkillNum.
void GameController::CheckStatus() {
    if (RunBoard* g = Instance ? Instance->CurGame.Get() : nullptr) BoardCheckStatus(*g);
}

void GameController::Clear(Unit& unit) {
    if (RunBoard* g = Instance ? Instance->CurGame.Get() : nullptr) BoardClear(*g, unit);
}

void GameController::AddSkillNum(int num, UnitType type) {
    RunBoard* g = Instance ? Instance->CurGame.Get() : nullptr;
    if (!g || !SkillManager) return;
    // Counted before the refresh, so the buttons show the new number.
    SkillManager->AddCount(num, type);
    g->RefreshSkillUI();
}

void GameController::OnUsedSkill(UnitType type) {
    if (SkillManager) SkillManager->AddUsedTimes(type);
}

// The coins and score go to the profile before the page opens, and passedLevels is emptied only
// afterwards because the page reads it. CurScore and CurLevel keep their values until ClearGame.
void GameController::GameOver() {
    eng::Log::Info("GameOver");
    ReplayRecorder::EndRun();
    Profile().UpdateCoin(CurRewardCoin);
    Profile().UpdateData(CurScore, CurLevel);
    // The page reads the run's day, score, coins and scenes while it opens.
    OpenScreen(UIType::UIResult, CanvasType::Canvas, std::any(), 0);
    passedLevels.clear();
    // The run is over and its coins are banked: a restart must not continue it (and bank them again).
    Profile().ClearLastGameData();
}

void GameController::ExitCurGame() {
    if (RunBoard* g = CurGame.Get()) g->DoGameOver(false);
}

void GameController::SaveDayProgress() {
    const RunBoard* g = CurGame.Get();
    // A run that has ended is not saved, since GameOver removes the saved run and a late save
    // would bring it back.
    if (!g || g->IsRunEnded()) return;
    // The values are matched to GameData's fields by position, so this order must follow the
    // struct's.
    Profile().SaveLastGameData(GameData{CurLevel, CurRewardCoin, CurScore, CurTurnTableChance, curLeftChance,
                                        passedLevels, HasRestoredLife, g->DayProgress()});
}

void GameController::AddRewardCoin(int n, eng::Vec3 pos, float fxDelay) {
    RunBoard* board = CurGame.Get();
    eng::Node* icon = board ? board->CoinIcon() : nullptr;
    // Without a pool, a board or a coin icon the flight is left out, but the coins below are still
    // counted.
    if (eng::Node* fx = FxPool::Instance && icon ? FxPool::Instance->GetFx(FxPool::FxType::FxCoin, board->FxLayer())
                                                 : nullptr) {
        fx->SetWorldPosition(pos);
        if (auto* flight = fx->Get<ParticleMoveToTarget>())
            flight->Init(icon, FxCoinCalculator::CalCoinCount(n), false, eng::Color::White());
        fx->SetActive(true);
    }
    // The total changes at once and only its display waits for fxDelay, so a save made in between
    // already includes the coins.
    CurRewardCoin = MathEx::AddSat(CurRewardCoin, n);
    // The timer may fire after the controller is gone, so it holds a handle instead of `this`. It
    // looks up CurGame at that moment and refreshes whichever board is then in play.
    TimerManager::SetTimeout(fxDelay, [self = eng::Handle<GameController>(this)] {
        GameController* gc = self.Get();
        if (RunBoard* g = gc ? gc->CurGame.Get() : nullptr) g->RefreshCoin();
    });
}

void GameController::AddRewardCoin(int n) {
    CurRewardCoin = MathEx::AddSat(CurRewardCoin, n);
    if (RunBoard* g = CurGame.Get()) g->RefreshCoin();
}

UIBase* GameController::OpenScreen(UIType type, CanvasType layer, const std::any& parameter, int siblingIndex) {
    return UIManager::OpenUI(type, layer, parameter, siblingIndex);
}

bool GameController::IsScreenOpen(UIType type) { return UIManager::IsOpen(type); }

void GameController::DestroyScreen(UIType type) { UIManager::DestroyUI(type); }

std::string GameController::GetSceneBg(const std::string& name) { return GameScene::GetSceneBg(name); }

// An empty name stays empty rather than becoming a bare tag and colon.
std::string GameController::GetPropIcon(const std::string& name) {
    return name.empty() ? std::string() : abPropTag + ":" + name;
}

void GameController::SetBoardLayer(eng::Node* layer) { m_layer = layer ? layer->Self() : eng::Handle<eng::Node>(); }

// Without a layer, or once the one set is gone, the scene root takes its place. A factory, if set,
// replaces the default board; a null result is reported by DoReadyNewGamePanel.
RunBoard* GameController::MakeBoard() {
    eng::Node* layer = m_layer.Get();
    if (!layer) layer = &GetWorld().SceneRoot();
    return m_factory ? m_factory(*layer) : DefaultBoard(*layer);
}
