/*
 * Joins the shipped-files folder with a platform name; each path passes through ShippedDir, which
 * asks DeviceInfo.
 */
#include "game/common/PathManager.h"

#include "engine/content/DeviceInfo.h"

namespace {
void OfferBuildFolder() {
#ifdef BW_SHIPPED_DIR
    eng::DeviceInfo::OfferShippedDir(BW_SHIPPED_DIR);
#endif
}
// Offered at start too, for code that asks DeviceInfo before any PathManager call.
const bool kOffered = (OfferBuildFolder(), true);
}  // namespace

std::string PathManager::ShippedDir() {
    // Repeated here because kOffered may not be initialised yet when a static initialiser in
    // another source file calls in.
    OfferBuildFolder();
    return eng::DeviceInfo::ShippedDir();
}

std::string PathManager::DirIos() { return eng::DeviceInfo::Join(ShippedDir(), "IPhonePlayer"); }
std::string PathManager::DirAndroid() { return eng::DeviceInfo::Join(ShippedDir(), "Android"); }
std::string PathManager::PlatformDir() {
    return eng::DeviceInfo::Platform() == eng::DeviceInfo::PlatformKind::IPhonePlayer ? DirIos() : DirAndroid();
}
