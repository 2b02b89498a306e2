#pragma once
#include <cstdint>
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"

// Decides which content set is used: the shipped one, or a newer one downloaded into the writable
// data folder (its Version.xml there is what says one was installed). One per process
// (Instance), surviving scene changes. Reads both versions when made (when Enable) and sends
// AssetPackInited; with Enable off it only sends the event from its start hook.
// The update from the content server is not part of this build: AutoUpdate only logs that.
// Usage: world.CreateNode("VersionManager")->Add<VersionManager>();
class VersionManager : public eng::Component {
public:
    static VersionManager* Instance;
    static bool IsInited;  // the local versions were read
    static constexpr const char* versionXmlName = "Version.xml";
    static constexpr uint64_t kMaxVersionFileBytes = 64 << 10;  // a version file is one short element

    bool Enable = true;
    bool AutoUpdate = false;
    std::string versionLocalStreaming;   // version of the shipped content
    std::string versionLocalPersistent;  // version of the downloaded content; empty when none

    std::string_view TypeName() const override { return "VersionManager"; }
    static void Fields(eng::FieldTable<VersionManager>& f) {
        f("Enable", &VersionManager::Enable)("AutoUpdate", &VersionManager::AutoUpdate);
    }

    void InitLocalVersion();

    // Reads the text of the root element <version> of a version file; false when the file does not
    // exist (exists = false) or is not a version file, not a regular file or too large (exists =
    // true, one error line).
    static bool ReadVersionFile(const std::string& path, std::string& version, bool& exists);
    static void ResetForTests();  // Instance and IsInited back to their start values

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
};
