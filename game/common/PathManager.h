#pragma once
#include <string>

// The two shipped platform folders: the read-only shipped-files folder joined with the platform's
// folder name. The shipped-files folder comes from eng::DeviceInfo; the folder the build wrote is
// offered to it as the default.
// Usage: std::string dir = PathManager::DirAndroid();
class PathManager {
public:
    static std::string DirIos();      // <shipped>/IPhonePlayer
    static std::string DirAndroid();  // <shipped>/Android
    static std::string PlatformDir();  // the running platform's: DirIos on iOS, DirAndroid elsewhere
    static std::string ShippedDir();  // <shipped>
};
