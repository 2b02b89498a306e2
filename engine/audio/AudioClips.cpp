/*
 * Looks clips up by "tag:name", makes missing ones through the installed source and caches them.
 * The Get overloads all end in the one taking tag and name, which prefers the head source when
 * there is one. Source and cache live in one shared state, and installing either kind of source
 * empties the cache.
 */
#include "engine/audio/AudioClips.h"

#include <map>

#include "engine/audio/AudioClip.h"
#include "engine/core/Log.h"
#include "engine/scene/Reflection.h"

namespace eng {

namespace {

struct State {
    AudioClips::Source source;
    AudioClips::HeadSource headSource;
    std::map<std::string, std::shared_ptr<AudioClip>, std::less<>> cache;
};

State& S() {
    static State s;
    return s;
}

}  // namespace

void AudioClips::SetSource(Source source) {
    S().source = std::move(source);
    S().headSource = nullptr;
    // Clips from the old source must not answer for the new one; those still held elsewhere live
    // on through their shared pointers.
    S().cache.clear();
}

void AudioClips::SetHeadSource(HeadSource source) {
    S().headSource = std::move(source);
    S().source = nullptr;
    S().cache.clear();
}

bool AudioClips::HasSource() { return bool(S().source) || bool(S().headSource); }

void AudioClips::Split(std::string_view ref, std::string_view& tag, std::string_view& name) {
    // Splits at the first colon, so "a:b:c" gives tag "a" and name "b:c". Both results are views
    // into ref and last only as long as its text.
    const size_t colon = ref.find(':');
    if (colon == std::string_view::npos) {
        tag = {};
        name = ref;
    } else {
        tag = ref.substr(0, colon);
        name = ref.substr(colon + 1);
    }
}

std::shared_ptr<AudioClip> AudioClips::Get(std::string_view ref) {
    std::string_view tag, name;
    Split(ref, tag, name);
    return Get(tag, name);
}

std::shared_ptr<AudioClip> AudioClips::Get(std::string_view tag, std::string_view name) {
    // The look-up key is built in a buffer kept between calls: playing a cached clip allocates nothing.
    static std::string key;
    // Tag "sound" and name "Btn" make "sound:Btn"; without a tag the key is just "Btn", a separate
    // entry. The buffer is shared, so calls to Get must not overlap.
    key.assign(tag);
    if (!tag.empty()) key += ':';
    key += name;
    if (name.empty()) {
        Log::Error("AudioClips Get error: empty name " + key);
        return nullptr;
    }
    State& s = S();
    if (auto it = s.cache.find(key); it != s.cache.end()) return it->second;
    std::shared_ptr<AudioClip> clip;
    if (s.headSource) {
        std::vector<uint8_t> head;
        uint64_t total = 0;
        AudioClip::Loader load;
        if (!s.headSource(tag, name, head, total, load)) {
            Log::Error("AudioClips Get error: " + key);
            return nullptr;
        }
        clip = AudioClip::FromHeader(std::string(tag), std::string(name), std::move(head), total, std::move(load));
    } else {
        std::vector<uint8_t> bytes;
        if (!s.source || !s.source(tag, name, bytes)) {
            Log::Error("AudioClips Get error: " + key + (s.source ? "" : " (no clip source)"));
            return nullptr;
        }
        clip = AudioClip::FromBytes(std::string(tag), std::string(name), std::move(bytes));
    }
    // Null is left out, so the next Get asks the source again.
    if (clip) s.cache.emplace(key, clip);
    return clip;
}

std::shared_ptr<AudioClip> AudioClips::Get(const AssetRef& ref) { return Get(ref.tag, ref.name); }

void AudioClips::Clear() { S().cache.clear(); }

}  // namespace eng
