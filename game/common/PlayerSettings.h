#pragma once
// The player's comfort settings beside the sound and music switches: music and effects volume,
// reduce motion, the hint delay and larger numbers on the pieces. Class-wide like the profile,
// which loads them with its own values and clears them with them (UserInfo::Init, ClearAllData);
// every change is stored at once in the profile's store and applied at once.
//   PlayerSettings::SetMusicVolume(40);             // the looping music at 40 % from this frame on
//   if (PlayerSettings::IsReduceMotion) return;     // where a screen shake would start
#include <array>
#include <string_view>

namespace eng {
class SettingsStore;
}

class PlayerSettings {
public:
    static constexpr int DEFAULT_VOLUME = 100;      // percent
    static constexpr int DEFAULT_HINT_DELAY = 5;    // seconds
    static constexpr std::array<int, 4> HINT_DELAYS = {0, 3, 5, 10};  // seconds; 0 is off
    static constexpr float LARGE_TEXT_SCALE = 1.35f;  // the pieces' number labels with larger text
    static constexpr float REDUCED_MOTION_SPEED = 1.6f;  // page turns played this much faster
    static constexpr float MAX_FLASH_HZ = 3;        // no flashing faster than this with reduce motion

    static inline int MusicVolume = DEFAULT_VOLUME;  // 0..100
    static inline int SoundVolume = DEFAULT_VOLUME;  // 0..100
    static inline bool IsReduceMotion = false;
    static inline int HintDelay = DEFAULT_HINT_DELAY;  // one of HINT_DELAYS
    static inline bool IsLargeText = false;

    static constexpr std::string_view KEY_MUSIC_VOLUME = "MusicVolume";
    static constexpr std::string_view KEY_SOUND_VOLUME = "SoundVolume";
    static constexpr std::string_view KEY_REDUCE_MOTION = "IsReduceMotion";
    static constexpr std::string_view KEY_HINT_DELAY = "HintDelay";
    static constexpr std::string_view KEY_LARGE_TEXT = "IsLargeText";

    // Where the values are stored (not owned); none keeps them in memory only.
    static void SetStore(eng::SettingsStore* store);
    // Reads every value from the store (absent: its default; out of range: its default or the
    // nearest bound, with an error line) and applies the volumes.
    static void Load();

    static void SetMusicVolume(int percent);
    static void SetSoundVolume(int percent);
    static void SetReduceMotion(bool on);
    static void SetHintDelay(int seconds);  // refused with an error line unless one of HINT_DELAYS
    static void SetLargeText(bool on);

    // Seconds of idle time before the hint shows; the usual delay when the hint is off, for the
    // scan that also mends a board without moves.
    static float HintIntervalSeconds() { return float(HintDelay > 0 ? HintDelay : DEFAULT_HINT_DELAY); }
    static bool IsHintOn() { return HintDelay > 0; }
    static float NumberLabelScale() { return IsLargeText ? LARGE_TEXT_SCALE : 1.f; }

    static void ResetForTests();  // defaults, no store, volumes applied
};
