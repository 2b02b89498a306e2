#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/Atlas.h"
#include "engine/content/Package.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"
#include "engine/scene/Routine.h"

// Finds content packages by tag, loads each on first use, keeps it until Unload, and hands out
// its assets by name: texts (eng::TextAsset), pictures (eng::PictureAsset), sounds
// (eng::SoundAsset) and templates (eng::Template). One per process (Instance), surviving scene
// changes. While it lives it also serves the renderer's pictures, the audio clips, the templates
// named by <instance> elements and the atlas requests.
// Usage: auto t = AssetPackManager::Instance->GetAsset<eng::Template>("ui", "UIStart", ".tmpl");
class AssetPackManager : public eng::Component {
public:
    enum class AssetLoadType { Resources = 0, AlwaysAssetPack = 1, AssetPackButSourceInEditor = 2 };

    static AssetPackManager* Instance;
    AssetLoadType Type = AssetLoadType::AlwaysAssetPack;

    std::string_view TypeName() const override { return "AssetPackManager"; }
    static void Fields(eng::FieldTable<AssetPackManager>& f) {
        f.Enum("Type", &AssetPackManager::Type, {"Resources", "AlwaysAssetPack", "AssetPackButSourceInEditor"});
    }

    // The downloaded set's folder once one was installed (in the data folder), else the running
    // platform's shipped folder.
    std::string GetAssetsPath() const;
    // Reads the package file (e.g. "ui.pack") from GetAssetsPath(), now; null with an error line.
    std::shared_ptr<eng::Package> LoadFromFile(const std::string& tag);
    // The asset `name` of kind T from the package `tag`, loading and keeping the package on first
    // use; null (with an error line) when there is none. trailer (".xml", ".png", ".tmpl") is the
    // authoring extension and plays no part in the look-up. With Type Resources the asset is the
    // loose file <Resources>/<tag>/<name>.<ext>.
    template <class T>
    std::shared_ptr<const T> GetAsset(const std::string& tag, const std::string& name, const std::string& trailer = {});
    // Forgets the package of `tag`, or that it could not be opened (a failed open is remembered:
    // later requests return null at once, until this or AssetPackRefreshed). Assets already handed out stay valid either way (they are
    // shared), so unloadAllLoadedObjects only matters to callers that compare with the original.
    void Unload(const std::string& tag, bool unloadAllLoadedObjects);
    // Logs the request, waits one frame, reads "atlas.pack", hands the atlas of `tag` (null when
    // there is none) to action and lets the package go.
    void OnAtlasRequested(const std::string& tag, eng::Atlases::Callback action);
    // The atlas of `tag` now (kept for later look-ups), read from "atlas.pack" unless already here;
    // null (one error line per tag) when there is none.
    std::shared_ptr<const eng::Atlas> LoadAtlasNow(const std::string& tag);

    static bool IsLoaded(std::string_view tag);
    static std::vector<std::string> LoadedTags();
    static void ResetForTests();  // forgets every package and the Instance

    // Picture bytes for the renderer: "tag:name" from that package, or from the atlas of that tag
    // when there is no such package; a plain name from the packages and atlases already loaded.
    static bool ProvidePicture(std::string_view name, std::vector<uint8_t>& png);
    static eng::Renderer::TextureProvider TextureProvider();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    // The package of `tag`, loaded and kept on first use; null (remembered) when it does not open.
    std::shared_ptr<eng::Package> PackageOf(const std::string& tag);
    template <class T>
    std::shared_ptr<const T> GetResource(const std::string& tag, const std::string& name);
    template <class T>
    static std::shared_ptr<const T> FindLoaded(std::string_view name);
    eng::Routine AtlasRoutine(std::string tag, eng::Atlases::Callback action);
    void OnContentRefreshed(void*);
    std::set<std::string, std::less<>> m_notAtlases;  // tags found to be neither package nor atlas

    static std::map<std::string, std::shared_ptr<eng::Package>, std::less<>> dicLoadedAbs;
    static std::set<std::string, std::less<>> dicFailedAbs;  // tags whose package did not open
};

// Registers AssetPackManager and VersionManager by name, for scene templates.
void RegisterContentServiceComponents();

extern template std::shared_ptr<const eng::TextAsset> AssetPackManager::GetAsset<eng::TextAsset>(const std::string&, const std::string&,
                                                                                                const std::string&);
extern template std::shared_ptr<const eng::PictureAsset> AssetPackManager::GetAsset<eng::PictureAsset>(const std::string&,
                                                                                                      const std::string&,
                                                                                                      const std::string&);
extern template std::shared_ptr<const eng::SoundAsset> AssetPackManager::GetAsset<eng::SoundAsset>(const std::string&, const std::string&,
                                                                                                  const std::string&);
extern template std::shared_ptr<const eng::Template> AssetPackManager::GetAsset<eng::Template>(const std::string&, const std::string&,
                                                                                              const std::string&);
