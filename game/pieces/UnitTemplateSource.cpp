/*
 * Chooses where the pools get their piece templates: a source set by hand wins, otherwise the
 * content packages serve while an AssetPackManager exists. The package source wraps each loaded
 * template in a UnitTemplate, whose function makes copies under a given parent.
 */
#include "game/pieces/UnitTemplateSource.h"

#include "engine/content/Template.h"
#include "engine/content/Templates.h"
#include "game/common/AssetPackManager.h"

namespace {

// The templates of the content packages, through the process's AssetPackManager.
class PackageUnitTemplates : public IUnitTemplateSource {
public:
    std::shared_ptr<const UnitTemplate> GetTemplate(const std::string& tag, const std::string& name) override {
        AssetPackManager* assets = AssetPackManager::Instance;
        if (!assets) return nullptr;
        std::shared_ptr<const eng::Template> t = assets->GetAsset<eng::Template>(tag, name, ".tmpl");
        if (!t) return nullptr;
        // The lambda holds its own shared pointer to the template, so copies can still be made
        // after the pool has asked for the package to be unloaded.
        return std::make_shared<UnitTemplate>(
            UnitTemplate{name, [t](eng::Node& parent) { return eng::Templates::Instantiate(*t, &parent); }});
    }
    void Unload(const std::string& tag) override {
        if (AssetPackManager* assets = AssetPackManager::Instance) assets->Unload(tag, false);
    }
};

IUnitTemplateSource* g_source = nullptr;

}  // namespace

void UnitTemplates::SetSource(IUnitTemplateSource* source) { g_source = source; }

IUnitTemplateSource* UnitTemplates::Source() {
    static PackageUnitTemplates packages;
    if (g_source) return g_source;
    return AssetPackManager::Instance ? &packages : nullptr;
}
