// The board's model and the preparation of a day: scene choice, counters, lay-out of the pieces.
#include <algorithm>
#include <charconv>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/anim/TweenAnimation.h"
#include "engine/content/Templates.h"
#include "engine/core/CharConv.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/scene/Node.h"
#include "engine/ui/Label.h"
#include "engine/ui/Picture.h"
#include "game/online/Analytics.h"
#include "game/board/Game.h"
#include "game/board/ReplayPlayback.h"
#include "game/common/SoundManager.h"
#include "game/board/GameHint.h"
#include "game/common/DayCode.h"
#include "game/common/GameRandom.h"
#include "game/common/TimerManager.h"
#include "game/data/DataManager.h"
#include "game/effects/GameFxManager.h"
#include "game/pieces/MathEx.h"
#include "game/pieces/Unit.h"
#include "game/pieces/UnitProp.h"
#include "game/pieces/UnitsPool.h"
#include "game/pieces/UnitsPropPool.h"
#include "game/run/GameController.h"
#include "game/story/FSMAIControl.h"
#include "game/ui/LocalizedText.h"
#include "game/ui/TextAniNumRise.h"

namespace {
std::string PosText(Int2 p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }
}  // namespace

// A null label is skipped, so callers can pass the result of a handle's Get() straight in.
void Game::SetLabel(eng::Label* label, std::string text) {
    if (label) label->Text = std::move(text);
}

std::string_view Game::GameStatusName(GameStatus s) { return EnumNames::Name(GAME_STATUS_NAMES, int(s)); }
std::string_view Game::GameResultName(GameResult r) { return EnumNames::Name(GAME_RESULT_NAMES, int(r)); }
std::string_view Game::ControlStatusName(ControlStatus c) { return EnumNames::Name(CONTROL_STATUS_NAMES, int(c)); }
std::string_view Game::GameTipName(GameTip t) { return EnumNames::Name(GAME_TIP_NAMES, int(t)); }

void Game::Awake() {
    CurCtrlStatus = ControlStatus::Enable;
    CurGameStatus = GameStatus::Start;
    SetLabel(TextChance.Get(), "");
    SetLabel(TextTarget.Get(), "");
    GridCellHeight = ReadCellHeight();
    GameFxManager = std::make_shared<::GameFxManager>(FxParent.Get());
    for (auto& tip : GameTips)
        if (eng::Animator* a = tip.Get()) a->GetNode().SetActive(false);
    gameHint = std::make_shared<GameHint>(*this);
    if (eng::Picture* p = Progress.Get()) p->FillAmount = 0;
    // Room for a full board, as the model holds: a refill moves at most every cell, a check finds
    // at most two runs a row and a column, a group holds at most every cell; a swipe hits a few
    // nodes under the finger.
    constexpr size_t kCells = size_t(BoardModel::ROWS * BoardModel::COLUMNS);
    constexpr size_t kRuns = size_t(2 * (BoardModel::ROWS + BoardModel::COLUMNS));
    m_fillPlan.reserve(kCells);
    m_hits.reserve(16);
    m_lines.reserve(kRuns);
    m_groups.reserve(kRuns);
    m_spareLists.resize(2 * kRuns);
    for (UnitList& l : m_spareLists) l.reserve(kCells);
    m_run.reserve(kCells);
    m_fastUnits.reserve(size_t(BOARD_ANIMAL_KIND_COUNT));
    m_keptCounts.reserve(kCells);
    m_playedTips.reserve(16);
    // Kept pieces of a clear move under TsUnitsAdded until the day ends.
    if (eng::Node* added = TsUnitsAdded.Get()) added->ReserveChildren(kCells);
    // Every clear plays the first, every cleared piece that reaches the target the second.
    SoundManager::WarmClip(SoundManager::SoundType::UnitClear);
    SoundManager::WarmClip(SoundManager::SoundType::GameTargetStrike);
    MakeTipAddNums();
}

void Game::MakeTipAddNums() {
    // The count popups a cascade shows at once are copied from their template here, hidden, so
    // that the first clear of the day copies nothing.
    constexpr size_t kTips = 4;
    eng::Node* tmpl = TemplateTipAddNum.Get();
    if (!tmpl || !tmpl->Parent()) return;
    m_tipAddNums.reserve(kTips * 2);
    while (m_tipAddNums.size() < kTips) {
        eng::Node* tip = eng::Templates::Clone(*tmpl, tmpl->Parent());
        if (!tip) return;
        tip->SetActive(false);
        m_tipAddNums.push_back(tip->Self());
    }
}

float Game::ReadCellHeight() const {
    // The row pitch of the cell anchors as the template laid them out (cell_0 above cell_7).
    eng::Node* grid = TsGrid.Get();
    const eng::Node* a = grid ? grid->FindChild("cell_0") : nullptr;
    const eng::Node* b = grid ? grid->FindChild("cell_7") : nullptr;
    if (!a || !b) return DEFAULT_CELL_HEIGHT;
    // y grows upwards, so the upper cell minus the lower one gives a positive pitch: 350 - 250 =
    // 100. Zero or less means the anchors are stacked or reversed, and the default is used
    // instead.
    const float h = a->LocalPosition().y - b->LocalPosition().y;
    return h > 0 ? h : DEFAULT_CELL_HEIGHT;
}

void Game::Ready(int level) {
    eng::Log::Info("Game Ready");
    CurLevel = level;
    Analytics::LevelStart(level);
    CurLevelData = DataManager::GetLevelDataByLevel(CurLevel);
    // Past the end of the level table every day is played with the last record.
    if (!CurLevelData) CurLevelData = DataManager::GetLevelDataByLevel(DataManager::GetLevelCount());
    if (!CurLevelData) eng::Log::Error("Game Ready error:no level data for day " + std::to_string(level));
    ReadyMapInfo();
    RefreshBannerTexts();

    GameController* gc = GameController::Instance;
    // A continued run's day that was decided (or went on after hearts) goes on from where it stood.
    std::optional<GameData::DayState> day;
    if (gc && gc->ResumedDay) {
        day = gc->ResumedDay;
        gc->ResumedDay.reset();
        CurChance = day->Chance;
        CurTargetNum = day->TargetNum;
        m_resumedDay = true;
        eng::Log::Info("Game Ready:the day goes on with " + std::to_string(CurChance) + " chances, target " +
                       std::to_string(CurTargetNum) + "/" + std::to_string(CurTargetTotal));
    }
    CurScore = gc ? gc->CurScore : 0;
    TextAniNumRise::ShowOn(TextScore.Get(), float(CurScore));  // the roll-up starts from it
    CurTargetUINum = day ? std::max(MathEx::SubSat(CurTargetTotal, CurTargetNum), 0) : CurTargetTotal;
    TextAniNumRise::ShowOn(TextTarget.Get(), float(CurTargetUINum));
    if (day)
        RefreshTargetProgress();
    else
        RefreshTargetProgress(0);
    TextAniNumRise::ShowOn(TextCoin.Get(), float(gc ? gc->CurRewardCoin : 0));
    // The day's own chances are shown by Init; until then the carried-over ones.
    SetLabel(TextChance.Get(), std::to_string(gc ? gc->curLeftChance : 0));
    RefreshSkillUI();
    if (gc) {
        m_dayStart = GameData{level,          gc->CurRewardCoin,   gc->CurScore, gc->CurTurnTableChance,
                              gc->curLeftChance, gc->passedLevels, gc->HasRestoredLife, day};
        // A challenge is no run: the player's saved run stays as it was.
        if (!gc->IsChallenge()) GameController::Profile().SaveLastGameData(m_dayStart);
    }
}

int Game::ChooseScene(const std::vector<LevelDataParser::SceneInfo>& scenes, const std::vector<int>& passed) {
    std::vector<int> ids;
    ids.reserve(scenes.size());
    for (const auto& s : scenes) ids.push_back(s.SceneId);
    GameRandom rnd;
    return BoardModel::ChooseScene(ids, passed, rnd);
}

std::optional<std::string> Game::CurDayCode() const {
    return GameController::DayCodeOf(CurLevel, SceneId, DaySeed);
}

void Game::ReadyMapInfo() {
    GameController* gc = GameController::Instance;
    static const std::vector<int> kNone;
    const std::vector<int>& P = gc ? gc->passedLevels : kNone;
    static const std::vector<LevelDataParser::SceneInfo> kNoScenes;
    const auto& S = CurLevelData ? CurLevelData->ListSceneInfo() : kNoScenes;
    eng::Log::Info("ReadyMapInfo:" + std::to_string(CurLevel) + " : " + std::to_string(P.size()));

    std::shared_ptr<const SceneData> scene;
    if (CurLevel >= 1 && P.size() >= size_t(CurLevel)) {
        // A continued run replays its day on the recorded scene; nothing is recorded again.
        scene = DataManager::GetSceneData(P.back());
        const int want = scene ? scene->Id : P.back();
        auto it = std::find_if(S.begin(), S.end(), [want](const auto& s) { return s.SceneId == want; });
        if (it != S.end()) {
            CurSceneInfo = *it;
        } else if (!S.empty()) {
            // The day's record does not list the scene: its prop kind with the odds of the record's
            // first entry that places props (the first entry when none does).
            auto odds = std::find_if(S.begin(), S.end(), [](const auto& s) {
                return s.PropProbability >= 1 || s.PropRefreshProbability >= 1;
            });
            if (odds == S.end()) odds = S.begin();
            CurSceneInfo = *odds;
            CurSceneInfo.SceneId = want;
            eng::Log::Info("ReadyMapInfo:scene " + std::to_string(want) + " not listed, odds of scene " +
                           std::to_string(odds->SceneId));
        } else {
            CurSceneInfo = LevelDataParser::SceneInfo{};
            CurSceneInfo.SceneId = want;
        }
    } else {
        const int pick = ChooseScene(S, P);
        if (pick >= 0) {
            CurSceneInfo = S[size_t(pick)];
            if (gc) gc->RecordLevel(CurLevel, CurSceneInfo.SceneId);
            scene = DataManager::GetSceneData(CurSceneInfo.SceneId);
        }
    }
    SceneId = scene ? scene->Id : 0;
    if (!scene) eng::Log::Error("ReadyMapInfo error:no scene for day " + std::to_string(CurLevel));

    if (scene) {
        const std::string bg = GameController::GetSceneBg(scene->AssetId);
        if (eng::Picture* p = ImgSceneBg.Get()) p->Sprite = bg;
        if (eng::Picture* p = ImgSceneBg2.Get()) p->Sprite = bg;
    }
    SetTextDay(scene.get());

    const int carried = gc ? gc->curLeftChance : 0;
    CurChance = CurChanceTotal = MathEx::AddSat(CurLevelData ? CurLevelData->cfg.Chance : 0, carried);
    CurTargetTotal = CurLevelData ? CurLevelData->cfg.Target : 0;
    CurCompleteScore = CurLevelData ? CurLevelData->cfg.Score : 0;
    CurPropNum = 0;

    const int propId = scene ? scene->PropId : 0;
    eng::Log::Info("ReadyMapInfo:CurProp PropId(" + std::to_string(propId));
    CurProp = DataManager::GetPropData(propId);
}

void Game::SetTextDay(const SceneData* scene) {
    const std::string name = scene ? DataManager::InDisplayLanguage(scene->EnName, scene->CnName) : std::string();
    SetLabel(TextDay.Get(), DataManager::GetText("DayTitle", {std::to_string(CurLevel), name}));
}

void Game::RefreshLanguage() {
    if (CurLevel > 0) SetTextDay(DataManager::GetSceneData(CurSceneInfo.SceneId).get());
    RefreshSkillUI();
    RefreshBannerTexts();
}

// The banners wait hidden: their words are put in at load, so that a banner's first play in a
// cascade changes no text.
void Game::RefreshBannerTexts() {
    std::vector<LocalizedText*> texts;
    GetNode().GetAllInChildren(texts, true);
    for (LocalizedText* t : texts) t->Refresh();
}

void Game::Init(int level) {
    (void)level;  // the same day as Ready's
    if (eng::Animator* a = AniTextDay.Get()) {
        a->SetEnabled(true);
        a->Play(DayTitleState);
    }
    if (FSMAIControl* ai = AIControl.Get()) {
        ai->Init(*this);
        ai->PlayEnter();
    }
    RefreshTextChance();
    RefreshSkillUI();
    CurCtrlStatus = ControlStatus::Disable;
    BeginReplayDay();
    StartRoutine(CreateUnits());
    // A continued run's day: its log is played fast before the board is drawn.
    if (GameController* gc = GameController::Instance; gc && gc->ResumeReplay) {
        ReplayPlayback::Play(*this, std::move(gc->ResumeReplay), true);
        gc->ResumeReplay.reset();
    }
}

eng::Routine Game::CreateUnits() {
    co_await eng::NextFrame();
    // Again at the lay-out itself: nothing drawn in the frame before (an effect) moves the board.
    eng::Random::Seed(DaySeed);
    eng::Node* grid = TsGrid.Get();
    for (int i = 0; i < ROWS; ++i) {
        for (int j = 0; j < COLUMNS; ++j) {
            char name[16] = "cell_";
            auto r = eng::ToChars(name + 5, name + sizeof name, i * COLUMNS + j);
            TsCellPos[i][j] = grid ? grid->FindChild(std::string_view(name, size_t(r.ptr - name))) : nullptr;
            CreateUnit(i, j, false, false, -1);
        }
    }
    co_await eng::NextFrame();
    CurCtrlStatus = ControlStatus::Enable;
    DecideResumedDay();
}

Unit* Game::TakeUnit(int i, int j, bool canRepeat) {
    // A prop when the scene has one, the board holds fewer than the most allowed, and the draw wins.
    if (CurProp && CurPropNum < CurSceneInfo.PropMaxCount) {
        bool prop = false;
        if (canRepeat) {
            const int p = CurSceneInfo.PropRefreshProbability;
            prop = p >= 1 && p > eng::Random::Range(0, 101);
        } else {
            const int p = CurSceneInfo.PropProbability;
            prop = p >= 1 && p > eng::Random::Range(0, 100);
        }
        if (prop) {
            UnitProp* u =
                UnitsPropPool::Instance ? UnitsPropPool::Instance->GetObj(UnitPropType(CurProp->cfg.Id)) : nullptr;
            if (u) {
                CurPropNum = MathEx::AddSat(CurPropNum, 1);
                m_propIntroDue = true;
                return u;
            }
            eng::Log::Error("Game CreateUnit error:no prop piece of kind " + std::to_string(CurProp->cfg.Id));
        }
    }
    UnitsPool* pool = UnitsPool::Instance;
    if (!pool) return nullptr;
    if (canRepeat) return pool->GetObj(UnitType(eng::Random::Range(0, pool->GetLength())));

    // Lay-out: no kind that would finish a line of three with the two pieces above or to the left.
    const auto& kinds = pool->UnitSourceTypes;
    UnitType removed[2];
    int removedCount = 0;
    if (i >= 2) {
        const Unit* a = GridUnits[i - 1][j].Get();
        const Unit* b = GridUnits[i - 2][j].Get();
        if (a && b && a->Type == b->Type) removed[removedCount++] = a->Type;
    }
    if (j >= 2) {
        const Unit* a = GridUnits[i][j - 1].Get();
        const Unit* b = GridUnits[i][j - 2].Get();
        if (a && b && a->Type == b->Type && (removedCount == 0 || removed[0] != a->Type))
            removed[removedCount++] = a->Type;
    }
    auto isRemoved = [&](UnitType t) {
        for (int k = 0; k < removedCount; ++k)
            if (removed[k] == t) return true;
        return false;
    };
    int candidates = 0;
    for (UnitType t : kinds)
        if (!isRemoved(t)) ++candidates;
    if (candidates == 0) return nullptr;
    int pick = eng::Random::Range(0, candidates);
    for (UnitType t : kinds) {
        if (isRemoved(t)) continue;
        if (pick-- == 0) return pool->GetObj(t);
    }
    return nullptr;
}

// Puts a new piece on (i, j) and returns the time SetPos gives for its drop, or 0 when nothing
// moves: a bad position, no piece, or hasAni false. rowInit matters only for the drop.
float Game::CreateUnit(int i, int j, bool canRepeat, bool hasAni, int rowInit) {
    if (!CheckPosVaild(i, j)) return 0;
    Unit* u = TakeUnit(i, j, canRepeat);
    if (!u) {
        eng::Log::Error("Game CreateUnit error:no piece for " + PosText({i, j}));
        // Clears the cell's old handle, so that UnitAt reports the cell as empty and not the piece
        // that was there before.
        GridUnits[i][j].Reset();
        return 0;
    }
    const eng::Vec3 at = PutOnBoard(i, j, *u);
    const bool isProp = u->Type == UnitType::Prop;
    // The callbacks run later, when the board may be gone; they hold a handle and look it up again
    // instead of keeping a raw this.
    const eng::Handle<Game> self(this);
    const Int2 pos{i, j};

    if (!hasAni) {
        u->SetPos(i, j, at, false, true, false, nullptr);
        // A prop may act on its neighbours, and during the lay-out those to the right and below
        // are not placed yet. One frame later the loop in CreateUnits has filled them in.
        if (isProp)
            TimerManager::SetWaitOneFrame([self, pos] {
                if (Game* g = self.Get()) g->DoUnitCreateFunc(pos);
            });
        return 0;
    }

    eng::Node* top = TsCellPos[0][j];
    const float topY = top ? top->LocalPosition().y : CellFallbackPosition(0, j).y;
    // Rows count downwards, so a negative rowInit starts above the board: with the top row at 300,
    // a pitch of 100 and rowInit -2 the piece starts at 500. It is set there first, and the second
    // SetPos moves it to its cell.
    const eng::Vec3 start{at.x, topY - GridCellHeight * float(rowInit), at.z};
    u->SetPos(rowInit, j, start, false);
    std::function<void()> done;
    if (isProp)
        done = [self, pos] {
            TimerManager::SetWaitOneFrame([self, pos] {
                if (Game* g = self.Get()) g->DoUnitCreateFunc(pos);
            });
        };
    return u->SetPos(i, j, at, true, false, true, std::move(done));
}

eng::Vec3 Game::PutOnBoard(int i, int j, Unit& u) {
    GridUnits[i][j] = eng::Handle<Unit>(&u);
    eng::Node& node = u.GetNode();
    if (eng::Node* units = TsUnits.Get()) node.SetParent(units);
    node.SetLocalScale({1, 1, 1});
    eng::Node* anchor = TsCellPos[i][j];
    // The anchor's local position is used as the piece's own, which fits only while the anchors'
    // parent and TsUnits have the same origin and scale.
    return anchor ? anchor->LocalPosition() : CellFallbackPosition(i, j);
}

eng::Vec3 Game::CellFallbackPosition(int i, int j) const {
    // Without anchors the cells sit on the board's pitch around the grid's centre (row 0 on top).
    const float pitch = GridCellHeight;
    // With a pitch of 100, cell (0, 0) lies at (-300, 300) and cell (3, 3) at the centre.
    return {(float(j) - 3.f) * pitch, (3.f - float(i)) * pitch, 0};
}

void Game::DoUnitCreateFunc(Int2 pos) {
    eng::Log::Info("DoUnitCreateFunc:" + PosText(pos));
    // Looked up by position again, because the cell may have changed since the call was scheduled.
    // An empty cell or an ordinary animal makes the cast null and ends it.
    auto* prop = dynamic_cast<UnitProp*>(UnitAt(pos));
    if (!prop || !prop->Cfg) return;
    const auto& f = prop->Cfg->PropFunc();
    if (!f.FuncOnCreateName || *f.FuncOnCreateName != "frozen") return;
    if (!f.FuncOnCreateParams || f.FuncOnCreateParams->empty() || f.FuncOnCreateParams->front() != 4) return;
    const Int2 around[4] = {{pos.x - 1, pos.y}, {pos.x + 1, pos.y}, {pos.x, pos.y - 1}, {pos.x, pos.y + 1}};
    for (Int2 p : around) {
        // UnitAt gives null outside the board, so a prop in a corner simply has two neighbours to
        // freeze. Other props are passed over.
        Unit* u = UnitAt(p);
        if (u && u->Type != UnitType::Prop) u->BeFrozen();
    }
}

// Rows are filled first, matching the numbering of the cell anchors: with seven columns, 17
// becomes row 2, column 3.
Int2 Game::GetGridPosByIndex(int n) { return {n / COLUMNS, n - COLUMNS * (n / COLUMNS)}; }

bool Game::CheckGridPosViald(Int2 pos) { return CheckPosVaild(pos.x, pos.y); }

bool Game::CheckPosVaild(int row, int column) { return row >= 0 && row < ROWS && column >= 0 && column < COLUMNS; }

Unit* Game::UnitAt(Int2 pos) const { return CheckGridPosViald(pos) ? GridUnits[pos.x][pos.y].Get() : nullptr; }

BoardModel& Game::ReadModel() {
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLUMNS; ++c) {
            BoardModel::Cell& cell = m_model.cells[size_t(r)][size_t(c)];
            const Unit* u = GridUnits[r][c].Get();
            if (!u) {
                cell = {};
                continue;
            }
            const auto* prop = u->Type == UnitType::Prop ? dynamic_cast<const UnitProp*>(u) : nullptr;
            cell = {int8_t(u->Type), u->IsFrozen(), u->CurNum, prop ? int(prop->TypeProp) : 0};
        }
    return m_model;
}

void Game::SetBgSpeed(float f) {
    if (eng::Animator* a = AniSceneBg.Get()) a->SetSpeed(f);
    // Both conditions are needed: a slow scene outside the Gaming status still plays the tweens
    // backwards.
    const bool forward = f <= FSMAIControl::SCENE_MOVE_SPEED_SLOW && CurGameStatus == GameStatus::Gaming;
    for (auto& h : DoTAniBgs) {
        eng::TweenAnimation* t = h.Get();
        if (!t) continue;
        if (forward)
            t->PlayForward();
        else
            t->PlayBackwards();
    }
}

void Game::RefreshTextChance() {
    // The count itself may fall below zero, but the player is shown 0.
    SetLabel(TextChance.Get(), std::to_string(std::max(0, CurChance)));
    if (eng::TweenAnimation* t = AniTextChance.Get()) t->Restart();
}
