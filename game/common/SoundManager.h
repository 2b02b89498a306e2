#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Reflection.h"

namespace eng {
class AudioSource;
class World;
}  // namespace eng

// The process's sound player: one music source and one effect source (a new effect cuts off the
// one still playing). All operations are class-wide and act on the first SoundManager found in
// the loaded scenes. The profile switches the two sources through SetSoundEnabled/SetBgmEnabled;
// a switch made before the player exists is applied when it is found. The volumes are the audio
// mixer's groups (music, effects), so they hold for every source and for sources made later.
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
        UnitRefuse = 13,  // a move the board does not take
    };
    static constexpr int SOUND_TYPE_COUNT = 14;
    // The type's own name ("Btn", ...), which is also the effect's asset name in its package.
    static std::string_view SoundTypeName(SoundType type);

    std::vector<eng::AssetRef> AcSounds;  // one clip per SoundType, indexed by its value
    eng::Handle<eng::AudioSource> AsBgm;
    eng::Handle<eng::AudioSource> AsSound;

    std::string_view TypeName() const override { return "SoundManager"; }
    static void Fields(eng::FieldTable<SoundManager>& f) {
        f("AcSounds", &SoundManager::AcSounds)("AsBgm", &SoundManager::AsBgm)("AsSound", &SoundManager::AsSound);
    }

    static void PlaySound(SoundType type, float volume = 1.0f);
    // Reads an effect's clip ahead of its first play, so that playing it later reads nothing;
    // with effects off nothing is read, as playing reads nothing then.
    static void WarmClip(SoundType type);
    static void StopSound();
    static void SetSoundEnabled(bool b);
    static void SetBgmEnabled(bool b);
    // The player's volumes, 0..1, over the sources' own: music for the music source, effects for
    // every effect (the switches still silence their source whatever the volume).
    static void SetSoundVolume(float v);
    static void SetBgmVolume(float v);

    // The player object made in code: "SoundManager" with children "Bgm" (the looping music,
    // playing while shown) and "Sound" (effects), the effects named after their types in the
    // package tag. Survives scene changes.
    static SoundManager& Create(eng::World& world, std::string_view tag = "sound", std::string_view musicName = "Bgm",
                                float musicVolume = 0.6f);
    static std::vector<eng::AssetRef> SoundsIn(std::string_view tag);  // one reference per type
    // Reads the clips again (new content), and starts the music when its source is shown and
    // plays on show but could not play before. Returns the number of effects found. Runs by
    // itself on AssetPackInited and AssetPackRefreshed.
    static int ReloadClips();
    // The current audio device was replaced (the sound card arrived after the start): music that
    // is playing, or should be, starts again on the new device. Effects already playing are let go.
    static void OnAudioDeviceChanged();

    static SoundManager* Instance();  // found on first use, kept while it lives
    static void ResetForTests();      // forgets the instance and the remembered switches

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void ApplySwitches();
    void OnAssetPackInited(void*);
    void OnAssetPackRefreshed(void*);
};
