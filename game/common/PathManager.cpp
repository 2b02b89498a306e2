/*
 * Joins the shipped-files folder with a platform's folder name, asking DeviceInfo again on each
 * call, so nothing is cached here between calls.
 */
#include "game/common/PathManager.h"

#include "engine/content/DeviceInfo.h"

std::string PathManager::ShippedDir() { return eng::DeviceInfo::ShippedDir(); }

std::string PathManager::DirIos() { return eng::DeviceInfo::Join(ShippedDir(), "IPhonePlayer"); }
std::string PathManager::DirAndroid() { return eng::DeviceInfo::Join(ShippedDir(), "Android"); }
std::string PathManager::PlatformDir() {
    return eng::DeviceInfo::Platform() == eng::DeviceInfo::PlatformKind::IPhonePlayer ? DirIos() : DirAndroid();
}
