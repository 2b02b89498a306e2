#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class AudioClip;
struct AssetRef;

// Clips by asset reference "tag:name" (package tag and asset name, no extension), loaded once
// through the clip source and kept until Clear (call it when the content is replaced).
// Usage: AudioClips::SetSource(fromPackages); auto c = AudioClips::Get("sound:Btn");
class AudioClips {
public:
    // Fills bytes with the encoded sound; false when the package has no such asset.
    using Source = std::function<bool(std::string_view tag, std::string_view name, std::vector<uint8_t>& bytes)>;

    static void SetSource(Source source);
    // A source that hands out a sound's first bytes (head), its whole size and a way to read the
    // whole: clips are made from their headers and read their data only when a device plays them.
    // Setting either kind of source replaces the other.
    using HeadSource = std::function<bool(std::string_view tag, std::string_view name, std::vector<uint8_t>& head,
                                          uint64_t& totalSize, std::function<bool(std::vector<uint8_t>&)>& loadWhole)>;
    static void SetHeadSource(HeadSource source);
    static bool HasSource();
    // Null (with one error line) when the reference is empty, unknown or not a sound. A failed
    // look-up is not cached: the content may arrive later.
    static std::shared_ptr<AudioClip> Get(std::string_view ref);
    static std::shared_ptr<AudioClip> Get(std::string_view tag, std::string_view name);
    static std::shared_ptr<AudioClip> Get(const AssetRef& ref);
    static void Clear();

    // "tag:name" -> tag, name; a reference without ':' has an empty tag.
    static void Split(std::string_view ref, std::string_view& tag, std::string_view& name);
};

}  // namespace eng
