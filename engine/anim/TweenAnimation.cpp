/*
 * Builds one tween from the component's fields and keeps a handle to it. Ensure does the building
 * on demand, so Start and the play, pause and rewind calls all go through it and may come in
 * whichever order. While the handle still finds its tween, Ensure returns that one and does not
 * read the fields again.
 */
#include "engine/anim/TweenAnimation.h"

#include "engine/scene/Node.h"

namespace eng {

void TweenAnimation::Fields(FieldTable<TweenAnimation>& f) {
    f.Enum("Type", &TweenAnimation::Type, {"LocalMove", "Move", "Rotate", "Scale", "Fade", "LocalMoveX", "LocalMoveY"});
    f("EndValue", &TweenAnimation::EndValue)("Duration", &TweenAnimation::Duration)("Delay", &TweenAnimation::Delay);
    f.Enum("Ease", &TweenAnimation::EaseType,
           {"Linear", "InSine", "OutSine", "InOutSine", "InQuad", "OutQuad", "InOutQuad", "OutCubic", "OutBack"});
    f("Loops", &TweenAnimation::Loops);
    f.Enum("LoopType", &TweenAnimation::Loop, {"Restart", "Yoyo"});
    f("AutoPlay", &TweenAnimation::AutoPlay)("IsRelative", &TweenAnimation::IsRelative)("Id", &TweenAnimation::Id);
    f.Op("DOPlayForward", &TweenAnimation::PlayForward);
    f.Op("DOPlayBackwards", &TweenAnimation::PlayBackwards);
    f.Op("DORestart", &TweenAnimation::Restart);
}

Tween& TweenAnimation::Ensure() {
    if (Tween* t = m_tween.Get()) return *t;
    Node& n = GetNode();
    Vec3 to = EndValue;
    Tween* t = nullptr;
    // Each Kind needs its own case, since t starts out null and is used right after the switch.
    switch (Type) {
        case Kind::LocalMove:
            // The relative target is fixed here, from where the node stands when the tween is
            // built; a later replay does not add EndValue again.
            if (IsRelative) to = n.LocalPosition() + EndValue;
            t = &Tweens::LocalMove(n, to, Duration);
            break;
        case Kind::Move:
            if (IsRelative) to = n.WorldPosition() + EndValue;
            t = &Tweens::Move(n, to, Duration);
            break;
        case Kind::LocalMoveX:
            t = &Tweens::LocalMoveX(n, IsRelative ? n.LocalPosition().x + EndValue.x : EndValue.x, Duration);
            break;
        case Kind::LocalMoveY:
            // The y move takes its amount from x too: a local y of 5 and an EndValue.x of 3 give 8
            // when relative.
            t = &Tweens::LocalMoveY(n, IsRelative ? n.LocalPosition().y + EndValue.x : EndValue.x, Duration);
            break;
        case Kind::Rotate: t = &Tweens::Rotate(n, IsRelative ? n.LocalRotation() + EndValue.x : EndValue.x, Duration); break;
        case Kind::Scale:
            if (IsRelative) to = n.LocalScale() + EndValue;
            t = &Tweens::Scale(n, to, Duration);
            break;
        case Kind::Fade: t = &Tweens::Fade(n, EndValue.x, Duration); break;
    }
    t->SetEase(EaseType).SetDelay(Delay).SetLoops(Loops, Loop).SetAutoKill(false).SetTarget(this);
    m_tween = TweenRef(*t);
    return *t;
}

void TweenAnimation::Start() {
    Tween& t = Ensure();
    if (!AutoPlay) t.Pause();
}

void TweenAnimation::OnDestroy() {
    // Asks the handle rather than Ensure, so a component without a tween does not build one just
    // to kill it.
    if (Tween* t = m_tween.Get()) t->Kill(false);
}

void TweenAnimation::PlayForward() { Ensure().PlayForward(); }
void TweenAnimation::PlayBackwards() { Ensure().PlayBackwards(); }
void TweenAnimation::Restart() { Ensure().Restart(); }
void TweenAnimation::Pause() { Ensure().Pause(); }
void TweenAnimation::Rewind() { Ensure().Rewind(); }

}  // namespace eng
