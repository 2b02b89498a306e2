/*
 * Moves the animals and the hunter by tweening their x positions, and matches the animation speed
 * of figures and background to the movement. Init must come first, since entering and clearing
 * moves take their anchors from the stage it stores. A movement speeds its figures up at once and
 * slows them when the tween completes; the callbacks hold handles, so a figure or controller
 * destroyed meanwhile is skipped. At the end of a lost run, ShowCapturedUnits swaps the running
 * figures for the caught ones.
 */
#include "game/story/FSMAIControl.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/Tween.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "game/story/FSMMachine.h"

namespace {

constexpr float kZeroPos = 0.00001f;

bool IsZero(eng::Vec3 p) { return p.Length() < kZeroPos; }

// A rate the board could not compute (a day without chances or target) moves nobody.
float Finite(float v) { return std::isfinite(v) ? v : 0.f; }

}  // namespace

void FSMAIControl::Fields(eng::FieldTable<FSMAIControl>& f) {
    f("m_machine", &FSMAIControl::m_machine)("m_machineCaptured", &FSMAIControl::m_machineCaptured);
}

IChaseStage* FSMAIControl::Stage() const {
    // CurGame is a raw pointer. A stage that is a component is checked through its handle; any
    // other stage has to outlive this object, as nothing here can tell that it has gone.
    if (m_stageIsComponent && !m_stageAlive.Get()) return nullptr;
    return CurGame;
}

void FSMAIControl::SetBgSpeed(float f) const {
    // Does nothing without a stage, so tween callbacks may call it after the stage has gone.
    if (IChaseStage* g = Stage()) g->SetBgSpeed(f);
}

eng::Node* FSMAIControl::AnchorOf(UnitType t) const {
    IChaseStage* g = Stage();
    if (!g) return nullptr;
    return t == UnitType::Hunter ? g->ChaseHunterStart() : g->ChaseLane(t);
}

void FSMAIControl::Init(IChaseStage& g) {
    CurGame = &g;
    auto* asComponent = dynamic_cast<eng::Component*>(&g);
    m_stageIsComponent = asComponent != nullptr;
    m_stageAlive = eng::Handle<eng::Component>(asComponent);

    eng::Node* xOffset = g.ChaseAnimalsXOffset();
    eng::Node* end = g.ChaseAnimalsEnd();
    // With the offset node at x 900 and the end node at 800, the offset is 100. Both are local
    // positions, so the nodes need a common parent frame. If either is missing, the previous value
    // stays, which is 0 at first.
    if (xOffset && end)
        offsetMoveFast = xOffset->LocalPosition().x - end->LocalPosition().x;
    else
        eng::Log::Error("FSMAIControl Init error: missing TsAnimalsXOffset or TsAnimalsEnd");

    for (auto& h : m_machine) {
        FSMMachine* m = h.Get();
        if (!m) continue;
        // A missing anchor is only logged and the figure is still initialised; PlayEnter later
        // leaves it where it stands.
        if ((IsAnimal(m->Type) || m->Type == UnitType::Hunter) && !AnchorOf(m->Type))
            eng::Log::Error("FSMAIControl Init error: no anchor for " + std::string(UnitTypeName(m->Type)));
        m->InitMachine();
    }
}

void FSMAIControl::PlayEnter() {
    const eng::Handle<FSMAIControl> self(this);
    for (auto& h : m_machine) {
        FSMMachine* m = h.Get();
        if (!m) continue;
        // Set before the anchor is looked up, so a figure without one still gets the Run state.
        m->SetState(PerceptionType::Run);
        eng::Node* anchor = AnchorOf(m->Type);
        if (!anchor) continue;
        eng::Node& n = m->GetNode();
        const float goalX = anchor->WorldPosition().x;
        // Start one run-in distance behind the anchor, in the figure's own frame.
        n.SetWorldPosition(anchor->WorldPosition());
        eng::Vec3 lp = n.LocalPosition();
        // An anchor at local x 300 gives a start at -556. The goal was taken in world coordinates
        // because MoveX is given a world x.
        n.SetLocalPosition({lp.x - START_OR_LEAVE_OFFSET, lp.y, lp.z});
        m->SetSpeed(UNIT_MOVE_SPEED);
        const eng::Handle<FSMMachine> fig(m);
        if (IsAnimal(m->Type)) {
            eng::Tweens::MoveX(n, goalX, START_OR_LEAVE_TIME).SetEase(eng::Ease::Linear).OnComplete([fig] {
                if (FSMMachine* f = fig.Get()) f->SetSpeed(UNIT_MOVE_SPEED_SLOW);
            });
        } else {
            // The background speeds up now, although the hunter first waits 0.9. It slows when the
            // 1.0 run ends, 1.9 after the call.
            SetBgSpeed(SCENE_MOVE_SPEED);
            eng::Tweens::MoveX(n, goalX, START_OR_LEAVE_TIME)
                .SetEase(eng::Ease::Linear)
                .SetDelay(START_OR_LEAVE_HUNTER_DELAY)
                .OnComplete([fig, self] {
                    if (FSMMachine* f = fig.Get()) f->SetSpeed(UNIT_MOVE_SPEED_SLOW);
                    if (FSMAIControl* c = self.Get()) c->SetBgSpeed(SCENE_MOVE_SPEED_SLOW);
                });
        }
    }
}

void FSMAIControl::PlayMove(const std::vector<UnitType>& fastUnits, float chanceRate, float targetRate) {
    chanceRate = Finite(chanceRate);
    // Finite has to run before the clamp, because std::clamp lets NaN through. The clamp keeps the
    // animals' share between lane and end line; chanceRate is only made finite, so its range is up
    // to the caller.
    targetRate = std::clamp(Finite(targetRate), 0.f, 1.f);
    IChaseStage* g = Stage();
    eng::Node* startLine = g ? g->ChaseAnimalsStart() : nullptr;
    eng::Node* endLine = g ? g->ChaseAnimalsEnd() : nullptr;
    const eng::Handle<FSMAIControl> self(this);
    for (auto& h : m_machine) {
        FSMMachine* m = h.Get();
        if (!m) continue;
        eng::Node& n = m->GetNode();
        const eng::Handle<FSMMachine> fig(m);
        if (IsAnimal(m->Type)) {
            eng::Node* lane = AnchorOf(m->Type);
            if (!lane || !endLine) continue;
            // Kept per animal for the cleared kinds; the advance below is the same for every kind.
            if (std::find(fastUnits.begin(), fastUnits.end(), m->Type) != fastUnits.end())
                m->CurXOffset = offsetMoveFast;
            else
                m->CurXOffset /= 3;
            m->SetSpeed(UNIT_MOVE_SPEED);
            const float laneX = lane->LocalPosition().x;
            // Measured from the lane and not from the figure, so repeating a rate gives the same
            // goal. With the lane at 100, the end at 700 and a rate of 0.5 this is 400, and an
            // offsetMoveFast of 100 makes the target 500.
            const float goalX = laneX + (endLine->LocalPosition().x - laneX) * targetRate;
            eng::Tweens::LocalMoveX(n, goalX + offsetMoveFast, MOVE_TIME).SetEase(eng::Ease::Linear).OnComplete([fig] {
                if (FSMMachine* f = fig.Get()) f->SetSpeed(UNIT_MOVE_SPEED_SLOW);
            });
        } else if (m->Type == UnitType::Hunter) {
            m->SetSpeed(UNIT_MOVE_SPEED);
            // Read afresh at each step. From 0 with the start line at 600, a rate of 0.25 moves
            // the hunter to 150; the gap is then 450, and the same rate adds 112.5. A hunter
            // already past the line has a gap of 0 and is not pulled back.
            const float x = n.LocalPosition().x;
            // Each step covers the share of the remaining gap equal to the share of chances used.
            const float gap = startLine ? std::max(0.f, startLine->LocalPosition().x - x) : 0.f;
            SetBgSpeed(SCENE_MOVE_SPEED);
            // Started even when there is no gap to cover, because its completion is what slows the
            // hunter and the background again.
            eng::Tweens::LocalMoveX(n, x + gap * chanceRate, MOVE_TIME)
                .SetEase(eng::Ease::Linear)
                .SetDelay(HUNTER_MOVE_DELAY)
                .OnComplete([fig, self] {
                    if (FSMMachine* f = fig.Get()) f->SetSpeed(UNIT_MOVE_SPEED_SLOW);
                    if (FSMAIControl* c = self.Get()) c->SetBgSpeed(SCENE_MOVE_SPEED_SLOW);
                });
        }
    }
}

void FSMAIControl::PlayLeave() {
    const eng::Handle<FSMAIControl> self(this);
    for (auto& h : m_machine) {
        FSMMachine* m = h.Get();
        if (!m) continue;
        eng::Node& n = m->GetNode();
        const eng::Handle<FSMMachine> fig(m);
        const float x = n.LocalPosition().x;
        if (IsAnimal(m->Type)) {
            m->SetSpeed(UNIT_MOVE_SPEED);
            // Relative to where the figure stands now, so the animals keep their spacing as they
            // run out.
            eng::Tweens::LocalMoveX(n, x + START_OR_LEAVE_OFFSET, LEAVE_TIME).SetEase(eng::Ease::Linear).OnComplete([fig] {
                if (FSMMachine* f = fig.Get()) f->SetSpeed(UNIT_MOVE_SPEED_SLOW);
            });
        } else if (m->Type == UnitType::Hunter) {
            m->SetSpeed(UNIT_MOVE_SPEED);
            SetBgSpeed(SCENE_MOVE_SPEED);
            // The hunter finishes at 0.9 + 1.4 = 2.3, well after the animals' 0.7, so the end of
            // this tween can stand for the whole group having left.
            eng::Tweens::LocalMoveX(n, x + HUNTER_LEAVE_OFFSET, HUNTER_LEAVE_TIME)
                .SetEase(eng::Ease::Linear)
                .SetDelay(START_OR_LEAVE_HUNTER_DELAY)
                .OnComplete([fig, self] {
                    if (FSMMachine* f = fig.Get()) f->SetSpeed(UNIT_MOVE_SPEED_SLOW);
                    FSMAIControl* c = self.Get();
                    if (!c) return;
                    c->SetBgSpeed(SCENE_MOVE_SPEED_SLOW);
                    // The stage is looked up again because it may have gone during the run.
                    // Without a hunter figure PlayLeave does not make this call.
                    if (IChaseStage* g = c->Stage()) g->OnChaseCharactersLeft();
                });
        }
    }
}

eng::Vec3 FSMAIControl::SearchAnimal(bool hindmost) const {
    eng::Vec3 best{};
    for (auto& h : m_machine) {
        FSMMachine* m = h.Get();
        if (!m || m->Type == UnitType::Hunter) continue;
        const eng::Vec3 p = m->GetNode().WorldPosition();
        // The zero position means "no candidate yet"; equal x keeps the earlier figure.
        if (IsZero(best) || (hindmost ? p.x < best.x : p.x > best.x)) best = p;
    }
    return best;
}

eng::Vec3 FSMAIControl::GetLastAnimalPos() const { return SearchAnimal(true); }
eng::Vec3 FSMAIControl::GetFirstAnimalPos() const { return SearchAnimal(false); }

eng::Vec3 FSMAIControl::PlayAniHunterCapturing() {
    // Read once before the dash and returned at once, so the caller has the place 0.3 before the
    // hunter gets there. With no animals it is the zero vector.
    const eng::Vec3 target = GetLastAnimalPos();
    const eng::Handle<FSMAIControl> self(this);
    for (auto& h : m_machine) {
        FSMMachine* m = h.Get();
        if (!m || m->Type != UnitType::Hunter) continue;
        m->SetSpeed(UNIT_MOVE_SPEED);
        SetBgSpeed(SCENE_MOVE_SPEED);
        const eng::Handle<FSMMachine> fig(m);
        eng::Tweens::MoveX(m->GetNode(), target.x, CAPTURE_RUN_TIME).SetEase(eng::Ease::Linear).OnComplete([fig, self] {
            if (FSMMachine* f = fig.Get()) f->SetSpeed(UNIT_MOVE_SPEED_SLOW);
            if (FSMAIControl* c = self.Get()) c->SetBgSpeed(SCENE_MOVE_SPEED_SLOW);
        });
    }
    return target;
}

void FSMAIControl::ShowCapturedUnits() {
    for (auto& h : m_machine) {
        FSMMachine* m = h.Get();
        if (m && (IsAnimal(m->Type) || m->Type == UnitType::Hunter)) m->GetNode().SetActive(false);
    }
    // The figures hidden above still count, because SearchAnimal does not look at whether a figure
    // is active.
    const eng::Vec3 front = GetFirstAnimalPos();
    for (auto& hc : m_machineCaptured) {
        FSMMachine* c = hc.Get();
        if (!c) continue;
        eng::Node& cn = c->GetNode();
        if (IsAnimal(c->Type)) {
            // A caught animal takes the local position of the first running figure of its kind, so
            // both groups need matching parent frames. With no such figure it is placed at local
            // zero.
            eng::Vec3 pos{};
            for (auto& h : m_machine) {
                FSMMachine* m = h.Get();
                if (m && m->Type == c->Type) {
                    pos = m->GetNode().LocalPosition();
                    break;
                }
            }
            cn.SetLocalPosition(pos);
            cn.SetActive(true);
        } else if (c->Type == UnitType::Hunter) {
            // Saved first, because the world move below overwrites it. With the front animal at
            // local x 600 and an own height of 40, the caught hunter ends at 775 and -15.
            const float ownY = cn.LocalPosition().y;
            cn.SetWorldPosition(front);
            const eng::Vec3 lp = cn.LocalPosition();
            cn.SetLocalPosition({lp.x + CAPTURED_HUNTER_AHEAD, ownY - CAPTURED_HUNTER_DROP, lp.z});
            cn.SetActive(true);
        }
    }
}

void FSMAIControl::UpdatePerceptions(PerceptionType t) {
    // Reaches the running figures only; those in m_machineCaptured keep their state.
    for (auto& h : m_machine)
        if (FSMMachine* m = h.Get()) m->SetState(t);
}
