#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioDevice.h"

namespace eng {

// The sound card through SDL_mixer: each clip is decoded once into a chunk (WAV or Ogg Vorbis),
// each voice plays on a mixer channel. Music (a looping clip of 5 s or more) streams instead: it
// is decoded while it plays, one music voice at a time.
// This header keeps SDL out of its includers.
// Usage: auto dev = SdlAudio::Open(); AudioDevice::SetCurrent(dev.get()); ... (destroy before SDL quits)
class SdlAudio : public AudioDevice {
public:
    static constexpr int kChannels = 16;

    // The SDL_mixer device, or the null device (with one log line) when no audio device opens.
    static std::unique_ptr<AudioDevice> Open();

    ~SdlAudio() override;

    std::string_view Name() const override { return "SDL_mixer"; }
    uint32_t Play(const AudioClip& clip, float volume, bool loop) override;
    void Stop(uint32_t voice) override;
    void SetVolume(uint32_t voice, float volume) override;
    bool IsPlaying(uint32_t voice) const override;
    void SetMasterVolume(float volume) override;

private:
    SdlAudio() = default;
    int ChannelOf(uint32_t voice) const;  // -1 when the voice no longer owns its channel

    struct ChunkData;
    std::vector<uint32_t> m_owner;  // voice id per mixer channel
    std::vector<std::weak_ptr<ChunkData>> m_chunks;  // decoded clips, freed before the mixer closes
    uint32_t m_serial = 0;
    uint32_t m_musicVoice = 0;  // the streaming voice, 0 when none
    float m_musicVolume = 1;    // the music voice's own volume, before the master volume
};

}  // namespace eng
