#include "game/common/VersionManager.h"

#include <pugixml.hpp>

#include <cctype>

#include "engine/content/DeviceInfo.h"
#include "engine/content/RegularFile.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "game/common/EventManager.h"
#include "game/common/PathManager.h"

VersionManager* VersionManager::Instance = nullptr;
bool VersionManager::IsInited = false;

namespace {
std::string Trimmed(std::string s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}
}  // namespace

void VersionManager::Awake() {
    GetNode().DontDestroyOnLoad();
    Instance = this;
    if (!Enable) return;
    InitLocalVersion();
    eng::Log::Info("versionLocalStreaming:" + versionLocalStreaming);
    eng::Log::Info("versionLocalPersistent:" + versionLocalPersistent);
    if (AutoUpdate) eng::Log::Error("VersionManager AutoUpdate error: this build has no content server update");
}

void VersionManager::Start() {
    if (!Enable) EventManager::SendEvent(EventName::AssetPackInited);
}

void VersionManager::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

bool VersionManager::ReadVersionFile(const std::string& path, std::string& version, bool& exists) {
    std::string text;
    const eng::RegularFile::Status s = eng::RegularFile::Read(path, kMaxVersionFileBytes, text);
    exists = s != eng::RegularFile::Status::Missing;
    if (!exists) return false;
    if (s != eng::RegularFile::Status::Ok) {
        eng::Log::Error("VersionManager InitLocalVersion error: " + path + " " + eng::RegularFile::Describe(s, kMaxVersionFileBytes));
        return false;
    }
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size());
    pugi::xml_node root = doc.document_element();
    if (!r || std::string_view(root.name()) != "version") {
        eng::Log::Error("VersionManager InitLocalVersion error: " + path + " is not a version file");
        return false;
    }
    // Versions compare as exact text; surrounding white space (an indented or newline-ended
    // element) is not part of the version, so it must not make equal versions differ.
    version = Trimmed(root.text().get());
    return true;
}

void VersionManager::InitLocalVersion() {
    const std::string streaming = eng::DeviceInfo::Join(PathManager::ShippedDir(), versionXmlName);
    eng::Log::Info(streaming);
    bool exists = false;
    if (!ReadVersionFile(streaming, versionLocalStreaming, exists)) {
        versionLocalStreaming = "0.0.0";
        if (!exists) eng::Log::Error(streaming + " is not exsit!");
    }

    const std::string persistent = eng::DeviceInfo::Join(eng::DeviceInfo::DataDir(), versionXmlName);
    eng::Log::Info(persistent);
    // A damaged downloaded version file counts as no download: the shipped set is whole.
    if (!ReadVersionFile(persistent, versionLocalPersistent, exists)) versionLocalPersistent.clear();

    // Set before the event: a service made by a handler checks it and builds at once.
    IsInited = true;
    EventManager::SendEvent(EventName::AssetPackInited);
}

void VersionManager::ResetForTests() {
    Instance = nullptr;
    IsInited = false;
}
