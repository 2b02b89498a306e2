/*
 * Keeps the player's settings in class-wide fields and mirrors each change into an optional store.
 * A setter limits or checks its value, updates the field and saves it; the volume setters then
 * pass the result on to SoundManager. SetStore only remembers the pointer, so it has to come
 * before Load for stored values to be read.
 */
#include "game/common/PlayerSettings.h"

#include <algorithm>
#include <string>

#include "engine/core/Log.h"
#include "engine/storage/SettingsStore.h"
#include "game/common/SoundManager.h"

namespace {

// Must stay valid until SetStore or ResetForTests replaces it. While null, reads give defaults and
// saves do nothing.
eng::SettingsStore* g_store = nullptr;

bool IsHintDelay(int s) {
    return std::find(PlayerSettings::HINT_DELAYS.begin(), PlayerSettings::HINT_DELAYS.end(), s) !=
           PlayerSettings::HINT_DELAYS.end();
}

// A stored 140 logs an error and yields 100; the stored number itself is not corrected here.
int ReadVolume(std::string_view key) {
    if (!g_store) return PlayerSettings::DEFAULT_VOLUME;
    const auto v = g_store->GetInt(key);
    if (!v) return PlayerSettings::DEFAULT_VOLUME;
    if (*v < 0 || *v > 100) {
        eng::Log::Error("PlayerSettings Load error:" + std::string(key) + " " + std::to_string(*v) + " is not 0..100");
        return std::clamp(*v, 0, 100);
    }
    return *v;
}

// Only the exact text "True", as Save writes it, counts as on; an absent value or other spelling
// is off.
bool ReadBool(std::string_view key) {
    if (!g_store) return false;
    const auto v = g_store->GetString(key);
    return v && *v == "True";
}

void Save(std::string_view key, int v) {
    if (g_store) g_store->SetInt(key, v);
}

void Save(std::string_view key, bool b) {
    if (g_store) g_store->SetString(key, b ? "True" : "False");
}

// Turns percentages into fractions, 40 into 0.4, and sends both volumes whichever one changed.
void ApplyVolumes() {
    SoundManager::SetBgmVolume(float(PlayerSettings::MusicVolume) / 100.f);
    SoundManager::SetSoundVolume(float(PlayerSettings::SoundVolume) / 100.f);
}

}  // namespace

void PlayerSettings::SetStore(eng::SettingsStore* store) { g_store = store; }

void PlayerSettings::Load() {
    MusicVolume = ReadVolume(KEY_MUSIC_VOLUME);
    SoundVolume = ReadVolume(KEY_SOUND_VOLUME);
    IsReduceMotion = ReadBool(KEY_REDUCE_MOTION);
    IsLargeText = ReadBool(KEY_LARGE_TEXT);
    HintDelay = DEFAULT_HINT_DELAY;
    // Unlike a volume, an unlisted delay is not moved to the nearest choice: a stored 4 leaves the
    // default 5.
    if (const auto v = g_store ? g_store->GetInt(KEY_HINT_DELAY) : std::nullopt) {
        if (IsHintDelay(*v))
            HintDelay = *v;
        else
            eng::Log::Error("PlayerSettings Load error:HintDelay " + std::to_string(*v) + " is not 0, 3, 5 or 10");
    }
    ApplyVolumes();
}

void PlayerSettings::SetMusicVolume(int percent) {
    MusicVolume = std::clamp(percent, 0, 100);
    Save(KEY_MUSIC_VOLUME, MusicVolume);
    ApplyVolumes();
}

void PlayerSettings::SetSoundVolume(int percent) {
    SoundVolume = std::clamp(percent, 0, 100);
    Save(KEY_SOUND_VOLUME, SoundVolume);
    ApplyVolumes();
}

void PlayerSettings::SetReduceMotion(bool on) {
    IsReduceMotion = on;
    Save(KEY_REDUCE_MOTION, on);
}

void PlayerSettings::SetHintDelay(int seconds) {
    // A refused value changes neither the field nor the store.
    if (!IsHintDelay(seconds)) {
        eng::Log::Error("PlayerSettings SetHintDelay error:" + std::to_string(seconds) + " is not 0, 3, 5 or 10");
        return;
    }
    HintDelay = seconds;
    Save(KEY_HINT_DELAY, seconds);
}

void PlayerSettings::SetLargeText(bool on) {
    IsLargeText = on;
    Save(KEY_LARGE_TEXT, on);
}

void PlayerSettings::ResetForTests() {
    // The fields below are assigned directly rather than through the setters, so the detached
    // store keeps its saved values.
    g_store = nullptr;
    MusicVolume = SoundVolume = DEFAULT_VOLUME;
    IsReduceMotion = IsLargeText = false;
    HintDelay = DEFAULT_HINT_DELAY;
    ApplyVolumes();
}
