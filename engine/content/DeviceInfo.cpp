/*
 * Settles which folders the game reads shipped content from and writes player data to, and checks
 * and joins the names put onto them. Values set by callers sit in one process-wide State; a folder
 * getter looks there first and otherwise works out its default afresh on each call from the
 * executable's place, the environment or the disk. State carries no lock, so set the folders
 * before other threads ask for them.
 */
#include "engine/content/DeviceInfo.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace eng {
namespace {
namespace fs = std::filesystem;

struct State {
    DeviceInfo::PlatformKind platform = DeviceInfo::PlatformKind::Desktop;
    std::string shipped, offered, data, resources;
};
State& S() {
    static State s;
    return s;
}

bool IsDir(const std::string& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

std::string ExeDir() {
    std::error_code ec;
    // On Linux this link names the running binary. Where it cannot be read the result is empty,
    // and ShippedDir leaves out the candidates built from it.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}
}  // namespace

DeviceInfo::PlatformKind DeviceInfo::Platform() { return S().platform; }
void DeviceInfo::SetPlatform(PlatformKind p) { S().platform = p; }

std::string DeviceInfo::ShippedDir() {
    if (!S().shipped.empty()) return S().shipped;
    const std::string exe = ExeDir();
    // An installed game reads the content installed with it, even where the build tree it came from still exists.
    const std::string installed =
        exe.empty() ? std::string() : (fs::path(exe) / "../share/brambleway").lexically_normal().string();
    if (IsDir(installed)) return installed;
    if (IsDir(S().offered)) return S().offered;
    if (!exe.empty()) {
        // The build's own folder, seen from the game, a tool or a test binary one folder deeper.
        for (const char* rel : {"shipped", "../shipped", "../../shipped"}) {
            // The dots are folded as text, without touching the disk: /b/bin/tests with
            // "../shipped" gives /b/bin/shipped.
            const std::string c = (fs::path(exe) / rel).lexically_normal().string();
            if (IsDir(c)) return c;
        }
        // Nothing was found on disk, so a folder that does not exist is named: the installed place
        // here, or below the offered one, or a relative "shipped" when neither is known.
        if (S().offered.empty()) return installed;
    }
    return S().offered.empty() ? std::string("shipped") : S().offered;
}

void DeviceInfo::SetShippedDir(std::string dir) { S().shipped = std::move(dir); }
void DeviceInfo::OfferShippedDir(std::string dir) { S().offered = std::move(dir); }

std::string DeviceInfo::DataDir() {
    if (!S().data.empty()) return S().data;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative value is passed over, as the XDG rules ask, so the data folder does not follow
    // the working directory.
    if (xdg && xdg[0] == '/') return (fs::path(xdg) / "brambleway").string();
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return (fs::path(home) / ".local/share/brambleway").string();
    return "brambleway-data";
}

void DeviceInfo::SetDataDir(std::string dir) { S().data = std::move(dir); }

bool DeviceInfo::EnsureDataDir() {
    const std::string d = DataDir();
    if (d.empty()) return false;
    // A player's data is theirs alone: every folder made here is 0700 (existing ones are left as they are).
    std::string part;
    size_t pos = 0;
    // Walks the path one separator at a time: "/a/b" gives "/a", then "/a/b". The last find
    // returns npos, which makes substr take the whole path and ends the loop.
    while (pos != std::string::npos) {
        pos = d.find('/', pos + 1);
        part = d.substr(0, pos);
        if (part.empty() || IsDir(part)) continue;
        // EEXIST passes because another process may have made the folder since IsDir looked; the
        // check at the end settles whether it is a folder.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return IsDir(d);
}

std::string DeviceInfo::ResourcesDir() { return S().resources.empty() ? Join(ShippedDir(), "Resources") : S().resources; }
void DeviceInfo::SetResourcesDir(std::string dir) { S().resources = std::move(dir); }

void DeviceInfo::ResetForTests() { S() = State{}; }

bool DeviceInfo::IsSafeName(std::string_view name) {
    // ".." is refused anywhere in the name, so "a..b" fails as well.
    if (name.empty() || name == "." || name == ".." || name.find("..") != std::string_view::npos) return false;
    for (char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

std::string DeviceInfo::Join(const std::string& dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    if (dir.back() == '/') return dir + std::string(name);
    return dir + "/" + std::string(name);
}

}  // namespace eng
