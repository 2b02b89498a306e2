#pragma once
#include <filesystem>
#include <ostream>
#include <string>

#include "tools/contentbuilder/Fonts.h"

namespace cb {

struct BuildOptions {
    std::filesystem::path content;  // the repository's content folder (art/, data/, templates/)
    std::filesystem::path out;      // the shipped-files folder to write
    std::string version = "1.0.0";
    FontPaths fonts;
    unsigned jobs = 0;  // worker threads; 0 = one per processor, at most 8
};

struct BuildSummary {
    int packages = 0;  // package files per platform folder, atlas.pack included
    int assets = 0;
    int warnings = 0;
};

// Renders every picture and sound, packs them with the data tables and templates, and writes the shipped-files
// folder: Version.xml, Android/ with every <tag>.pack, atlas.pack and the manifest package, and IPhonePlayer, a
// relative link to Android/.
// Usage: BuildSummary s = BuildContent(options, std::cout);  // throws RecipeError on a content problem
BuildSummary BuildContent(const BuildOptions& options, std::ostream& log);

// The names of the platform folders and of the manifest package and asset.
inline constexpr const char* kPlatformDirs[] = {"Android", "IPhonePlayer"};
inline constexpr const char* kManifestPackage = "IPhonePlayer";
inline constexpr const char* kManifestAsset = "AssetPackManifest.txt";

}  // namespace cb
