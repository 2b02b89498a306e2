/*
 * Carries a board piece through one hand-out: ActiveOutOfPool resets its look and state, slides,
 * flights, wiggles and fades play on its node, and ClearOver or BeDestroy reports it to UnitHooks
 * and sends it through ReturnToPool. Position tweens share MotionKey, so one Kill stops them
 * together, while the clear fade is tracked by m_fade and m_issue and the refusal wobble has a key
 * of its own. Tween callbacks hold a handle instead of a pointer, because the piece may be
 * destroyed before the tween ends.
 */
#include "game/pieces/Unit.h"

#include <cmath>

#include "engine/anim/Ease.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "game/common/AnimalKinds.h"
#include "game/common/PlayerSettings.h"
#include "game/pieces/MathEx.h"
#include "game/pieces/UnitHooks.h"
#include "game/pieces/UnitsPool.h"

const std::array<eng::Color, BOARD_ANIMAL_KIND_COUNT> Unit::UnitClearParticleColor = [] {
    std::array<eng::Color, BOARD_ANIMAL_KIND_COUNT> c{};
    // Colour i comes from row i of ANIMAL_KINDS, so that table must keep the order of UnitType.
    for (size_t i = 0; i < c.size(); ++i) c[i] = ANIMAL_KINDS[i].colour;
    return c;
}();

void Unit::Awake() {
    if (auto* a = GetNode().Get<eng::Animator>()) animator = eng::Handle<eng::Animator>(a);
    if (!aniFrozen.Get())
        if (eng::Node* f = Frozen.Get())
            if (auto* a = f->Get<eng::Animator>()) aniFrozen = eng::Handle<eng::Animator>(a);
}

// The flag changes at once, while the ice may still be breaking on screen, so the next BeClear
// already treats the piece as thawed. Thawing with the overlay hidden changes nothing but the
// flag.
void Unit::SetIsFrozen(bool v) {
    isFrozen = v;
    eng::Node* f = Frozen.Get();
    if (v) {
        if (f) f->SetActive(true);
        BeAniFrozen(true);
    } else if (f && f->ActiveSelf()) {
        BeAniFrozen(false);  // the overlay stays shown: its animation breaks the ice
    }
}

float Unit::SetPos(int x, int y, eng::Vec3 localPosition, bool isPlayAni, bool isPlayFadeInAni, bool hasBounceAni,
                   std::function<void()> action) {
    // Kept because the slide time below needs the cell the piece leaves, after Pos is overwritten.
    const Int2 old = Pos;
    Pos = Int2(x, y);
    // Stored on both paths, but MoveOver is what runs it, so a placement without animation does
    // not call it.
    actionAniCompleted = std::move(action);
    eng::Node& n = GetNode();
    if (!isPlayAni) {
        n.SetLocalPosition(localPosition);
        if (isPlayFadeInAni) {
            n.SetOpacity(0);
            eng::Tweens::Fade(n, 1, BoardConst::GRID_CLEAR_FADE_TIME).SetEase(eng::Ease::Linear);
        }
        return 0;
    }
    IsMoving = true;
    // Time follows the cells, not the distance on screen: from (2, 5) to (2, 3) is two cells, 2 *
    // 0.14 = 0.28 s.
    const float duration = Int2::Distance(old, Pos) * BoardConst::GRID_PER_MOVE_TIME;
    const eng::Handle<Unit> self(this);
    if (!hasBounceAni) {
        eng::Tweens::LocalMove(n, localPosition, duration)
            .SetEase(eng::Ease::Linear)
            .SetTarget(MotionKey())
            .OnComplete([self] {
                if (Unit* u = self.Get()) u->MoveOver();
            });
        return duration;
    }
    const float bounceTime =
        BoardConst::GRID_PER_MOVE_TIME * BoardConst::GRID_FILL_BOUNCE_DIS / BoardConst::GRID_DISTANCE * 2;
    eng::Tweens::LocalMove(n, localPosition, duration)
        .SetEase(eng::Ease::Linear)
        .SetTarget(MotionKey())
        .OnComplete([self, bounceTime] {
            // The bounce starts from where the slide ended, and MoveOver waits for the bounce, so
            // the action and the board's check come once, when the piece rests.
            Unit* u = self.Get();
            if (!u) return;
            eng::Node& node = u->GetNode();
            // Down by the bounce depth and back up: two back-and-forth loops.
            eng::Tweens::LocalMoveY(node, node.LocalPosition().y - BoardConst::GRID_FILL_BOUNCE_DIS, bounceTime)
                .SetEase(eng::Ease::OutSine)
                .SetLoops(2, eng::LoopType::Yoyo)
                .SetTarget(u->MotionKey())
                .OnComplete([self] {
                    if (Unit* v = self.Get()) v->MoveOver();
                });
        });
    return duration + bounceTime;
}

void Unit::MoveOver() {
    // Cleared first, so the action and the hook find the piece at rest; an action that starts a
    // new slide sets it again.
    IsMoving = false;
    if (actionAniCompleted) {
        // The copy keeps the callable alive: a SetPos inside it assigns actionAniCompleted, which
        // would destroy the function while it runs.
        auto action = actionAniCompleted;  // the action may place the piece again
        action();
    }
    UnitHooks::CheckStatus();
}

// Ends without MoveOver, so neither a stored action nor the status check runs. With isAutoDestroy
// the board hears of the end through BeDestroy and the clear hook instead.
float Unit::MovePos(int x, int y, eng::Vec3 position, bool isAutoDestroy) {
    IsMoving = true;
    const float duration = Int2::Distance(Pos, Int2(x, y)) * BoardConst::GRID_PER_MOVE_TIME;
    const eng::Handle<Unit> self(this);
    eng::Tweens::LocalMove(GetNode(), position, duration)
        .SetEase(eng::Ease::Linear)
        .SetTarget(MotionKey())
        .OnComplete([self, isAutoDestroy] {
            Unit* u = self.Get();
            if (!u) return;
            u->IsMoving = false;
            if (isAutoDestroy) u->BeDestroy();
        });
    return duration;
}

float Unit::SpiralToPos(eng::Vec3 position, bool isAutoDestroy) {
    const float d = (position - GetNode().LocalPosition()).Length();
    const bool hasCurve = d > DistanceConstant;
    // The spiral's radius shrinks at SpeedLinear, so its time is radius / 155. A flight of 500
    // units takes 200 / 155 + 0.45, about 1.74 s; one of 155 units has no curve and takes 1 s.
    const float time = hasCurve ? DistanceConstant / SpeedLinear + DurationBezier : d / SpeedLinear;
    StartRoutine(Spiral(position, time, hasCurve, d, isAutoDestroy));
    return time;
}

eng::Routine Unit::Spiral(eng::Vec3 target, float time, bool hasCurve, float distance, bool isAutoDestroy) {
    IsMoving = true;
    GetNode().SetAsLastSibling();
    float timer = 0;
    const eng::Vec3 start = GetNode().LocalPosition();
    const float theta = MathEx::GetAngle360(target, start);
    float r;
    float startAngle;
    eng::Vec3 end{}, control{};
    if (hasCurve) {
        r = DistanceConstant;
        startAngle = theta + 90;
        // Both points lie 200 units to the same side of the flight line. From (0, 0) to (500, 0)
        // theta is 0 and startAngle 90, so the control point is (0, 200) and the curve ends at
        // (500, 200), on the circle where the spiral takes over.
        end = MathEx::GetEndPointByTrigonometric(startAngle, target, DistanceConstant);
        control = MathEx::GetEndPointByTrigonometric(startAngle, start, DistanceConstant);
    } else {
        r = distance;
        startAngle = theta;
    }
    while (true) {
        // Tested before moving, so the last position stays for a frame before the piece goes. A
        // flight of no length ends here at once. BeDestroy may return the piece to its pool, so
        // the routine must leave right after it.
        if (timer >= time) {
            IsMoving = false;
            if (isAutoDestroy) BeDestroy();
            co_return;
        }
        const float dt = GetWorld().GetTime().deltaTime;
        timer += dt;
        eng::Node& n = GetNode();
        if (hasCurve && timer < DurationBezier) {
            n.SetLocalPosition(MathEx::CalculateCubicBezierPoint(timer / DurationBezier, start, control, end));
        } else {
            // The angle is used as radians as it stands: the piece whirls while the radius shrinks.
            r -= SpeedLinear * dt;
            const float a = startAngle + SpeedAngle * timer;
            n.SetLocalPosition({target.x + r * std::cos(a), target.y + r * std::sin(a), target.z});
        }
        co_await eng::NextFrame();
    }
}

void Unit::AddNum(int n) {
    CurNum = MathEx::AddSat(CurNum, n);
    RefreshTextNum();
}

void Unit::RefreshTextNum() {
    eng::Label* label = TextNum.Get();
    if (!label) return;
    // The label counts the extra animals: CurNum 4 reads "+3", and at 1 it is hidden, so "+0" is
    // not seen.
    label->Text = "+" + std::to_string(MathEx::SubSat(CurNum, 1));
    label->GetNode().SetActive(CurNum > 1);
    const float s = PlayerSettings::NumberLabelScale();  // larger text, read each time a piece is dealt
    label->GetNode().SetLocalScale({s, s, 1});
}

void Unit::BeAnimated(bool b) {
    if (eng::Animator* a = animator.Get()) a->SetBool("IsActived", b);
    if (eng::Node* o = Outline.Get()) o->SetActive(b);
}

void Unit::BeHint(bool b) {
    if (eng::Animator* a = animator.Get()) a->SetBool("IsHint", b);
}

void Unit::BeAniFrozen(bool b) {
    if (eng::Animator* a = aniFrozen.Get()) a->SetBool("IsActived", b);
}

void Unit::BeFrozen() { SetIsFrozen(true); }

float Unit::BeClear() {
    if (m_clearing) return 0;  // already fading out: a second fade would report the piece twice
    // Ice takes the hit: the piece thaws, stays on the board and needs another hit to fade.
    // Returning 0 tells the caller there is no fade to wait for.
    if (Type != UnitType::Prop && isFrozen) {
        SetIsFrozen(false);
        return 0;
    }
    BeAnimated(true);
    IsMoving = true;
    m_clearing = true;
    const eng::Handle<Unit> self(this);
    const int issue = m_issue;
    eng::Tween& fade = eng::Tweens::Fade(GetNode(), 0, BoardConst::GRID_CLEAR_FADE_TIME)
                           .SetEase(eng::Ease::Linear)
                           .OnComplete([self, issue] {
                               // A piece given back (or handed out again) meanwhile is not cleared by it.
                               Unit* u = self.Get();
                               // A fade begun in hand-out 3 finds m_issue at 4 if the piece was
                               // returned and dealt again, and does nothing.
                               if (u && u->IsUsingOutOfPool && u->m_issue == issue) u->ClearOver();
                           });
    // The fade does not carry MotionKey, so ReturnToPool's Kill passes it by; this reference lets
    // the next hand-out stop it.
    m_fade = eng::TweenRef(fade);
    return BoardConst::GRID_CLEAR_FADE_TIME;
}

void Unit::PlayHintAni(Direction::Type dir) {
    eng::Node& n = GetNode();
    const eng::Vec3 p = n.LocalPosition();
    eng::Tween* t = nullptr;
    switch (dir) {
        case Direction::Type::Up:
            t = &eng::Tweens::LocalMoveY(n, p.y + 10, 0.4f);
            break;
        case Direction::Type::Down:
            t = &eng::Tweens::LocalMoveY(n, p.y - 10, 0.4f);
            break;
        case Direction::Type::Left:
            t = &eng::Tweens::LocalMoveX(n, p.x - 10, 0.4f);
            break;
        case Direction::Type::Right:
            t = &eng::Tweens::LocalMoveX(n, p.x + 10, 0.4f);
            break;
        case Direction::Type::None:
            return;
    }
    if (!t) return;
    // Loops without end until MotionKey is killed, by ClearHintAni or ReturnToPool.
    t->SetEase(eng::Ease::InSine).SetLoops(-1, eng::LoopType::Yoyo).SetTarget(MotionKey());
    if (!m_hint) m_hintOrigin = p;  // a second wiggle keeps the cell's spot as its origin
    m_hint = eng::TweenRef(*t);
}

float Unit::PlayRefuseAni() {
    // A wobble still running is stopped and the rotation set to 0, so repeated refusals do not
    // overlap.
    StopRefuseAni();
    const eng::Handle<eng::Node> node = GetNode().Self();
    // With reduce motion the swings are small; the knock still says the move was not taken.
    const float angle = PlayerSettings::IsReduceMotion ? REFUSE_ANGLE / 3 : REFUSE_ANGLE;
    // Three swings that fade out, drawn from no random stream: the board's draws stay as they were.
    eng::Tweens::Float([] { return 0.f; },
                       [node, angle](float t) {
                           // The sine makes three full swings as t goes from 0 to 1, and (1 - t)
                           // fades them: at t = 1/12 the tilt is 14 * 11/12, about 12.8 degrees,
                           // and at t = 1 it is 0, so the piece ends upright.
                           if (eng::Node* n = node.Get())
                               n->SetLocalRotation(angle * std::sin(t * 6.f * 3.14159265f) * (1.f - t));
                       },
                       1.f, REFUSE_TIME)
        .SetEase(eng::Ease::Linear)
        .SetTarget(RefuseKey());
    return REFUSE_TIME;
}

void Unit::StopRefuseAni() {
    // The rotation is reset only when a wobble was really stopped.
    if (eng::Tweens::Kill(RefuseKey()) > 0) GetNode().SetLocalRotation(0);
}

void Unit::ClearHintAni() {
    // Read before the Kill, which ends the tween m_hint refers to. That Kill stops a running slide
    // too, not just the wiggle.
    const bool wiggling = bool(m_hint);
    eng::Tweens::Kill(MotionKey());
    // A stopped wiggle would leave the piece up to 10 units off its cell until it next moves.
    if (wiggling) GetNode().SetLocalPosition(m_hintOrigin);
    m_hint = eng::TweenRef();
}

void Unit::ClearOver() {
    // The board is told first, while the piece still counts as handed out and is not yet queued
    // for reuse.
    UnitHooks::Clear(*this);
    ReturnToPool();
}

void Unit::BeDestroy() {
    UnitHooks::Clear(*this);
    ReturnToPool();
}

void Unit::ActiveOutOfPool() {
    // Raised before anything else, so a fade callback of an earlier use no longer matches.
    ++m_issue;
    if (eng::Tween* f = m_fade.Get()) f->Kill();  // a fade of the last use must not hide this one
    m_fade = eng::TweenRef();
    m_hint = eng::TweenRef();
    StopRefuseAni();
    m_clearing = false;
    IsUsingOutOfPool = true;
    eng::Node& n = GetNode();
    n.SetOpacity(1);
    n.SetLocalRotation(0);
    CurNum = 1;
    RefreshTextNum();
    IsMoving = false;
    if (eng::Node* o = Outline.Get()) o->SetActive(false);
    // Animators keep their parameters while hidden: a piece cleared while selected (every clear
    // selects it) or hinted would otherwise come back wearing that look.
    if (eng::Animator* a = animator.Get()) {
        a->SetBool("IsActived", false);
        a->SetBool("IsHint", false);
    }
    if (Type != UnitType::Prop) {
        // Thawing a shown overlay starts the breaking animation, so the overlay is hidden right
        // after; a fresh piece must not shed old ice.
        SetIsFrozen(false);
        if (eng::Node* f = Frozen.Get()) f->SetActive(false);
    }
    n.SetActive(true);
}

void Unit::ReturnToPool() {
    // Read before the flag is cleared below, as it decides whether the piece is queued.
    const bool wasOut = IsUsingOutOfPool;
    eng::Tweens::Kill(MotionKey());
    m_hint = eng::TweenRef();
    StopRefuseAni();
    eng::Node& n = GetNode();
    UnitsPool* pool = UnitsPool::Instance;
    if (pool) n.SetParent(&pool->GetNode());
    n.SetActive(false);
    // Must be down before the piece is next taken: TakeFree drops a queued piece whose flag is
    // still set.
    IsUsingOutOfPool = false;
    // A second return of a piece already in the pool must not queue it twice.
    if (wasOut && pool && Type != UnitType::Prop) pool->PutBack(*this);
}
