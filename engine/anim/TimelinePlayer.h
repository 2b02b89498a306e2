#pragma once
// A timeline: a play cursor in seconds over one clip of the Animator on the same object, which
// it poses at the cursor each frame (the Animator itself stands still) and whose events it calls
// as the cursor passes them. At the end the cursor holds. Steps added with AddStep run every
// frame after the pose, with the cursor; they may move it (time is read and written freely).
// Moving the cursor skips the events in between.
//   auto& pd = node->Add<TimelinePlayer>(); pd.Clip = "Cover";
//   pd.AddStep([&](double t) { if (t > 4.2) pd.time = 0; });
#include <functional>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"

namespace eng {

class Animator;

class TimelinePlayer : public Component {
public:
    std::string Clip;          // the Animator clip of the timeline, played by the state of the same name
    bool PlayOnEnable = true;  // each time the object is shown, from the start
    double time = 0;

    std::string_view TypeName() const override { return "TimelinePlayer"; }
    static void Fields(FieldTable<TimelinePlayer>& f) {
        f("Clip", &TimelinePlayer::Clip)("PlayOnEnable", &TimelinePlayer::PlayOnEnable);
        f.Op("Play", &TimelinePlayer::Play);
        f.Op("Stop", &TimelinePlayer::Stop);
    }

    void Play();  // from the start
    void Stop();
    bool IsPlaying() const { return m_playing; }
    double Duration() const;  // the clip's length; 0 without one
    int AddStep(std::function<void(double)> step);

protected:
    void OnEnable() override;
    void Update() override;

private:
    Animator* Anim() const;
    void Pose();
    std::vector<std::function<void(double)>> m_steps;
    bool m_playing = false;
};

}  // namespace eng
