#include "tools/contentbuilder/ContentBuilder.h"

#include <SDL2/SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <pugixml.hpp>
#include <semaphore>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "tools/contentbuilder/Packer.h"
#include "tools/contentbuilder/PictureBook.h"
#include "tools/contentbuilder/RecipeError.h"
#include "tools/contentbuilder/SoundBook.h"
#include "tools/contentbuilder/XmlFile.h"

namespace fs = std::filesystem;

namespace cb {

namespace {

const std::set<std::string> kAssetExtensions = {".xml", ".txt", ".png", ".wav", ".ogg", ".tmpl"};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// All packages being assembled, with the origin of every asset so that a clash names both sides.
class PackageSet {
public:
    void Ensure(const std::string& tag) { m_packages[tag]; }

    void Add(const std::string& tag, const std::string& name, const std::string& ext, Bytes data, const std::string& origin) {
        if (!IsSafeName(name)) throw RecipeError(origin + ": asset name \"" + name + "\" may only hold letters, digits, '_' and '-'");
        Package& p = m_packages[tag];
        // Assets are looked up by name without extension, so names must differ in more than case or extension.
        std::string key = Lower(name);
        auto it = p.origins.find(key);
        if (it != p.origins.end())
            throw RecipeError(origin + ": asset \"" + name + "\" of package \"" + tag + "\" is already given by " + it->second);
        p.origins.emplace(key, origin);
        p.zip.files.emplace(name + ext, std::move(data));
    }

    const std::map<std::string, ZipEntries> Zips() const {
        std::map<std::string, ZipEntries> out;
        for (const auto& [tag, p] : m_packages) out.emplace(tag, p.zip);
        return out;
    }
    std::size_t AssetCount() const {
        std::size_t n = 0;
        for (const auto& [tag, p] : m_packages) n += p.zip.files.size();
        return n;
    }

private:
    struct Package {
        ZipEntries zip;
        std::map<std::string, std::string> origins;
    };
    std::map<std::string, Package> m_packages;
};

Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw RecipeError(path.string() + ": cannot be read");
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string s = ss.str();
    return Bytes(s.begin(), s.end());
}

// The game leaves out template trees nested deeper than this; the builder refuses them outright, so a
// recipe error is found here and not as missing objects in the game.
constexpr int kMaxTemplateDepth = 64;

// Walks a template's elements without recursion, so a hostile nesting cannot exhaust the stack.
void CheckTemplateDepth(const XmlFile& file) {
    std::vector<std::pair<pugi::xml_node, int>> stack{{file.Root(), 0}};
    while (!stack.empty()) {
        auto [n, depth] = stack.back();
        stack.pop_back();
        const std::string name = n.name();
        if (name == "node" || name == "instance" || name == "repeat") ++depth;
        if (depth > kMaxTemplateDepth)
            file.Fail(n, "node, instance and repeat elements nest deeper than " + std::to_string(kMaxTemplateDepth) + " levels");
        for (pugi::xml_node c : n.children())
            if (c.type() == pugi::node_element) stack.emplace_back(c, depth);
    }
}

// Copies the asset files of one folder into a package; XML kinds are checked so that a broken table or template
// fails here, naming its line, rather than in the game.
int CopyFolder(const fs::path& dir, const std::string& tag, PackageSet& packs, std::ostream& log) {
    int warnings = 0;
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
        std::string file = p.filename().string();
        if (file.empty() || file[0] == '.') continue;
        std::string ext = p.extension().string();
        if (!fs::is_regular_file(p) || !kAssetExtensions.count(ext)) {
            log << "bw_contentbuilder: warning: skipping " << p.string() << ": not an asset file (.xml .txt .png .wav .ogg .tmpl)\n";
            ++warnings;
            continue;
        }
        if (ext == ".xml" || ext == ".tmpl") {
            XmlFile check(p);
            if (ext == ".tmpl") CheckTemplateDepth(check);
        }
        packs.Add(tag, p.stem().string(), ext, ReadFile(p), p.string());
    }
    return warnings;
}

// Runs the jobs on a few threads. Each job writes only its own result slot, so the outcome does not depend on
// the scheduling; the first failing job in list order is the one reported.
void RunJobs(std::vector<std::function<void()>>& jobs, unsigned threadCount) {
    std::vector<std::exception_ptr> errors(jobs.size());
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i; (i = next++) < jobs.size();) {
            try {
                jobs[i]();
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    unsigned n = threadCount ? threadCount : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < n; ++t) threads.emplace_back(worker);
    worker();
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

bool IsSafeVersion(const std::string& v) {
    if (v.empty() || v.size() > 32) return false;
    return std::all_of(v.begin(), v.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-'; });
}

}  // namespace

BuildSummary BuildContent(const BuildOptions& options, std::ostream& log) {
    BuildSummary summary;
    if (!IsSafeVersion(options.version))
        throw RecipeError("version \"" + options.version + "\" may only hold letters, digits, '.', '_' and '-' (at most 32)");
    const fs::path art = options.content / "art";
    Fonts fonts(options.fonts);
    PictureBook pictures(art / "pictures.xml", fonts);
    SoundBook sounds(art / "sounds.xml");

    // Draw and encode everything first, in parallel; nothing is written before all of it succeeded.
    struct Made {
        std::string origin;
        Bytes bytes;
    };
    std::vector<const PictureDef*> shipped;
    for (const auto& def : pictures.Pictures())
        if (def->Shipped()) shipped.push_back(def.get());
    std::vector<Made> pngs(shipped.size()), wavs(sounds.Sounds().size());
    std::vector<std::function<void()>> jobs;
    // The PNG writer loads its codec on first use: do that here, not racing in the workers.
    IMG_Init(IMG_INIT_PNG);
    // A scene-sized picture with its layers holds some 60 MB while it is drawn: draw only a few at once.
    constexpr long kLargePixels = 500000;
    std::counting_semaphore<8> largeSlots(3);
    for (std::size_t i = 0; i < shipped.size(); ++i)
        jobs.push_back([&, i] {
            const PictureDef& def = *shipped[i];
            pngs[i].origin = (art / "pictures.xml").string() + ":" + std::to_string(def.line);
            const bool large = static_cast<long>(def.width) * def.height >= kLargePixels;
            if (large) largeSlots.acquire();
            Image img;
            try {
                img = pictures.Take(def);
            } catch (...) {
                if (large) largeSlots.release();
                throw;
            }
            if (large) largeSlots.release();
            try {
                pngs[i].bytes = img.EncodePng();
            } catch (const std::runtime_error& e) {
                throw RecipeError(pngs[i].origin + ": picture \"" + def.name + "\": " + e.what());
            }
        });
    for (std::size_t i = 0; i < sounds.Sounds().size(); ++i)
        jobs.push_back([&, i] {
            const SoundDef& def = *sounds.Sounds()[i];
            wavs[i].origin = (art / "sounds.xml").string() + ":" + std::to_string(def.line);
            wavs[i].bytes = EncodeWav(SoundBook::Render(def), SoundBook::kRate);
        });
    // Big pictures first, so that no thread is left with a scene at the end; a scaled copy ("from") goes right
    // after its source, so that the source's pixels are freed early.
    std::map<const PictureDef*, std::size_t> indexOf;
    for (std::size_t i = 0; i < shipped.size(); ++i) indexOf[shipped[i]] = i;
    auto key = [&](std::size_t i) -> std::tuple<long, std::size_t, std::size_t> {
        if (i >= shipped.size()) return {-4000000, i, i};  // the sounds: the long music weighs like a scene
        const PictureDef* root = shipped[i];
        while (root->fromDef) root = root->fromDef;
        std::size_t group = indexOf.count(root) ? indexOf[root] : i;
        return {-static_cast<long>(root->width) * root->height, group, i};
    };
    std::vector<std::size_t> order(jobs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    std::vector<std::function<void()>> sorted;
    for (std::size_t i : order) sorted.push_back(std::move(jobs[i]));
    RunJobs(sorted, options.jobs);

    PackageSet packs;
    ZipEntries atlas;
    packs.Ensure("data");
    for (std::size_t i = 0; i < shipped.size(); ++i) {
        const PictureDef& def = *shipped[i];
        for (const std::string& tag : def.packages) packs.Add(tag, def.name, ".png", pngs[i].bytes, pngs[i].origin);
        if (!def.atlas.empty()) {
            std::string entry = def.atlas + "/" + def.name + ".png";
            if (!atlas.files.emplace(entry, pngs[i].bytes).second)
                throw RecipeError(pngs[i].origin + ": atlas entry \"" + entry + "\" is given twice");
        }
    }
    for (std::size_t i = 0; i < wavs.size(); ++i)
        for (const std::string& tag : sounds.Sounds()[i]->packages)
            packs.Add(tag, sounds.Sounds()[i]->name, ".wav", wavs[i].bytes, wavs[i].origin);

    const fs::path data = options.content / "data";
    if (fs::is_directory(data)) summary.warnings += CopyFolder(data, "data", packs, log);
    const fs::path templates = options.content / "templates";
    if (fs::is_directory(templates)) {
        std::vector<fs::path> tags;
        for (const fs::directory_entry& e : fs::directory_iterator(templates))
            if (e.is_directory() && e.path().filename().string()[0] != '.') tags.push_back(e.path());
        std::sort(tags.begin(), tags.end());
        for (const fs::path& t : tags) {
            std::string tag = t.filename().string();
            if (!IsSafeName(tag)) throw RecipeError(t.string() + ": package folder names may only hold letters, digits, '_' and '-'");
            if (tag == "atlas") throw RecipeError(t.string() + ": \"atlas\" is the atlas package and cannot hold templates");
            packs.Ensure(tag);
            summary.warnings += CopyFolder(t, tag, packs, log);
        }
    }

    // Every package is built once, then written to both platform folders.
    std::map<std::string, Bytes> files;
    for (const auto& [tag, zip] : packs.Zips()) {
        if (tag == "atlas") throw RecipeError("\"atlas\" is the atlas package: put pictures there with atlas=\"tag\"");
        files.emplace(tag + ".pack", BuildZip(zip));
    }
    files.emplace("atlas.pack", BuildZip(atlas));
    std::string manifest;
    for (const auto& [name, bytes] : files) manifest += name + "\n";
    ZipEntries manifestZip;
    manifestZip.files.emplace(kManifestAsset, Bytes(manifest.begin(), manifest.end()));
    Bytes manifestBytes = BuildZip(manifestZip);

    // The platforms get the same bytes, so the first folder holds them and the others are links to it:
    // the shipped content is stored once, and every platform folder name still resolves for the loader.
    const fs::path dir = options.out / kPlatformDirs[0];
    if (fs::is_symlink(dir)) fs::remove(dir);
    fs::create_directories(dir);
    for (const auto& [name, bytes] : files) WriteFileAtomic(dir / name, bytes);
    WriteFileAtomic(dir / kManifestPackage, manifestBytes);
    // Packages dropped from the content must not linger: the game would still load them.
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        if (e.is_regular_file() && e.path().extension() == ".pack" && !files.count(n)) {
            fs::remove(e.path());
            log << "bw_contentbuilder: removed stale " << e.path().string() << "\n";
        }
    }
    for (const char* platform : kPlatformDirs) {
        const fs::path link = options.out / platform;
        if (link == dir) continue;
        std::error_code ec;
        if (fs::is_symlink(link) && fs::read_symlink(link, ec) == fs::path(kPlatformDirs[0])) continue;
        // A copy left by an older build goes; the link is relative so the folder can be moved or installed.
        fs::remove_all(link);
        fs::create_directory_symlink(kPlatformDirs[0], link);
    }
    WriteFileAtomic(options.out / "Version.xml", "<version>" + options.version + "</version>\n");

    summary.packages = static_cast<int>(files.size());
    summary.assets = static_cast<int>(packs.AssetCount() + atlas.files.size());
    return summary;
}

}  // namespace cb
