#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/Template.h"

namespace eng {

// The kinds of asset a package holds, found by name without extension.
struct TextAsset {  // .xml, .txt
    std::string text;
};
struct PictureAsset {  // .png
    std::vector<uint8_t> png;
};
struct SoundAsset {  // .wav, .ogg
    std::vector<uint8_t> bytes;
    std::string ext;  // ".wav" or ".ogg"
};

// A content package: a zip archive "<tag>.pack" whose entries are "<AssetName>.<ext>". Opening
// checks the file (a regular file, not too large) and reads its directory; each entry is read from
// the open file when it is asked for, so the package's bytes are not held in memory next to the
// assets made from them. Templates are read once per package and then shared.
// Usage: auto p = Package::Open(dir + "/ui.pack", "ui"); auto t = p->Get<Template>("UIStart");
class Package {
public:
    // Null, with one error line, when the file cannot be read or is not a zip archive.
    static std::shared_ptr<Package> Open(const std::string& path, std::string tag);
    // A package over bytes already read (kept for its lifetime).
    static std::shared_ptr<Package> FromBytes(std::vector<uint8_t> bytes, std::string tag, std::string origin);
    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    const std::string& Tag() const { return m_tag; }
    const std::string& Origin() const { return m_origin; }  // the file it came from

    // Asset names (entry names without extension; atlas pictures keep their "<atlastag>/" folder).
    std::vector<std::string> AssetNames() const;
    bool Contains(std::string_view name) const;
    // Null when there is no asset of that kind under that name (names with a path separator or
    // ".." are refused).
    template <class T>
    std::shared_ptr<const T> Get(std::string_view name) const;
    // The first maxBytes of the sound `name` (only those are inflated), its whole size and its
    // extension: enough for a clip to learn its format and length before anything plays it.
    bool SoundHead(std::string_view name, size_t maxBytes, std::vector<uint8_t>& head, uint64_t& size, std::string& ext) const;
    // The whole sound `name`, read into bytes (no copy is kept here).
    bool SoundBytes(std::string_view name, std::vector<uint8_t>& bytes) const;
    // Reads every entry to its end, so each is compared with its checksum: false at the first that
    // is damaged (one error line). For a package that is checked before it is taken into use.
    bool CheckEntries() const;
    // Names of the pictures in a folder ("ui_icons" -> "skill_chick", ...), for atlases.
    std::vector<std::string> PicturesIn(std::string_view folder) const;
    std::shared_ptr<const PictureAsset> PictureIn(std::string_view folder, std::string_view name) const;

    // What a package may be: its file, and everything its entries inflate to together (a few
    // times the largest shipped package). Larger ones are damaged or hostile.
    static constexpr uint64_t kMaxFileBytes = 32ull << 20;
    static constexpr uint64_t kMaxInflatedBytes = 32ull << 20;

    static uint64_t FilesRead();  // package files opened or read whole by this process
    // Reads a package file whole in one read: a regular file of at most kMaxFileBytes; false
    // otherwise, with the reason in *why ("is not a regular file"). Safe on any thread (it logs nothing).
    static bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string* why = nullptr);

private:
    Package() = default;
    struct Entry {
        std::string ext;  // lower case, with the dot
        uint64_t index;
    };
    static bool FromSource(std::shared_ptr<Package> p, void* source);  // zip_source_t*, taken over
    bool ReadEntry(uint64_t index, std::vector<uint8_t>& out) const;
    const Entry* Find(std::string_view name, std::initializer_list<const char*> exts) const;

    std::string m_tag;
    std::string m_origin;
    std::vector<uint8_t> m_bytes;  // FromBytes only
    void* m_zip = nullptr;         // zip_t*, over the open file or m_bytes
    std::map<std::string, std::vector<Entry>, std::less<>> m_entries;
    mutable std::map<std::string, std::shared_ptr<const Template>, std::less<>> m_templates;
};

template <>
std::shared_ptr<const TextAsset> Package::Get<TextAsset>(std::string_view name) const;
template <>
std::shared_ptr<const PictureAsset> Package::Get<PictureAsset>(std::string_view name) const;
template <>
std::shared_ptr<const SoundAsset> Package::Get<SoundAsset>(std::string_view name) const;
template <>
std::shared_ptr<const Template> Package::Get<Template>(std::string_view name) const;

}  // namespace eng
