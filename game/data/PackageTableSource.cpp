/*
 * Fetches a table's text from the caller's package if one was given, otherwise through the shared
 * asset manager; with neither, every read gives none.
 */
#include "game/data/PackageTableSource.h"

#include "engine/content/Package.h"
#include "game/common/AssetPackManager.h"
#include "game/data/DataManager.h"

std::optional<std::string> PackageTableSource::ReadTable(const std::string& name) {
    std::shared_ptr<const eng::TextAsset> text;
    if (m_package) text = m_package->Get<eng::TextAsset>(name);
    else if (AssetPackManager::Instance) text = AssetPackManager::Instance->GetAsset<eng::TextAsset>(DataManager::abTag, name, ".xml");
    if (!text) return std::nullopt;
    return text->text;
}

// A package handed in by the caller is not unloaded here.
void PackageTableSource::Release() {
    if (!m_package && AssetPackManager::Instance) AssetPackManager::Instance->Unload(DataManager::abTag, false);
}
