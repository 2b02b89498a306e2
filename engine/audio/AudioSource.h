#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/AudioMixer.h"
#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"

namespace eng {

class AudioClip;
class AudioDevice;

// Plays one clip at a time on the current audio device. Playing state and time follow the
// frame clock's real time, so they read the same with or without a sound card. A source that
// is hidden or disabled is silent: it stops, and Play does nothing until it is shown again.
// What the device hears is Volume times the volume of the source's Group (AudioMixer).
// Usage: auto& s = node->Add<AudioSource>(); s.Clip = {"sound", "Btn"}; s.PlayOnShow = false; s.Play();
class AudioSource : public Component {
public:
    AssetRef Clip;          // "tag:name", resolved through AudioClips
    float Volume = 1;       // 0..1
    bool Loop = false;
    bool PlayOnShow = true;  // starts each time the source is shown (enabled and active)
    AudioGroup Group = AudioGroup::Effects;

    AudioSource();
    std::string_view TypeName() const override { return "AudioSource"; }
    static void Fields(FieldTable<AudioSource>& f) {
        f("Clip", &AudioSource::Clip)("Volume", &AudioSource::Volume)("Loop", &AudioSource::Loop)(
            "PlayOnShow", &AudioSource::PlayOnShow);
        f.Enum("Group", &AudioSource::Group, {"Effects", "Music"});
        f.Op("Play", &AudioSource::Play).Op("Stop", &AudioSource::Stop);
    }

    // Sets the clip directly (Clip becomes its reference). A playing clip keeps playing until
    // the next Play or Stop.
    void SetClip(std::shared_ptr<AudioClip> clip);
    // The clip Clip refers to, resolved on first use and again whenever Clip changes.
    const std::shared_ptr<AudioClip>& GetClip();
    // Forgets the resolved clip so that the next use loads Clip again (after new content).
    void ReloadClip();

    void Play();  // from the start; cuts off what this source was playing
    void Stop();
    bool IsPlaying() const;
    float PlaybackTime() const;  // seconds into the clip (wraps when looping); 0 when stopped
    uint32_t Voice() const { return IsPlaying() ? m_voice : 0; }

protected:
    void OnEnable() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    double Elapsed() const;
    float MixedVolume() const;

    std::shared_ptr<AudioClip> m_clip;
    AssetRef m_resolvedRef;
    bool m_resolved = false;
    AudioDevice* m_device = nullptr;  // the device the voice was started on
    uint32_t m_voice = 0;
    bool m_playing = false;
    bool m_playingLoop = false;
    float m_playingLength = 0;
    float m_appliedVolume = 1;
    double m_startTime = 0;  // real time of the frame the voice began
};

}  // namespace eng
