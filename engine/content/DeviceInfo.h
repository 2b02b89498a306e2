#pragma once
#include <string>
#include <string_view>

namespace eng {

// What the game asks of the device: its platform kind and its two folders. Everything is
// settable (tests, a packaged install); the defaults suit a desktop:
//   shipped files  <exe>/../share/brambleway when installed, else an offered folder (OfferShippedDir), else
//                  the build's "shipped" folder next to the executable or up to two folders above it
//   writable data  $XDG_DATA_HOME/brambleway, else ~/.local/share/brambleway
// Usage: std::string v = DeviceInfo::Join(DeviceInfo::ShippedDir(), "Version.xml");
class DeviceInfo {
public:
    enum class PlatformKind { Desktop, Android, IPhonePlayer };

    static PlatformKind Platform();
    static void SetPlatform(PlatformKind p);

    static std::string ShippedDir();
    static void SetShippedDir(std::string dir);  // "" returns to the default
    // A candidate for the default shipped folder (the build's own output), used while it exists.
    static void OfferShippedDir(std::string dir);

    static std::string DataDir();
    static void SetDataDir(std::string dir);  // "" returns to the default
    static bool EnsureDataDir();              // creates it (and its parents) 0700; false on failure

    // Folder of loose built-in assets, <dir>/<tag>/<name>.<ext> (default: ShippedDir()/Resources).
    static std::string ResourcesDir();
    static void SetResourcesDir(std::string dir);

    static void ResetForTests();  // back to every default

    // A name that came from outside (a package, an asset, a downloaded file): not empty, no path
    // separator, no "..", no control characters. Only such names are joined onto folders.
    static bool IsSafeName(std::string_view name);
    static std::string Join(const std::string& dir, std::string_view name);
};

}  // namespace eng
