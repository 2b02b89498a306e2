/*
 * Fetches a table as an ".xml" text asset of the DataManager::abTag package and unloads that
 * package on Release; without an AssetPackManager instance, reads give none and Release does
 * nothing.
 */
#include "game/data/PackageTableSource.h"

#include "engine/content/Package.h"
#include "game/common/AssetPackManager.h"
#include "game/data/DataManager.h"

std::optional<std::string> PackageTableSource::ReadTable(const std::string& name) {
    if (!AssetPackManager::Instance) return std::nullopt;
    auto text = AssetPackManager::Instance->GetAsset<eng::TextAsset>(DataManager::abTag, name, ".xml");
    if (!text) return std::nullopt;
    return text->text;
}

void PackageTableSource::Release() {
    if (AssetPackManager::Instance) AssetPackManager::Instance->Unload(DataManager::abTag, false);
}
