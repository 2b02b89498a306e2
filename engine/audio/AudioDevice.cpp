/*
 * Keeps the process's current audio device, falling back to one shared null device when none is
 * set or the current one is destroyed.
 */
#include "engine/audio/AudioDevice.h"

namespace eng {

namespace {
uint64_t g_serial = 0;
AudioDevice* g_current = nullptr;

NullAudioDevice& Null() {
    static NullAudioDevice d;
    return d;
}
}  // namespace

// Counts up before use, so serials begin at 1.
AudioDevice::AudioDevice() : m_serial(++g_serial) {}

AudioDevice::~AudioDevice() {
    if (g_current == this) g_current = nullptr;
}

AudioDevice& AudioDevice::Current() { return g_current ? *g_current : Null(); }

void AudioDevice::SetCurrent(AudioDevice* device) { g_current = device; }

}  // namespace eng
