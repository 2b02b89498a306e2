#pragma once
#include "engine/anim/Tween.h"
#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"

namespace eng {

// A prepared tween animation set up in a template: what to animate, to which value, how long.
// It is made (paused at its start) when the object first starts, plays by itself when AutoPlay,
// and is replayed with PlayForward / PlayBackwards / Restart (it is never auto-killed).
// Usage: bg.Get<TweenAnimation>()->PlayBackwards();
class TweenAnimation : public Component {
public:
    enum class Kind { LocalMove, Move, Rotate, Scale, Fade, LocalMoveX, LocalMoveY };
    Kind Type = Kind::LocalMove;
    Vec3 EndValue{};      // Rotate, Fade and the one-axis moves use x
    float Duration = 1;
    float Delay = 0;
    Ease EaseType = Ease::Default;
    int Loops = 1;        // -1: endless
    LoopType Loop = LoopType::Restart;
    bool AutoPlay = true;
    bool IsRelative = false;  // EndValue is added to the start value
    std::string Id;           // to pick one of several on an object

    std::string_view TypeName() const override { return "TweenAnimation"; }
    static void Fields(FieldTable<TweenAnimation>& f);

    void PlayForward();
    void PlayBackwards();
    void Restart();
    void Pause();
    void Rewind();
    float TweenDuration() const { return Duration; }
    Tween* Current() const { return m_tween.Get(); }

protected:
    void Start() override;
    void OnDestroy() override;

private:
    Tween& Ensure();
    TweenRef m_tween;
};

}  // namespace eng
