#pragma once
#include <cstdint>
#include <string_view>

namespace eng {

class AudioClip;

// Where sources send their sound. A voice is one playing of a clip; its id is never 0.
// The process has one current device; without one, sound goes to the null device, so a machine
// without audio (headless, CI) runs the same code and sources still keep their playing state.
// Usage: auto dev = SdlAudio::Open(); AudioDevice::SetCurrent(dev.get());
class AudioDevice {
public:
    virtual ~AudioDevice();
    AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    virtual std::string_view Name() const = 0;
    virtual bool IsNull() const { return false; }
    // Starts the clip from its beginning; 0 when it cannot be played.
    virtual uint32_t Play(const AudioClip& clip, float volume, bool loop) = 0;
    virtual void Stop(uint32_t voice) = 0;
    virtual void SetVolume(uint32_t voice, float volume) = 0;  // 0..1
    virtual bool IsPlaying(uint32_t voice) const = 0;
    // Scales every voice, playing or to come (0..1): the whole game's sound turned down at once.
    virtual void SetMasterVolume(float volume) { m_master = volume < 0 ? 0 : volume > 1 ? 1 : volume; }
    float MasterVolume() const { return m_master; }

    // Unique per device made in this process (what clips key their decoded data by).
    uint64_t Serial() const { return m_serial; }

    static AudioDevice& Current();
    static void SetCurrent(AudioDevice* device);  // not owned; null = the null device

protected:
    float m_master = 1;

private:
    uint64_t m_serial;
};

// Plays nothing: hands out voice ids and forgets them.
class NullAudioDevice : public AudioDevice {
public:
    std::string_view Name() const override { return "null"; }
    bool IsNull() const override { return true; }
    uint32_t Play(const AudioClip&, float, bool) override { return ++m_last == 0 ? ++m_last : m_last; }
    void Stop(uint32_t) override {}
    void SetVolume(uint32_t, float) override {}
    bool IsPlaying(uint32_t) const override { return false; }

private:
    uint32_t m_last = 0;
};

}  // namespace eng
