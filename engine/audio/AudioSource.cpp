#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioClips.h"
#include "engine/audio/AudioDevice.h"
#include "engine/scene/World.h"

namespace eng {

namespace {
float Clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f; }
}  // namespace

AudioSource::AudioSource() {
    // Room for any clip's name: a source that takes turns playing several clips (the sound
    // manager's) switches between them without allocating.
    constexpr size_t kClipNameRoom = 48;
    Clip.name.reserve(kClipNameRoom);
    m_resolvedRef.name.reserve(kClipNameRoom);
}

float AudioSource::MixedVolume() const { return Clamp01(Volume) * AudioMixer::Volume(Group); }

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
    m_clip = std::move(clip);
    Clip = m_clip ? AssetRef{m_clip->Tag(), m_clip->Name()} : AssetRef{};
    m_resolvedRef = Clip;
    m_resolved = true;
}

const std::shared_ptr<AudioClip>& AudioSource::GetClip() {
    if (!m_resolved || m_resolvedRef != Clip) {
        m_resolved = true;
        m_resolvedRef = Clip;
        m_clip = Clip.Empty() ? nullptr : AudioClips::Get(Clip);
    }
    return m_clip;
}

void AudioSource::ReloadClip() { m_resolved = false; }

void AudioSource::Play() {
    if (!IsActiveAndEnabled()) return;
    Stop();
    const auto& clip = GetClip();
    if (!clip) return;
    AudioDevice& dev = AudioDevice::Current();
    m_appliedVolume = MixedVolume();
    m_device = &dev;
    m_voice = dev.Play(*clip, m_appliedVolume, Loop);
    m_playing = true;
    m_playingLoop = Loop;
    m_playingLength = clip->Length();
    m_startTime = GetWorld().GetTime().unscaledTime;
}

void AudioSource::Stop() {
    // Only a voice of the device still in use is stopped: a replaced device has forgotten it.
    if (m_voice && m_device == &AudioDevice::Current()) m_device->Stop(m_voice);
    m_voice = 0;
    m_device = nullptr;
    m_playing = false;
}

double AudioSource::Elapsed() const {
    if (!m_playing) return 0;
    return GetWorld().GetTime().unscaledTime - m_startTime;
}

bool AudioSource::IsPlaying() const {
    if (!m_playing) return false;
    return m_playingLoop ? m_playingLength > 0 : Elapsed() < m_playingLength;
}

float AudioSource::PlaybackTime() const {
    if (!IsPlaying()) return 0;
    const double t = Elapsed();
    return float(m_playingLoop ? std::fmod(t, double(m_playingLength)) : t);
}

void AudioSource::OnEnable() {
    if (PlayOnShow) Play();
}

void AudioSource::Update() {
    if (!m_playing) return;
    if (!IsPlaying()) {
        // Ran to its end by the frame clock. The device may still be sounding the last
        // milliseconds (it started a little later), so the voice is let go, not stopped.
        m_voice = 0;
        m_device = nullptr;
        m_playing = false;
        return;
    }
    const float v = MixedVolume();
    if (v != m_appliedVolume) {
        m_appliedVolume = v;
        if (m_voice && m_device == &AudioDevice::Current()) m_device->SetVolume(m_voice, v);
    }
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() { Stop(); }

}  // namespace eng
