#pragma once

namespace eng {

// A group of sources whose loudness the player sets as one (a music and an effects volume).
enum class AudioGroup { Effects, Music };

// The volume of each group, multiplied into the volume of every source of that group, playing or
// not; a playing source follows a change within the frame. Process-wide, like the current device,
// so a replaced device or a new world keeps the player's volumes.
// Usage: AudioMixer::SetVolume(AudioGroup::Music, 0.5f);
class AudioMixer {
public:
    static void SetVolume(AudioGroup g, float volume);  // clamped to 0..1; not a number reads 0
    static float Volume(AudioGroup g);
    static void Reset();  // every group back to 1
};

}  // namespace eng
