/*
 * Keeps one process-wide volume per audio group in a two-slot array that sources read when they
 * mix.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
float g_volume[2] = {1, 1};
int Index(AudioGroup g) { return g == AudioGroup::Music ? 1 : 0; }
}  // namespace

void AudioMixer::SetVolume(AudioGroup g, float volume) {
    // Infinity is stored as 0 too, not clamped to 1.
    g_volume[Index(g)] = std::isfinite(volume) ? std::clamp(volume, 0.f, 1.f) : 0.f;
}

float AudioMixer::Volume(AudioGroup g) { return g_volume[Index(g)]; }

void AudioMixer::Reset() { g_volume[0] = g_volume[1] = 1; }

}  // namespace eng
