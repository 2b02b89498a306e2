// The settle check: refill from above, lines and their clearing, counting target and score, the
// end of a shot. Driven by the pieces' arrival notices and by timers, never by waiting.
#include <algorithm>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/scene/Node.h"
#include "engine/ui/Label.h"
#include "game/board/Game.h"
#include "game/board/GameHint.h"
#include "game/common/SoundManager.h"
#include "game/common/SpareLists.h"
#include "game/common/TimerManager.h"
#include "game/effects/FxPool.h"
#include "game/effects/ParticleMoveToTarget.h"
#include "game/pieces/MathEx.h"
#include "game/pieces/Unit.h"
#include "game/pieces/UnitProp.h"
#include "game/run/GameController.h"
#include "game/story/FSMAIControl.h"
#include "game/ui/TextAniNumRise.h"

namespace {
constexpr int GREAT_SHOT = 12;    // pieces of a shot for the Great banner and its bonus
constexpr int PERFECT_SHOT = 21;  // ... for Perfect
// A Good shot brings a banner but no bonus.
constexpr int GOOD_SHOT = 7;
constexpr int GREAT_BONUS = 50;
constexpr int PERFECT_BONUS = 100;
}  // namespace

void Game::DoCheckStatus() {
    // A fired skill keeps the board closed until its own check after the hit.
    if (m_skillRunning) return;
    if (AnyUnitMoving()) {
        CurCtrlStatus = ControlStatus::IsMoving;
        return;
    }
    CurCtrlStatus = ControlStatus::Enable;
    m_moveUnsettled = false;
    if (DoFill()) {
        CurCtrlStatus = ControlStatus::Disable;
        m_shotOverDone = false;
        return;
    }
    if (Unit* u = UnitAt(PosChangeDes)) u->BeAnimated(false);
    if (Unit* u = UnitAt(PosChangeSrc)) u->BeAnimated(false);

    UnitGroups& groups = CheckClear(false);
    const bool found = !groups.empty();
    if (found) {
        // The neighbours are taken before the clear: a frozen piece of a line is thawed by the
        // clear and then cleared by this hit.
        UnitList hit = CheckPropClear(groups);
        DoClear(groups);
        DoClearProp(std::move(hit));
        CurCtrlStatus = ControlStatus::Disable;
        CurChangeHasClear = true;
        m_shotOverDone = false;
    } else if (!CurChangeHasClear) {
        // The player's exchange made no line: it is undone and costs nothing.
        DoChange(PosChangeDes, PosChangeSrc, false, false);
        CurChangeHasClear = true;
    }
    RefreshTextChance();
    if (gameHint) gameHint->ResetTimer();
    if (!found && !CheckGameComplete() && !m_shotOverDone) {
        // A shot ends once: the later checks of the same shot at rest repeat neither banner nor bonus.
        m_shotOverDone = true;
        OnOneClearShotOver();
    }
    if (!found && BoardAtRest()) {
        RefreshSkillUI();  // the buttons take the look of the board at rest
        if (m_propIntroDue) OfferPropIntro();
    }
}

// A timed check waits out the slides and fades it was timed for, but in a frame longer than its
// margin it can run before them, in the same frame or the one before: a merge's slide and a fade
// end without a check of their own, so once they have ended a board left moving is looked at here.
void Game::LateUpdate() {
    if (CurCtrlStatus != ControlStatus::IsMoving || m_checksDue > 0 || m_skillRunning) return;
    if (CurGameStatus != GameStatus::Gaming || AnyUnitMoving()) return;
    DoCheckStatus();
}

bool Game::DoFill() {
    if (!ReadModel().PlanFill(m_fillPlan)) return false;
    for (const BoardModel::FillStep& s : m_fillPlan) {
        if (s.isNew)
            CreateUnit(s.to.x, s.to.y, true, true, s.rowInit);
        else
            DoChange(s.from, s.to, false, true);
    }
    return true;
}

void Game::AddUnitList(UnitGroups& list, const UnitList& run) { AddReusedList(list, m_spareLists, run); }

bool Game::CheckUnitList(const UnitList& uSrc, const UnitList& uDes) { return BoardModel::CheckUnitList(uSrc, uDes); }

Game::UnitList& Game::RemoveRepeatList(UnitList& list) { return BoardModel::RemoveRepeatList(list); }

Game::UnitGroups& Game::CheckClear(bool justCheck) {
    UnitGroups& out = justCheck ? m_lines : m_groups;
    RecycleLists(out, m_spareLists);
    const BoardModel::Groups& found = ReadModel().FindLines(!justCheck);
    if (!justCheck) SoundManager::PlaySound(SoundManager::SoundType::UnitClear, 1);
    for (const BoardModel::CellList& cells : found) {
        m_run.clear();
        for (Int2 p : cells) m_run.push_back(GridUnits[p.x][p.y].Get());
        AddUnitList(out, m_run);
    }
    return out;
}

void Game::DoClear(const UnitGroups& groups) {
    m_fastUnits.clear();
    float delay = BoardConst::GRID_CLEAR_FADE_TIME;
    const eng::Handle<Game> self(this);
    for (const UnitList& g : groups) {
        if (!g.empty() && std::find(m_fastUnits.begin(), m_fastUnits.end(), g.front()->Type) == m_fastUnits.end())
            m_fastUnits.push_back(g.front()->Type);
        int keep = -1;
        int add = 0;
        const int n = int(g.size());
        if (n >= 4)
            keep = eng::Random::Range(0, n - 1);  // never the group's last piece
        else if (n >= 1)
            DoAddTarget(n, g.front()->Type);
        // Gather the kept piece's position first: the merges below do not move it.
        const Int2 keepPos = keep >= 0 ? g[size_t(keep)]->Pos : Int2{};
        eng::Vec3 lo{}, hi{};
        for (int f = 0; f < n; ++f) {
            Unit* p = g[size_t(f)];
            const eng::Vec3 w = p->GetNode().WorldPosition();
            if (f == 0) {
                lo = hi = w;
            } else {
                lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
                hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
            }
            if (keep < 0) {
                ClearUnit(*p);
            } else if (f != keep) {
                delay = std::max(delay, DoMerge(p->Pos, keepPos, false));
                add = MathEx::AddSat(add, p->CurNum);
            }
        }
        if (n > 0) OnOneClearShotAdd(n, g.front()->Type, {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2});
        if (keep >= 0) {
            Unit* k = g[size_t(keep)];
            k->AddNum(std::max(0, add - 2));
            if (eng::Node* added = TsUnitsAdded.Get()) k->GetNode().SetParent(added, true);
            k->BeAnimated(true);
            // The count waits in the board, so that the timer's call fits the callback's own buffer.
            const eng::Handle<Unit> hk(k);
            m_keptCounts.push_back({hk, add, k->Type});
            TimerManager::SetTimeout(delay, [self, hk] {
                if (Unit* u = hk.Get()) u->BeAnimated(false);
                if (Game* b = self.Get()) b->CountKeptPiece(hk);
            });
        }
    }
    ++m_checksDue;
    TimerManager::SetTimeout(delay + BoardConst::PUBLIC_DELAY, [self] {
        if (Game* b = self.Get()) {
            --b->m_checksDue;
            b->DoCheckStatus();
        }
    });
    if (FSMAIControl* ai = AIControl.Get()) {
        const float chanceRate =
            CurChanceTotal != 0 ? (float(CurChanceTotal) - float(std::max(0, CurChance))) / float(CurChanceTotal) : 0.f;
        const float targetRate =
            std::min(CurTargetTotal != 0 ? float(CurTargetNum) / float(CurTargetTotal) : 1.f, 1.f);
        ai->PlayMove(m_fastUnits, chanceRate, targetRate);
    }
}

void Game::CountKeptPiece(eng::Handle<Unit> kept) {
    for (size_t i = 0; i < m_keptCounts.size(); ++i)
        if (m_keptCounts[i].unit == kept) {
            // Copied before the erase, which would invalidate a reference. The entry goes before
            // the counting, so a piece's clear is not counted twice.
            const KeptCount c = m_keptCounts[i];
            m_keptCounts.erase(m_keptCounts.begin() + std::ptrdiff_t(i));
            DoAddTarget(c.add, c.kind);
            return;
        }
}

// Returns how long the clear takes; 0 means that the piece stays or, for a prop, that it took the
// hit.
float Game::ClearUnit(Unit& u) {
    if (u.Type != UnitType::Prop) return u.BeClear();  // an iced animal only thaws (0)
    auto* prop = dynamic_cast<UnitProp*>(&u);
    return prop ? ClearPropUnit(*prop) : 0.f;
}

void Game::DoClear(Unit& unit) {
    // The cell is emptied only if it still holds this very piece, so one that has moved in
    // meanwhile is not lost.
    if (CheckGridPosViald(unit.Pos) && GridUnits[unit.Pos.x][unit.Pos.y].Get() == &unit)
        GridUnits[unit.Pos.x][unit.Pos.y].Reset();
    if (unit.Type == UnitType::Prop) {
        if (auto* prop = dynamic_cast<UnitProp*>(&unit)) DoClearPropUnit(*prop);
        return;
    }
    GameController::AddSkillNum(unit.CurNum, unit.Type);
    SendParticles(unit.Pos, unit.CurNum, unit.Type);
}

void Game::OnOneClearShotStart() {
    CurClearShotNum = 0;
    m_shotOverDone = false;
}

void Game::OnOneClearShotAdd(int n, UnitType type, eng::Vec3 posMiddle) {
    CurClearShotNum = MathEx::AddSat(CurClearShotNum, n);
    eng::Node* tmpl = TemplateTipAddNum.Get();
    if (!tmpl) return;
    // A copy whose animation has hidden it again is shown anew; a cascade makes no new objects.
    eng::Node* tip = nullptr;
    for (const auto& h : m_tipAddNums)
        if (eng::Node* n = h.Get(); n && !n->ActiveSelf() && n->Parent() == tmpl->Parent()) {
            tip = n;
            break;
        }
    if (!tip) {
        tip = eng::Templates::Clone(*tmpl, tmpl->Parent());
        if (!tip) return;
        m_tipAddNums.push_back(tip->Self());
    }
    tip->SetWorldPosition(posMiddle);
    if (eng::Label* label = tip->GetInChildren<eng::Label>(true)) {
        label->Text = "+ " + std::to_string(n);
        const int t = int(type);
        if (t >= 0 && size_t(t) < Unit::UnitClearParticleColor.size())
            label->TextColor = Unit::UnitClearParticleColor[size_t(t)];
        else {
            const std::string_view name = UnitTypeName(type);
            eng::Log::Error("OnOneClearShotAdd type error:" + (name.empty() ? std::to_string(t) : std::string(name)));
        }
    }
    tip->SetActive(true);
    if (auto* a = tip->Get<eng::Animator>()) a->Play(a->DefaultState);
}

void Game::OnOneClearShotOver() {
    // The first match wins, and the chance messages come before the shot size: 14 pieces with 5
    // chances left give Great and 50 points, but with 1 chance left the LastChance tip is shown
    // instead.
    if (CurChance <= 0) {
        PlayGameTip(GameTip::OutOfChance);
    } else if (CurChance == 1) {
        PlayGameTip(GameTip::LastChance);
    } else if (CurClearShotNum >= PERFECT_SHOT) {
        PlayGameTip(GameTip::Perfect);
        AddScore(PERFECT_BONUS);
    } else if (CurClearShotNum >= GREAT_SHOT) {
        PlayGameTip(GameTip::Great);
        AddScore(GREAT_BONUS);
    } else if (CurClearShotNum >= GOOD_SHOT) {
        PlayGameTip(GameTip::Good);
    }
    if (gameHint) gameHint->ResetTimer();
}

void Game::AddScore(int n) {
    // Once the run has ended (and its score was recorded) a cascade still running scores for
    // nothing: the run's score stays what was recorded.
    if (m_runEnded) return;
    if (GameController* gc = GameController::Instance) gc->AddScore(n);
    CurScore = MathEx::AddSat(CurScore, n);
    ShowScore();
}

void Game::DoAddTarget(int num, UnitType) {
    CurTargetNum = MathEx::AddSat(CurTargetNum, num);
    RefreshTargetProgress();
    AddScore(MathEx::MulSat(2, num));
}

void Game::ReduceChance() { CurChance = MathEx::SubSat(CurChance, 1); }

void Game::SendParticles(Int2 pos, int count, UnitType kind) {
    FxPool* pool = FxPool::Instance;
    eng::Node* fx = pool ? pool->GetFx(FxPool::FxType::FxUnitDisappear, FxParent.Get()) : nullptr;
    if (!fx) return;
    fx->SetWorldPosition(CellWorldPosition(pos));
    const int k = int(kind);
    // A kind outside the colour table flies in white, which also keeps the index in range.
    const eng::Color colour = k >= 0 && size_t(k) < Unit::UnitClearParticleColor.size()
                                  ? Unit::UnitClearParticleColor[size_t(k)]
                                  : eng::Color::White();
    // Set up before the node is activated, so the effect starts with its target, count and colour
    // in place.
    if (auto* flight = fx->Get<ParticleMoveToTarget>())
        flight->Init(TextTarget.Get() ? &TextTarget.Get()->GetNode() : nullptr, count, true, colour);
    fx->SetActive(true);
}

void Game::ShowScore() { TextAniNumRise::RollOn(TextScore.Get(), float(CurScore)); }
