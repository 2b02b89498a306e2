/*
 * Plays the game's effects and music through one AudioSource each, for callers that hold no player
 * object. The static calls go through Instance(), which finds a SoundManager in the loaded nodes,
 * keeps a handle to it and brings it in line with the stored switches. The on/off switches live in
 * file-level variables rather than in the component, so they can be set before a player exists.
 * Asset pack events lead to ReloadClips, which reads the clips again and starts music that had
 * nothing to play.
 */
#include "game/common/SoundManager.h"

#include <array>
#include <string>

#include "engine/audio/AudioClips.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "game/common/EventManager.h"

namespace {

// The order must follow the SoundType values: SoundTypeName indexes this table by value, and
// SoundsIn fills AcSounds in the same order. A name too few still compiles and leaves an empty
// last entry.
constexpr std::array<std::string_view, SoundManager::SOUND_TYPE_COUNT> kNames = {
    "Btn",       "PageFlip",        "UnitSelect", "UnitClear",      "GameWin",       "GameOver",     "GameTargetStrike",
    "GameFight", "GameSkillRabbit", "TurnTable",  "GameSkillChick", "GameSkillFrog", "GameSkillBear",
    "UnitRefuse"};

eng::Handle<SoundManager> s_instance;
// Switch states asked for by the profile; switches never asked for leave the sources as set up.
bool s_soundSet = false, s_soundOn = true;
bool s_bgmSet = false, s_bgmOn = true;
// Keeps the missing-player line to one per run; finding a player later does not clear it.
bool s_missingLogged = false;

}  // namespace

std::string_view SoundManager::SoundTypeName(SoundType type) {
    const int i = int(type);
    return i >= 0 && i < SOUND_TYPE_COUNT ? kNames[size_t(i)] : std::string_view();
}

std::vector<eng::AssetRef> SoundManager::SoundsIn(std::string_view tag) {
    std::vector<eng::AssetRef> refs;
    for (std::string_view n : kNames) refs.push_back({std::string(tag), std::string(n)});
    return refs;
}

SoundManager* SoundManager::Instance() {
    if (SoundManager* sm = s_instance.Get()) return sm;
    eng::World* w = eng::World::Current();
    SoundManager* sm = nullptr;
    // The current scene is searched before the persistent nodes, so a player in the scene wins. A
    // failed search is not remembered, and the next call looks again.
    if (w) {
        sm = w->SceneRoot().GetInChildren<SoundManager>();
        if (!sm) sm = w->PersistentRoot().GetInChildren<SoundManager>();
    }
    if (!sm) {
        if (!s_missingLogged) eng::Log::Info("SoundManager: no sound player in the scene, sounds are off");
        s_missingLogged = true;
        return nullptr;
    }
    s_instance = eng::Handle<SoundManager>(sm);
    // A switch set while no player was found exists only in the file-level variables; this brings
    // it to the sources.
    sm->ApplySwitches();
    return sm;
}

void SoundManager::ResetForTests() {
    s_instance.Reset();
    s_soundSet = s_bgmSet = false;
    s_soundOn = s_bgmOn = true;
    s_missingLogged = false;
    eng::AudioMixer::Reset();
}

void SoundManager::Awake() {
    GetNode().DontDestroyOnLoad();
    // Before the sources below wake: music switched off must not start for a moment.
    ApplySwitches();
    EventManager::AddEventListener(EventName::AssetPackInited, CommonEvent::Of(this, &SoundManager::OnAssetPackInited));
    EventManager::AddEventListener(EventName::AssetPackRefreshed, CommonEvent::Of(this, &SoundManager::OnAssetPackRefreshed));
}

void SoundManager::Start() { ApplySwitches(); }

void SoundManager::OnDestroy() {
    EventManager::RemoveEventListener(EventName::AssetPackInited, CommonEvent::Of(this, &SoundManager::OnAssetPackInited));
    EventManager::RemoveEventListener(EventName::AssetPackRefreshed, CommonEvent::Of(this, &SoundManager::OnAssetPackRefreshed));
}

void SoundManager::OnAssetPackInited(void*) {
    // Each SoundManager registers its own listeners, but ReloadClips works on the shared instance,
    // so only that one reacts and the clips are read once per event.
    if (Instance() == this) ReloadClips();
}

void SoundManager::OnAssetPackRefreshed(void*) {
    if (Instance() != this) return;
    eng::AudioClips::Clear();  // the packages were replaced: read every clip anew
    ReloadClips();
}

void SoundManager::ApplySwitches() {
    if (s_soundSet)
        if (auto* s = AsSound.Get()) s->SetEnabled(s_soundOn);
    if (s_bgmSet)
        if (auto* s = AsBgm.Get()) s->SetEnabled(s_bgmOn);
}

void SoundManager::PlaySound(SoundType type, float volume) {
    SoundManager* sm = Instance();
    if (!sm) return;
    const int i = int(type);
    eng::AudioSource* src = sm->AsSound.Get();
    // The bound is the list's real size, since AcSounds is a field that can hold fewer than
    // SOUND_TYPE_COUNT entries. With 13 entries, UnitRefuse (13) is out of range: it is logged and
    // the playing effect goes on. With 14 entries and slot 13 empty, it is logged and the effect
    // stops.
    if (i < 0 || i >= int(sm->AcSounds.size()) || sm->AcSounds[size_t(i)].Empty()) {
        const std::string_view name = SoundTypeName(type);
        eng::Log::Error("SoundManager PlaySound error: no clip for " + std::to_string(i) + (name.empty() ? "" : " ") +
                        std::string(name));
        // An empty slot still takes the effect source's place: what was playing stops.
        if (src && i >= 0 && i < int(sm->AcSounds.size())) src->Stop();
        return;
    }
    if (!src) {
        eng::Log::Error("SoundManager PlaySound error: no effect source");
        return;
    }
    src->Clip = sm->AcSounds[size_t(i)];
    src->Volume = volume;
    src->Play();  // a disabled source stays silent
}

void SoundManager::WarmClip(SoundType type) {
    SoundManager* sm = Instance();
    if (!sm) return;
    // A negative value turns into a huge size_t, so the one upper check below rejects it too.
    const size_t i = size_t(type);
    eng::AudioSource* src = sm->AsSound.Get();
    if (!src || !src->IsActiveAndEnabled() || i >= sm->AcSounds.size() || sm->AcSounds[i].Empty()) return;
    eng::AudioClips::Get(sm->AcSounds[i]);
}

void SoundManager::StopSound() {
    if (SoundManager* sm = Instance())
        if (auto* src = sm->AsSound.Get()) src->Stop();
}

void SoundManager::SetSoundEnabled(bool b) {
    // Stored before Instance() is called, because a player found by that call takes its state from
    // these variables.
    s_soundSet = true;
    s_soundOn = b;
    if (SoundManager* sm = Instance())
        if (auto* src = sm->AsSound.Get()) src->SetEnabled(b);
}

void SoundManager::SetBgmEnabled(bool b) {
    s_bgmSet = true;
    s_bgmOn = b;
    // Disabling stops the music; enabling starts it again when the source plays on show.
    if (SoundManager* sm = Instance())
        if (auto* src = sm->AsBgm.Get()) src->SetEnabled(b);
}

void SoundManager::SetSoundVolume(float v) { eng::AudioMixer::SetVolume(eng::AudioGroup::Effects, v); }

void SoundManager::SetBgmVolume(float v) { eng::AudioMixer::SetVolume(eng::AudioGroup::Music, v); }

SoundManager& SoundManager::Create(eng::World& world, std::string_view tag, std::string_view musicName, float musicVolume) {
    eng::Node* root = world.CreateNode("SoundManager");
    // Fields first, then the hooks: the sources must be in place when the player wakes.
    eng::World::ConstructionScope scope(world);
    SoundManager& sm = root->Add<SoundManager>();
    sm.AcSounds = SoundsIn(tag);
    auto& bgm = root->AddChild("Bgm")->Add<eng::AudioSource>();
    bgm.Clip = {std::string(tag), std::string(musicName)};
    bgm.Loop = true;
    bgm.PlayOnShow = true;
    bgm.Volume = musicVolume;
    bgm.Group = eng::AudioGroup::Music;
    auto& fx = root->AddChild("Sound")->Add<eng::AudioSource>();
    // No volume is set here, as PlaySound sets it before each play.
    fx.Loop = false;
    fx.PlayOnShow = false;
    // Both handles must be set before the scope closes on return: Awake applies the switches
    // through them, and an empty handle would let switched-off music start.
    sm.AsBgm = eng::Handle<eng::AudioSource>(&bgm);
    sm.AsSound = eng::Handle<eng::AudioSource>(&fx);
    return sm;
}

int SoundManager::ReloadClips() {
    SoundManager* sm = Instance();
    if (!sm) return 0;
    // Counts filled slots whose clip could be read; with two of the 14 missing, the log shows
    // 12/14.
    int found = 0;
    for (const eng::AssetRef& ref : sm->AcSounds)
        if (!ref.Empty() && eng::AudioClips::Get(ref)) ++found;
    if (auto* fx = sm->AsSound.Get()) fx->ReloadClip();
    if (auto* bgm = sm->AsBgm.Get()) {
        bgm->ReloadClip();
        // Shown before there was content to play, it starts now.
        if (bgm->IsActiveAndEnabled() && bgm->PlayOnShow && !bgm->IsPlaying()) bgm->Play();
    }
    eng::Log::Info("SoundManager ReloadClips " + std::to_string(found) + "/" + std::to_string(SOUND_TYPE_COUNT));
    return found;
}

void SoundManager::OnAudioDeviceChanged() {
    SoundManager* sm = Instance();
    if (!sm) return;
    if (auto* bgm = sm->AsBgm.Get())
        if (bgm->IsPlaying() || (bgm->IsActiveAndEnabled() && bgm->PlayOnShow)) bgm->Play();
}
