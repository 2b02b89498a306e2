/*
 * Opens content packages on first request and hands typed assets out of them. Awake connects the
 * manager to the engine's hooks for atlases, templates, sound heads and textures, and those hooks
 * look Instance up when called instead of holding a pointer. GetAsset goes through PackageOf,
 * which keeps a static table of open packages and another of failed tags, or in Resources mode
 * through GetResource to loose files. Atlases come from atlas.pack instead, over several frames in
 * AtlasRoutine or at once in LoadAtlasNow.
 */
#include "game/common/AssetPackManager.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <system_error>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioClips.h"
#include "engine/content/DeviceInfo.h"
#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/core/Threads.h"
#include "engine/platform/Platform.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "game/common/EventManager.h"
#include "game/common/PathManager.h"
#include "game/common/VersionManager.h"

using eng::DeviceInfo;

// Set by Awake and cleared by OnDestroy or ResetForTests. Code that can run outside that span has
// to test it for null first.
AssetPackManager* AssetPackManager::Instance = nullptr;
// Keyed by tag without the ".pack" ending. The table is static and OnDestroy leaves it alone, so
// open packages outlive the component. std::less<> lets IsLoaded search with a string_view without
// building a string.
std::map<std::string, std::shared_ptr<eng::Package>, std::less<>> AssetPackManager::dicLoadedAbs;
// A tag is never in both tables: PackageOf adds it here only after finding it in neither, and
// Unload removes it from both.
std::set<std::string, std::less<>> AssetPackManager::dicFailedAbs;

namespace {

// What each kind of asset is called in messages and which loose files hold it.
template <class T>
struct Kind;
template <>
struct Kind<eng::TextAsset> {
    static constexpr const char* label = "text";
    static constexpr const char* exts[] = {".xml", ".txt"};
};
template <>
struct Kind<eng::PictureAsset> {
    static constexpr const char* label = "picture";
    static constexpr const char* exts[] = {".png"};
};
template <>
struct Kind<eng::SoundAsset> {
    static constexpr const char* label = "sound";
    // GetResource tries the endings in this order, so with both shot.wav and shot.ogg in the
    // folder the .wav is used.
    static constexpr const char* exts[] = {".wav", ".ogg"};
};
template <>
struct Kind<eng::Template> {
    static constexpr const char* label = "template";
    static constexpr const char* exts[] = {".tmpl"};
};

// The unnamed first parameter is a null pointer whose type alone picks the overload, so
// GetResource can build any T with one call. A new asset kind needs a Kind row, an overload here
// and an instantiation below with its extern twin in the header.
std::shared_ptr<const eng::TextAsset> FromBytes(eng::TextAsset*, std::vector<uint8_t> b, const std::string&, const std::string&,
                                                const std::string&) {
    return std::make_shared<const eng::TextAsset>(eng::TextAsset{std::string(b.begin(), b.end())});
}
std::shared_ptr<const eng::PictureAsset> FromBytes(eng::PictureAsset*, std::vector<uint8_t> b, const std::string&, const std::string&,
                                                   const std::string&) {
    return std::make_shared<const eng::PictureAsset>(eng::PictureAsset{std::move(b)});
}
// Keeps the extension with the bytes, since a sound may be .wav or .ogg.
std::shared_ptr<const eng::SoundAsset> FromBytes(eng::SoundAsset*, std::vector<uint8_t> b, const std::string&, const std::string&,
                                                 const std::string& ext) {
    return std::make_shared<const eng::SoundAsset>(eng::SoundAsset{std::move(b), ext});
}
// Parse gets a view into b, which is gone once this call returns.
std::shared_ptr<const eng::Template> FromBytes(eng::Template*, std::vector<uint8_t> b, const std::string& tag, const std::string& name,
                                               const std::string& ext) {
    return eng::Template::Parse(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), name + ext, tag);
}

// A WAV header with its format and data chunk fits well within this.
constexpr size_t kSoundHeadBytes = 4096;

// The error_code form makes a missing or unreachable path count as false instead of throwing.
bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

void RegisterContentServiceComponents() {
    eng::Registry::Register<AssetPackManager>("AssetPackManager");
    eng::Registry::Register<VersionManager>("VersionManager");
}

void AssetPackManager::Awake() {
    GetNode().DontDestroyOnLoad();
    Instance = this;
    EventManager::AddEventListener(EventName::AssetPackRefreshed, CommonEvent::Of(this, &AssetPackManager::OnContentRefreshed));
    // Type is read once here, so changing it after Awake neither installs nor removes the atlas
    // provider.
    if (Type != AssetLoadType::Resources) {
        eng::Atlases::SetProvider([](const std::string& tag, eng::Atlases::Callback done) {
            // Without a manager the callback is still called, with null, so the requester is not
            // left waiting.
            if (Instance) Instance->OnAtlasRequested(tag, std::move(done));
            else done(nullptr);
        });
    }
    eng::Templates::SetResolver([](std::string_view tag, std::string_view name) -> std::shared_ptr<const eng::Template> {
        if (!Instance) return nullptr;
        // A template named without a tag is looked for in open packages only; nothing is loaded
        // for it.
        if (tag.empty()) return FindLoaded<eng::Template>(name);
        return Instance->GetAsset<eng::Template>(std::string(tag), std::string(name));
    });
    // Clips learn their length from the first bytes of their entry; the rest is read from the
    // package (kept by the clip until then) only when a sound card plays them.
    eng::AudioClips::SetHeadSource([](std::string_view tag, std::string_view name, std::vector<uint8_t>& head, uint64_t& total,
                                      eng::AudioClip::Loader& load) {
        if (!Instance) return false;
        std::shared_ptr<eng::Package> pack;
        // A loose file is handed over whole as the head, so total equals the head's size and load
        // stays unset: nothing is left to fetch.
        if (Instance->Type == AssetLoadType::Resources) {
            auto s = Instance->GetAsset<eng::SoundAsset>(std::string(tag), std::string(name));
            if (!s) return false;
            head = s->bytes;
            total = head.size();
            return true;
        }
        std::string ext;
        if (tag.empty()) {
            // Without a tag the open packages are tried in tag order and the first that has the
            // sound wins. A miss returns false without an error line, unlike the tagged case
            // below.
            for (auto& [t, p] : dicLoadedAbs)
                if (p->SoundHead(name, kSoundHeadBytes, head, total, ext)) {
                    pack = p;
                    break;
                }
            if (!pack) return false;
        } else {
            pack = Instance->PackageOf(std::string(tag));
            if (!pack) return false;
            if (!pack->SoundHead(name, kSoundHeadBytes, head, total, ext)) {
                eng::Log::Error("AssetPackManager GetAsset error: no sound " + std::string(name) + " in " + std::string(tag));
                return false;
            }
        }
        // Owns copies of the package pointer and the name, because the string_view may be gone by
        // the time the clip loads, and Unload may have dropped the table's reference.
        load = [pack, n = std::string(name)](std::vector<uint8_t>& bytes) { return pack->SoundBytes(n, bytes); };
        return true;
    });
    if (eng::Platform* p = GetWorld().GetPlatform())
        if (eng::Renderer* r = p->GetRenderer()) r->SetTextureProvider(TextureProvider());
}

void AssetPackManager::OnDestroy() {
    EventManager::RemoveEventListener(EventName::AssetPackRefreshed, CommonEvent::Of(this, &AssetPackManager::OnContentRefreshed));
    // Another manager's Awake may have taken Instance over, or ResetForTests cleared it; the hooks
    // then no longer belong to this object and must stay as they are.
    if (Instance != this) return;
    Instance = nullptr;
    eng::Atlases::SetProvider(nullptr);
    eng::AudioClips::SetHeadSource(nullptr);  // its clips hold packages of this manager
}

// Clears only the failures. Packages already open go on serving their content until Unload is
// called for their tag.
void AssetPackManager::OnContentRefreshed(void*) {
    dicFailedAbs.clear();  // the new content may hold what was missing or damaged
}

std::string AssetPackManager::GetAssetsPath() const {
    // A downloaded set lives in its own folder of the data folder (the data folder itself for a
    // version file that names none).
    if (VersionManager::Instance && !VersionManager::Instance->versionLocalPersistent.empty())
        return VersionManager::Instance->PersistentContentDir();
    return PathManager::PlatformDir();
}

// Takes the file name with its ending, unlike PackageOf. For "ui.pack" it opens that file in
// GetAssetsPath() and names the package "ui", the part before the last dot. Nothing is cached
// here, so calling it directly reads the file again.
std::shared_ptr<eng::Package> AssetPackManager::LoadFromFile(const std::string& tag) {
    if (!DeviceInfo::IsSafeName(tag)) {
        eng::Log::Error("AssetPackManager LoadFromFile error: bad package name " + tag);
        return nullptr;
    }
    const std::string file = tag;
    const size_t dot = file.rfind('.');
    return eng::Package::Open(DeviceInfo::Join(GetAssetsPath(), file), dot == std::string::npos ? file : file.substr(0, dot));
}

std::shared_ptr<eng::Package> AssetPackManager::PackageOf(const std::string& tag) {
    if (auto it = dicLoadedAbs.find(tag); it != dicLoadedAbs.end()) return it->second;
    // A package that could not be opened stays unopened until Unload: asking again would
    // read (and report) the same damaged file on every request.
    if (dicFailedAbs.count(tag)) return nullptr;
    std::shared_ptr<eng::Package> pack = LoadFromFile(tag + ".pack");
    if (!pack) {
        dicFailedAbs.insert(tag);
        return nullptr;
    }
    dicLoadedAbs[tag] = pack;
    return pack;
}

template <class T>
std::shared_ptr<const T> AssetPackManager::GetAsset(const std::string& tag, const std::string& name, const std::string& trailer) {
    (void)trailer;  // the authoring extension; look-ups go by name only
    // Both strings can become parts of a file path, so a bad one is refused before any look-up and
    // is not recorded as a failed tag.
    if (!DeviceInfo::IsSafeName(tag) || !DeviceInfo::IsSafeName(name)) {
        eng::Log::Error("AssetPackManager GetAsset error: bad name " + tag + " " + name);
        return nullptr;
    }
    if (Type == AssetLoadType::Resources) return GetResource<T>(tag, name);
    std::shared_ptr<eng::Package> pack = PackageOf(tag);
    if (!pack) return nullptr;
    std::shared_ptr<const T> asset = pack->template Get<T>(name);
    if (!asset) eng::Log::Error(std::string("AssetPackManager GetAsset error: no ") + Kind<T>::label + " " + name + " in " + tag);
    return asset;
}

template <class T>
std::shared_ptr<const T> AssetPackManager::GetResource(const std::string& tag, const std::string& name) {
    const std::string dir = DeviceInfo::Join(DeviceInfo::ResourcesDir(), tag);
    for (const char* ext : Kind<T>::exts) {
        const std::string path = DeviceInfo::Join(dir, name + ext);
        if (!FileExists(path)) continue;
        std::vector<uint8_t> bytes;
        // A file that exists but cannot be read ends the search: later endings are not tried and
        // the error below is reported.
        if (!eng::Package::ReadFile(path, bytes)) break;
        return FromBytes(static_cast<T*>(nullptr), std::move(bytes), tag, name, ext);
    }
    eng::Log::Error(std::string("AssetPackManager GetAsset error: no ") + Kind<T>::label + " " + tag + "/" + name + " in " +
                    DeviceInfo::ResourcesDir());
    return nullptr;
}

// Searches open packages in tag order, so if "a" and "b" both hold the name, the one in "a" is
// returned. A miss is silent, as callers may have other places to look.
template <class T>
std::shared_ptr<const T> AssetPackManager::FindLoaded(std::string_view name) {
    for (auto& [tag, pack] : dicLoadedAbs)
        if (auto a = pack->template Get<T>(name)) return a;
    return nullptr;
}

// The template bodies are in this file, so other files can link only against the kinds
// instantiated here.
template std::shared_ptr<const eng::TextAsset> AssetPackManager::GetAsset<eng::TextAsset>(const std::string&, const std::string&,
                                                                                         const std::string&);
template std::shared_ptr<const eng::PictureAsset> AssetPackManager::GetAsset<eng::PictureAsset>(const std::string&, const std::string&,
                                                                                               const std::string&);
template std::shared_ptr<const eng::SoundAsset> AssetPackManager::GetAsset<eng::SoundAsset>(const std::string&, const std::string&,
                                                                                           const std::string&);
template std::shared_ptr<const eng::Template> AssetPackManager::GetAsset<eng::Template>(const std::string&, const std::string&,
                                                                                       const std::string&);

void AssetPackManager::Unload(const std::string& tag, bool unloadAllLoadedObjects) {
    (void)unloadAllLoadedObjects;
    // Only the table's reference goes; a clip loader still holding the package keeps it alive.
    dicLoadedAbs.erase(tag);
    if (auto it = dicFailedAbs.find(tag); it != dicFailedAbs.end()) dicFailedAbs.erase(it);
}

bool AssetPackManager::IsLoaded(std::string_view tag) { return dicLoadedAbs.find(tag) != dicLoadedAbs.end(); }

std::vector<std::string> AssetPackManager::LoadedTags() {
    std::vector<std::string> out;
    for (auto& [tag, pack] : dicLoadedAbs) out.push_back(tag);
    return out;
}

// Blocks while it reads. The package is dropped after each call, so a second new tag reads
// atlas.pack again, while a known atlas or a remembered miss returns before touching the file.
std::shared_ptr<const eng::Atlas> AssetPackManager::LoadAtlasNow(const std::string& tag) {
    if (auto a = eng::Atlases::Find(tag)) return a;
    if (m_notAtlases.count(tag)) return nullptr;
    const std::string path = DeviceInfo::Join(GetAssetsPath(), "atlas.pack");
    std::shared_ptr<const eng::Atlas> atlas;
    if (FileExists(path))
        if (auto pack = eng::Package::Open(path, "atlas")) atlas = eng::Atlas::FromPackage(*pack, tag);
    if (!atlas) {
        m_notAtlases.insert(tag);
        eng::Log::Error("AssetPackManager GetAsset error: no package or atlas " + tag);
        return nullptr;
    }
    eng::Atlases::Add(atlas);
    return atlas;
}

void AssetPackManager::ResetForTests() {
    // Done before Instance is cleared, because OnDestroy of the old manager will then return early
    // and not remove the hook.
    if (Instance) eng::AudioClips::SetHeadSource(nullptr);
    dicLoadedAbs.clear();
    dicFailedAbs.clear();
    Instance = nullptr;
    eng::Atlases::Clear(true);
}

void AssetPackManager::OnAtlasRequested(const std::string& tag, eng::Atlases::Callback action) {
    eng::Log::Info("OnAtlasRequested:" + tag);
    StartRoutine(AtlasRoutine(tag, std::move(action)));
}

eng::Routine AssetPackManager::AtlasRoutine(std::string tag, eng::Atlases::Callback action) {
    // Puts the callback on a later frame, so action does not run inside the request itself.
    co_await eng::NextFrame();
    const std::string path = DeviceInfo::Join(GetAssetsPath(), "atlas.pack");
    struct Read {
        bool ok = false;
        std::vector<uint8_t> bytes;
    };
    // Without threads the read is deferred: it runs on the main thread at get().
    std::future<Read> pending = std::async(eng::kThreads ? std::launch::async : std::launch::deferred, [path] {
        Read r;
        r.ok = eng::Package::ReadFile(path, r.bytes);
        return r;
    });
    // A zero wait only polls, so frames go on during the read. A deferred task reports deferred,
    // not timeout, so the wait ends at once and get() does the reading.
    co_await eng::WaitUntil([&pending] { return pending.wait_for(std::chrono::seconds(0)) != std::future_status::timeout; });
    Read r = pending.get();
    std::shared_ptr<const eng::Atlas> atlas;
    if (!r.ok) {
        eng::Log::Error("AssetPackManager OnAtlasRequested error: cannot read " + path);
    } else if (auto pack = eng::Package::FromBytes(std::move(r.bytes), "atlas", path)) {
        atlas = eng::Atlas::FromPackage(*pack, tag);
        if (!atlas) eng::Log::Error("AssetPackManager OnAtlasRequested error: no atlas " + tag + " in " + path);
    }
    // The package goes here; the atlas keeps its own pictures.
    if (action) action(atlas);
}

bool AssetPackManager::ProvidePicture(std::string_view ref, std::vector<uint8_t>& png) {
    const eng::AssetRef r = eng::AssetRef::Parse(ref);
    if (r.name.empty()) return false;
    std::shared_ptr<const eng::PictureAsset> pic;
    if (r.tag.empty()) {
        pic = FindLoaded<eng::PictureAsset>(r.name);
        // Open packages come before atlases when both hold a picture of this name.
        if (!pic) pic = eng::Atlases::FindPicture(r.name);
    } else if (auto atlas = eng::Atlases::Find(r.tag)) {
        pic = atlas->Picture(r.name);
    } else if (Instance && DeviceInfo::IsSafeName(r.tag) && DeviceInfo::IsSafeName(r.name)) {
        // Checks for the package before asking GetAsset. Otherwise an atlas tag would be logged as
        // a broken package and recorded in dicFailedAbs.
        if (IsLoaded(r.tag) || Instance->Type == AssetLoadType::Resources ||
            FileExists(DeviceInfo::Join(Instance->GetAssetsPath(), r.tag + ".pack"))) {
            pic = Instance->GetAsset<eng::PictureAsset>(r.tag, r.name);
        } else if (auto atlas = Instance->LoadAtlasNow(r.tag)) {
            // Not a package: an atlas tag. The renderer asks once per picture and keeps a miss, so
            // the atlas is read now rather than on a later frame.
            pic = atlas->Picture(r.name);
        }
    }
    if (!pic) return false;
    // Copied, not moved: the asset is const and may be shared with other holders.
    png = pic->png;
    return true;
}

eng::Renderer::TextureProvider AssetPackManager::TextureProvider() {
    // Captures nothing and calls a static method, so the renderer may keep it after the manager is
    // destroyed.
    return [](std::string_view name, std::vector<uint8_t>& png) { return ProvidePicture(name, png); };
}
