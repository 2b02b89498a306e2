/*
 * Plays a clip by hand: each Update moves the cursor, poses the Animator state named by Clip
 * there, then calls the events passed and the steps. Pose zeroes the Animator's Speed, so the
 * cursor alone sets the pose. Handlers and steps may stop or destroy this player, so both loops
 * check after each call.
 */
#include "engine/anim/TimelinePlayer.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace eng {

Animator* TimelinePlayer::Anim() const { return GetNode().Get<Animator>(); }

double TimelinePlayer::Duration() const {
    Animator* a = Anim();
    if (!a) return 0;
    const AnimClip* c = a->FindClip(Clip);
    return c ? c->length : 0;
}

void TimelinePlayer::Play() {
    time = 0;
    m_playing = true;
    Pose();
}

void TimelinePlayer::Stop() { m_playing = false; }

int TimelinePlayer::AddStep(std::function<void(double)> step) {
    m_steps.push_back(std::move(step));
    return int(m_steps.size()) - 1;
}

void TimelinePlayer::OnEnable() {
    if (PlayOnEnable) Play();
}

void TimelinePlayer::Pose() {
    if (Animator* a = Anim()) {
        a->Speed = 0;
        const double d = Duration();
        // Play wants a 0..1 position: 3 s into a 4 s clip gives 0.75.
        a->Play(Clip, d > 0 ? float(std::clamp(time, 0.0, d) / d) : 0.f);
    }
}

void TimelinePlayer::Update() {
    if (!m_playing) return;
    Handle<Component> self(this);
    const double d = Duration();
    const double from = time;
    // Holding at the end leaves from equal to time, so no event repeats.
    time = std::min(time + GetWorld().GetTime().deltaTime, d);
    Pose();
    if (Animator* a = Anim())
        if (const AnimClip* c = a->FindClip(Clip))
            for (const AnimEvent& e : c->events)
                if (e.time > from && e.time <= time) {
                    Registry::Invoke(GetNode(), e.handler, e.arg);
                    if (!self.Get() || !m_playing) return;
                }
    for (size_t i = 0; i < m_steps.size(); ++i) {
        m_steps[i](time);
        if (!self.Get() || !m_playing) return;
    }
}

}  // namespace eng
