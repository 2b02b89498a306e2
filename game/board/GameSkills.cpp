// The animal skills: the buttons under the board, skill-target mode, and each animal's skill
// from its effect to its hit.
#include <algorithm>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "game/board/Game.h"
#include "game/board/GameHint.h"
#include "game/board/UIGameSkillBtn.h"
#include "game/common/AnimalKinds.h"
#include "game/common/SoundManager.h"
#include "game/common/TimerManager.h"
#include "game/data/DataManager.h"
#include "game/effects/FxController.h"
#include "game/effects/FxPool.h"
#include "game/effects/SkillScale.h"
#include "game/pieces/MathEx.h"
#include "game/pieces/Unit.h"
#include "game/run/GameController.h"

namespace {
constexpr float RABBIT_START_DELAY = 0.2f;  // the whirl turns before the pull starts
constexpr float RABBIT_WAIT = 0.3f;         // before the pulled pieces count, and after the last one lands
constexpr float RABBIT_EMPTY_WAIT = 0.6f;   // with nothing to pull
constexpr float BEAR_SECOND_SOUND = 0.4f;
// The kind's skill effect; an effect named "..._1" has one of its own for levels 1 to 3 ("..._2" to "..._4").
FxPool::FxType SkillFx(const AnimalKind& k, int level) {
    std::string name(k.skillFx);
    // The digit is offset by level: level 2 turns "..._1" into "..._3". Level 0, and levels above
    // 3, keep the "_1" effect.
    if (name.size() > 2 && name.compare(name.size() - 2, 2, "_1") == 0 && level >= 1 && level <= 3)
        name.back() = char('1' + level);
    for (int i = 0; i < FxPool::FX_TYPE_COUNT; ++i)
        if (FxPool::FxTypeName(FxPool::FxType(i)) == name) return FxPool::FxType(i);
    // A name that matches no pool type falls back to the egg bomb, so a wrong table entry still
    // yields an effect.
    return FxPool::FxType::FxSkillBombEgg;
}
SoundManager::SoundType SkillSound(const AnimalKind& k) {
    for (int i = 0; i < SoundManager::SOUND_TYPE_COUNT; ++i)
        if (SoundManager::SoundTypeName(SoundManager::SoundType(i)) == k.skillSound) return SoundManager::SoundType(i);
    return SoundManager::SoundType::GameSkillChick;
}

// The handle lets a timer hold an effect that may be destroyed before it fires; a dead handle is
// skipped.
void Recycle(eng::Handle<eng::Node> fx) {
    if (eng::Node* n = fx.Get()) FxPool::Recycle(*n);
}
}  // namespace

const std::vector<Int2>& Game::SkillArea(UnitType kind, int level) { return BoardModel::SkillArea(kind, level); }

int Game::RabbitGatherCount(int level) { return BoardModel::RabbitGatherCount(level); }

// A kind without a table row counts as level 0.
int Game::SkillTalentLevel(UnitType kind) {
    const AnimalKind* k = AnimalKindOf(kind);
    return k ? GameController::Profile().GetTalentLevel(int(k->talent)) : 0;
}

bool Game::IsSkillTargetMode() const {
    const eng::Node* mask = ObjUnitsMask.Get();
    return mask && mask->ActiveSelf();
}

// The loop index is both the UnitType and the slot in SkillUIs, so the buttons must be laid out in
// UnitType order. Without a skill manager the buttons show a default SkillInfo.
void Game::RefreshSkillUI() {
    SkillManager* skills = GameController::SkillManager.get();
    const bool hasTarget = CheckHasAddedUnit();
    const bool over = CurGameStatus == GameStatus::Over;
    for (int i = 0; i < BOARD_ANIMAL_KIND_COUNT && size_t(i) < SkillUIs.size(); ++i) {
        UIGameSkillBtn* btn = SkillUIs[size_t(i)].Get();
        if (!btn) continue;
        const SkillManager::SkillInfo info = skills ? skills->GetInfo(UnitType(i)) : SkillManager::SkillInfo{};
        btn->RefreshInfo(info.CurCount, DataManager::GetSkillCost(i, info.UsedTimes), hasTarget, over);
    }
}

// A piece counts as a target from number 2 up; a board holding nothing but 1s and empty cells has
// none.
bool Game::CheckHasAddedUnit() const {
    for (const auto& row : GridUnits)
        for (const auto& cell : row)
            if (const Unit* u = cell.Get(); u && u->CurNum > 1) return true;
    return false;
}

void Game::Update() {
    if (gameHint) gameHint->Update(GetWorld().GetTime().deltaTime);
}

// Works as a toggle. With skill A being aimed, pressing A again leaves target mode, while pressing
// B moves the highlight from A to B and stays in it. Nothing is spent here: the chance and the use
// are counted once the skill has run.
void Game::OnSkill(int nType) {
    if (gameHint) gameHint->ResetTimer();
    if (CurCtrlStatus != ControlStatus::Enable || CurGameStatus != GameStatus::Gaming) return;
    // Skills wait for the last move as moves do (the board reads Enable until its pieces arrive).
    if (!LastMoveSettled()) return;
    if (nType < 0 || nType >= BOARD_ANIMAL_KIND_COUNT) {
        eng::Log::Error("Game OnSkill error:no skill " + std::to_string(nType));
        return;
    }
    // Recorded after the checks above, so a refused press leaves no entry in the log, and before
    // the mode changes below.
    RecordInput({.kind = ReplayInput::Kind::Skill, .skill = nType});
    SelectGrid(-1);
    auto button = [this](UnitType t) -> UIGameSkillBtn* {
        const size_t i = size_t(t);
        return i < SkillUIs.size() ? SkillUIs[i].Get() : nullptr;
    };
    eng::Node* mask = ObjUnitsMask.Get();
    if (IsSkillTargetMode()) {
        if (UnitType(nType) == CurSkillType) {
            // Needs no null test: IsSkillTargetMode is true only when the mask exists.
            mask->SetActive(false);
            if (UIGameSkillBtn* b = button(CurSkillType)) b->SetSelect(false);
            return;
        }
        if (UIGameSkillBtn* b = button(CurSkillType)) b->SetSelect(false);
    }
    CurSkillType = UnitType(nType);
    if (UIGameSkillBtn* b = button(CurSkillType)) b->SetSelect(true);
    if (mask) mask->SetActive(true);
}

// Starts the effect and locks the board, then leaves the hit to a later call. The rabbit goes on
// through timers to RabbitGather and RabbitEnd; the other kinds park SkillHit in CurSkillAction.
void Game::DoSkill(Unit& target) {
    if (gameHint) gameHint->Clear();
    if (!LastMoveSettled()) return;  // skill-target mode stays on until the board is at rest
    CurClearShotNum = 0;
    const size_t i = size_t(CurSkillType);
    if (i < SkillUIs.size())
        if (UIGameSkillBtn* b = SkillUIs[i].Get()) b->SetSelect(false);
    if (eng::Node* mask = ObjUnitsMask.Get()) mask->SetActive(false);

    const UnitType kind = CurSkillType;
    const AnimalKind* row = AnimalKindOf(kind);
    // Must come before the lock below, since no later step would run to clear m_skillRunning
    // again.
    if (!row) return;
    CurCtrlStatus = ControlStatus::Disable;
    // Stays set until SkillHit or RabbitEnd clears it, so a new way out of the skill has to clear
    // it too and then have the status checked.
    m_skillRunning = true;
    const int level = SkillTalentLevel(kind);
    eng::Log::Info("Game DoSkill:" + std::string(UnitTypeName(kind)) + " level " + std::to_string(level));

    const FxPool::FxType fxType = SkillFx(*row, level);
    eng::Node* parent = row->skillFxInBoard ? SkillParentInBoard.Get() : SkillParent.Get();
    const SoundManager::SoundType sound = SkillSound(*row);
    if (!parent) parent = &GetNode();
    eng::Node* fx = FxPool::Instance ? FxPool::Instance->GetFx(fxType, parent) : nullptr;
    if (fx) {
        fx->SetWorldPosition(target.GetNode().WorldPosition());
        if (kind == UnitType::Chick) {
            // The chick's row of the talent table sizes its egg bomb.
            if (auto* scale = fx->Get<SkillScale>())
                if (auto talent = DataManager::GetTalentData(int(row->talent), level))
                    scale->SetScale(talent->FxScale, talent->FxScaleSpec);
        } else {
            // Set outright, so the size doesn't depend on what the pooled node had before.
            fx->SetLocalScale({1, 1, 1});
        }
        if (kind == UnitType::Frog)
            if (auto* a = fx->Get<eng::Animator>()) a->SetInteger("Lv", level);
        if (auto* ctl = fx->Get<FxController>())
            ctl->Play();
        else
            fx->SetActive(true);
    }
    SoundManager::PlaySound(sound, 1);

    // The callbacks below run later, when the board or the target may be gone, so they hold
    // handles and look them up again.
    const eng::Handle<Game> self(this);
    const eng::Handle<Unit> ht(&target);
    if (kind == UnitType::Rabbit) {
        if (UIGameSkillBtn* b = size_t(UnitType::Rabbit) < SkillUIs.size() ? SkillUIs[size_t(UnitType::Rabbit)].Get() : nullptr)
            b->SetFx(true);
        const eng::Handle<eng::Node> hfx(fx);
        TimerManager::SetTimeout(RABBIT_START_DELAY, [self, ht, hfx, level] {
            if (Game* g = self.Get()) g->RabbitGather(ht, hfx, level);
        });
        // Leaves before CurSkillAction is set: the rabbit's pull is timed by its timers, not by an
        // event of its effect.
        return;
    }
    CurSkillAction = [self, ht, kind, level] {
        if (Game* g = self.Get()) g->SkillHit(ht, kind, level);
    };
    if (kind == UnitType::Bear)
        TimerManager::SetTimeout(BEAR_SECOND_SOUND, [] { SoundManager::PlaySound(SoundManager::SoundType::GameSkillBear, 1); });
    // Without its effect the hit has nothing to wait for: it comes at once rather than never.
    if (!fx || !fx->Get<FxController>()) CurSkillAction();
}

// The handle is taken by value because clearing CurSkillAction may destroy the closure that holds
// the caller's copy.
void Game::SkillHit(eng::Handle<Unit> ht, UnitType kind, int level) {
    // One hit per firing: a later event of the same effect finds nothing to do.
    CurSkillAction = nullptr;
    Unit* target = ht.Get();
    // A target that has left the board ends the skill without a hit: no chance is taken and no use
    // is counted, but the running flag is still cleared and the status checked.
    if (!target || !target->IsUsingOutOfPool) {
        m_skillRunning = false;
        DoCheckStatus();
        return;
    }
    // Position, type and number are read before ClearUnit, since the area and the score below need
    // them as they were at the hit.
    const Int2 at = target->Pos;
    const UnitType targetType = target->Type;
    int sum = target->CurNum;
    ClearUnit(*target);
    UnitList neighbours = CheckPropClear(*target);
    // Offsets are relative to the target's cell, and cells without a piece are skipped. A target
    // of 3 with a 2 and a 4 in the area gives a sum of 9; the addition saturates, so huge numbers
    // stop at the limit instead of wrapping.
    for (Int2 off : SkillArea(kind, level)) {
        Unit* u = UnitAt(at + off);
        if (!u) continue;
        sum = MathEx::AddSat(sum, u->CurNum);
        ClearUnit(*u);  // an animal fades, an iced one only thaws, a prop takes a hit
        UnitList more = CheckPropClear(*u);
        neighbours.insert(neighbours.end(), more.begin(), more.end());
    }
    // The props found around all the cleared pieces are handled together, after the whole area has
    // been gone through.
    DoClearProp(std::move(neighbours));
    ReduceChance();
    DoAddTarget(sum, targetType);
    GameController::OnUsedSkill(kind);
    // Reads the charge and cost again, so it has to follow OnUsedSkill.
    RefreshSkillUI();
    RefreshTextChance();
    const eng::Handle<Game> self(this);
    // The status check waits for the fade to end, and the flag is cleared first so that the check
    // doesn't see a skill still running.
    TimerManager::SetTimeout(BoardConst::GRID_CLEAR_FADE_TIME + BoardConst::PUBLIC_DELAY, [self] {
        Game* g = self.Get();
        if (!g) return;
        g->m_skillRunning = false;
        g->DoCheckStatus();
        SoundManager::PlaySound(SoundManager::SoundType::UnitClear, 1);
    });
}

// Sends the pieces RabbitPull chooses spiralling to the target and adds up their numbers. The
// target's own number is left for RabbitEnd, which runs when the last piece has landed.
void Game::RabbitGather(eng::Handle<Unit> ht, eng::Handle<eng::Node> fx, int level) {
    Unit* target = ht.Get();
    if (!target || !target->IsUsingOutOfPool) {
        // Goes through RabbitEnd even without a target, because that is where the effect is
        // recycled and the board released.
        RabbitEnd(ht, fx, 0);
        return;
    }
    m_skillPulled.clear();
    const Int2 at = target->Pos;
    ReadModel().RabbitPull(at, target->Type, level, m_cellScratch);
    // RabbitPull must list occupied cells, as the loop below uses these pointers unchecked. They
    // are all looked up before the first piece starts to move.
    for (Int2 p : m_cellScratch) m_skillPulled.push_back(GridUnits[p.x][p.y].Get());
    const size_t n = m_skillPulled.size();
    int sum = 0;
    float wait = RABBIT_EMPTY_WAIT;
    if (n > 0) {
        wait = RABBIT_WAIT;
        const eng::Vec3 to = CellLocalPosition(at);
        for (size_t i = 0; i < n; ++i) {
            Unit* u = m_skillPulled[i];
            sum = MathEx::AddSat(sum, u->CurNum);
            // The slowest piece sets the wait: if the longest spiral takes 0.5 s, the total is 0.5
            // + 0.3 = 0.8 s. Spirals shorter than 0.3 s count as 0.3 s.
            wait = std::max(wait, u->SpiralToPos(to, true));
        }
        wait += RABBIT_WAIT;
    }
    // Raw pointers are dropped before the timer starts, as pieces may be gone by then; just the
    // sum travels on.
    m_skillPulled.clear();
    const eng::Handle<Game> self(this);
    TimerManager::SetTimeout(wait, [self, ht, fx, sum] {
        if (Game* g = self.Get()) g->RabbitEnd(ht, fx, sum);
    });
}

// Scores the pull and closes the skill. Pulled pieces worth 5 and a target of 3 score 8; with the
// target gone, nothing is scored and no chance is taken, but the closing timer still runs.
void Game::RabbitEnd(eng::Handle<Unit> ht, eng::Handle<eng::Node> fx, int sum) {
    float fade = 0;
    if (Unit* target = ht.Get(); target && target->IsUsingOutOfPool) {
        sum = MathEx::AddSat(sum, target->CurNum);
        ReduceChance();
        DoAddTarget(sum, target->Type);
        fade = ClearUnit(*target);
        DoClearProp(CheckPropClear(*target));
        RefreshTextChance();
    }
    // The settle check waits for the target's fade to be over, so that it finds the board at rest.
    const eng::Handle<Game> self(this);
    TimerManager::SetTimeout(fade + BoardConst::PUBLIC_DELAY, [self, fx] {
        // Comes before the board's check, so the effect is recycled even if the board has been
        // destroyed meanwhile.
        Recycle(fx);
        Game* g = self.Get();
        if (!g) return;
        SoundManager::PlaySound(SoundManager::SoundType::UnitClear, 1);
        if (size_t(UnitType::Rabbit) < g->SkillUIs.size())
            if (UIGameSkillBtn* b = g->SkillUIs[size_t(UnitType::Rabbit)].Get()) b->SetFx(false);
        GameController::OnUsedSkill(UnitType::Rabbit);
        g->RefreshSkillUI();
        // Cleared before CheckStatus, which would otherwise run with the skill still marked as
        // running.
        g->m_skillRunning = false;
        GameController::CheckStatus();
    });
}
