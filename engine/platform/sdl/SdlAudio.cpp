#include "engine/platform/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioClip.h"
#include "engine/core/Log.h"

namespace eng {

// What the device keeps on a clip: its decoded chunk, or none when decoding failed (so the
// failure is logged once, not on every play).
struct SdlAudio::ChunkData {
    Mix_Chunk* chunk = nullptr;
    Mix_Music* music = nullptr;  // long looping clips stream from their encoded bytes instead
    ~ChunkData() {
        if (chunk) Mix_FreeChunk(chunk);
        if (music) Mix_FreeMusic(music);
    }
};

namespace {

constexpr int kRate = 44100;
constexpr int kBufferFrames = 512;  // about 12 ms: short effects answer the touch at once
// Looping clips at least this long are music: decoded while they play, not into memory first.
constexpr float kStreamSeconds = 5;

int MixVolume(float v) {
    if (!std::isfinite(v)) v = 0;
    return int(std::lround(std::clamp(v, 0.f, 1.f) * MIX_MAX_VOLUME));
}

}  // namespace

std::unique_ptr<AudioDevice> SdlAudio::Open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Info(std::string("Audio off, no audio device: ") + SDL_GetError());
        return std::make_unique<NullAudioDevice>();
    }
    Mix_Init(MIX_INIT_OGG);
    if (Mix_OpenAudio(kRate, MIX_DEFAULT_FORMAT, 2, kBufferFrames) != 0) {
        Log::Info(std::string("Audio off, no audio device: ") + Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return std::make_unique<NullAudioDevice>();
    }
    Mix_AllocateChannels(kChannels);
    std::unique_ptr<SdlAudio> dev(new SdlAudio());
    dev->m_owner.assign(kChannels, 0);
    return dev;
}

SdlAudio::~SdlAudio() {
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    // Clips may outlive the device; their chunks may not outlive the mixer.
    for (auto& w : m_chunks)
        if (auto d = w.lock()) {
            Mix_FreeChunk(d->chunk);
            d->chunk = nullptr;
            if (d->music) Mix_FreeMusic(d->music);
            d->music = nullptr;
        }
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int SdlAudio::ChannelOf(uint32_t voice) const {
    if (voice == 0) return -1;
    const int ch = int(voice % kChannels);
    return m_owner[size_t(ch)] == voice ? ch : -1;
}

uint32_t SdlAudio::Play(const AudioClip& clip, float volume, bool loop) {
    auto* data = static_cast<ChunkData*>(clip.DeviceData(*this));
    const bool stream = loop && clip.Length() >= kStreamSeconds;
    if (!data) {
        auto made = std::make_shared<ChunkData>();
        const auto& bytes = clip.Bytes();  // the clip keeps them: a stream reads them as it plays
        SDL_RWops* rw = bytes.empty() ? nullptr : SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
        if (stream)
            made->music = rw ? Mix_LoadMUS_RW(rw, 1) : nullptr;
        else
            made->chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
        if (!made->chunk && !made->music) Log::Error("SdlAudio Play error: " + clip.Ref() + " " + Mix_GetError());
        data = made.get();
        std::erase_if(m_chunks, [](const std::weak_ptr<ChunkData>& w) { return w.expired(); });
        m_chunks.push_back(made);
        clip.SetDeviceData(*this, std::move(made));
    }
    if (data->music) {
        // One music stream at a time: a new one takes the place of the one playing.
        m_musicVolume = volume;
        Mix_VolumeMusic(MixVolume(volume * m_master));
        if (Mix_PlayMusic(data->music, -1) < 0) {
            Log::Error("SdlAudio Play error: " + clip.Ref() + " " + Mix_GetError());
            return 0;
        }
        do m_serial += kChannels;
        while (m_serial == 0);
        m_musicVoice = m_serial + uint32_t(kChannels - 1);  // a block of ids no channel voice uses
        return m_musicVoice;
    }
    if (!data->chunk) return 0;
    // Pick a free channel first so that its volume is set before the first sample is mixed.
    int ch = -1;
    for (int i = 0; i < kChannels; ++i)
        if (!Mix_Playing(i)) {
            ch = i;
            break;
        }
    if (ch < 0) return 0;  // every channel busy: this play is dropped
    Mix_Volume(ch, MixVolume(volume));
    if (Mix_PlayChannel(ch, data->chunk, loop ? -1 : 0) < 0) {
        Log::Error("SdlAudio Play error: " + clip.Ref() + " " + Mix_GetError());
        return 0;
    }
    // Voice ids encode their channel; a later voice on the same channel takes it over.
    do m_serial += kChannels;
    while (m_serial == 0);
    const uint32_t voice = m_serial + uint32_t(ch);
    m_owner[size_t(ch)] = voice;
    return voice;
}

void SdlAudio::Stop(uint32_t voice) {
    if (voice != 0 && voice == m_musicVoice) {
        Mix_HaltMusic();
        m_musicVoice = 0;
        return;
    }
    const int ch = ChannelOf(voice);
    if (ch < 0) return;
    Mix_HaltChannel(ch);
    m_owner[size_t(ch)] = 0;
}

void SdlAudio::SetVolume(uint32_t voice, float volume) {
    if (voice != 0 && voice == m_musicVoice) {
        m_musicVolume = volume;
        Mix_VolumeMusic(MixVolume(volume * m_master));
        return;
    }
    const int ch = ChannelOf(voice);
    if (ch >= 0) Mix_Volume(ch, MixVolume(volume));
}

void SdlAudio::SetMasterVolume(float volume) {
    AudioDevice::SetMasterVolume(volume);
    // Channels are scaled by the mixer itself; the music stream is not, so it is set here.
    Mix_MasterVolume(MixVolume(m_master));
    Mix_VolumeMusic(MixVolume(m_musicVolume * m_master));
}

bool SdlAudio::IsPlaying(uint32_t voice) const {
    if (voice != 0 && voice == m_musicVoice) return Mix_PlayingMusic() != 0;
    const int ch = ChannelOf(voice);
    return ch >= 0 && Mix_Playing(ch);
}

}  // namespace eng
