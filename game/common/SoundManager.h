#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Reflection.h"

namespace eng {
class AudioClip;
class AudioSource;
class World;
}  // namespace eng

// The process's sound player: one music source and one effect source (a new effect cuts off the
// one still playing). All operations are class-wide and act on the first SoundManager found in
// the loaded scenes. The profile switches the two sources through SetSoundEnabled/SetBgmEnabled;
// a switch made before the player exists is applied when it is found.
// Usage: SoundManager::PlaySound(SoundManager::SoundType::Btn, 1.0f);
class SoundManager : public eng::Component {
public:
    enum class SoundType : int32_t {
        Btn = 0,
        PageFlip = 1,
        UnitSelect = 2,
        UnitClear = 3,
        GameWin = 4,
        GameOver = 5,
        GameTargetStrike = 6,
        GameFight = 7,
        GameSkillRabbit = 8,
        TurnTable = 9,
        GameSkillChick = 10,
        GameSkillFrog = 11,
        GameSkillBear = 12,
    };
    static constexpr int SOUND_TYPE_COUNT = 13;
    // The asset name of each effect in the sound package: the type's own name ("Btn", ...).
    static std::string_view SoundTypeName(SoundType type);

    std::vector<std::shared_ptr<eng::AudioClip>> AcSounds;  // indexed by SoundType
    eng::Handle<eng::AudioSource> AsBgm;
    eng::Handle<eng::AudioSource> AsSound;

    std::string_view TypeName() const override { return "SoundManager"; }
    // The clips and the two sources are set by code (Create, LoadClips): templates cannot yet
    // refer to assets in a list nor to components.
    static void Fields(eng::FieldTable<SoundManager>&) {}

    static void PlaySound(SoundType type, float volume = 1.0f);
    static void StopSound();
    static void SetSoundEnabled(bool b);
    static void SetBgmEnabled(bool b);

    // The player object: "SoundManager" with children "Bgm" (looping music, starts when shown)
    // and "Sound" (effects). Survives scene changes.
    static SoundManager& Create(eng::World& world, float musicVolume = 0.6f);
    // Takes the effects (named after their SoundType) and the music from a content package,
    // and starts the music when its source is on. Returns the number of effects found.
    static int LoadClips(std::string_view tag, std::string_view musicName);

    static SoundManager* Instance();  // found on first use, kept while it lives
    static void ResetForTests();      // forgets the instance and the remembered switches

protected:
    void Awake() override;
    void Start() override;

private:
    void ApplySwitches();
};
