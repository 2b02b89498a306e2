#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/ContentManifest.h"
#include "engine/scene/Component.h"
#include "engine/scene/Reflection.h"
#include "engine/scene/Routine.h"

namespace eng {
class HttpClient;
class Package;
struct HttpResponse;
}  // namespace eng

// Decides which content set is used: the shipped one, or a newer one downloaded from the content
// server into the writable data folder (its Version.xml there is what says one was installed). One
// per process (Instance), surviving scene changes. Reads both versions when made (when Enable) and
// sends AssetPackInited; with Enable off it only sends the event from its start hook.
//
// An update asks the server's Version.xml; when the text differs from the local one it fetches the
// signed manifest, downloads each listed package into a staging folder, checks its size and SHA-256,
// and only when the whole set is there and checked moves it in as one folder and rewrites the local
// Version.xml (the switch), then sends AssetPackRefreshed. A failure at any step leaves the content
// that was in use as it was. A manifest that is not signed by the shipped key (ContentKey.pub in the
// shipped-files folder), names another version, or is not newer (by its sequence) than the set in
// use is refused, and so is a set whose packages do not open whole or that fails the content check.
// Usage: VersionManager::UpdateVersion([] { UIManager::CloseUI(UIType::UILoading); });
class VersionManager : public eng::Component {
public:
    static VersionManager* Instance;
    static bool IsInited;  // the local versions were read
    static constexpr const char* versionXmlName = "Version.xml";
    static constexpr const char* contentKeyName = "ContentKey.pub";  // in the shipped-files folder
    static constexpr const char* stagingFolderName = "ContentStaging";
    static constexpr const char* manifestPackageName = "IPhonePlayer";
    static constexpr uint64_t kMaxVersionFileBytes = 64 << 10;  // a version file is one short element
    static constexpr uint64_t kMaxManifestPackageBytes = 1 << 20;

    // The content server's base address ("http://host:port"); "" = none, an update then fails at once.
    static void SetContentServer(std::string baseAddress);
    static const std::string& ContentServer();
    // Whether the content may be refreshed now (the tables, profile and pools rebuilt): a refresh
    // in the middle of a day would take the pieces off its board. A set switched in while this says
    // no is announced (AssetPackRefreshed) on the first frame it says yes. None = always.
    static void SetRefreshGate(std::function<bool()> mayRefreshNow);
    bool IsRefreshPending() const { return m_refreshPending; }
    // The game's own rules for a content set in a folder (its tables load): "" when it may be
    // used, else why not. A downloaded set is switched in, and used at a start, only when it
    // passes. None = every whole set passes.
    using ContentCheck = std::function<std::string(const std::string& folder)>;
    static void SetContentCheck(ContentCheck check);
    static std::string urlVersion();  // <base>/Brambleway/Version.xml
    static std::string urlAb();       // <base>/Brambleway/IPhonePlayer

    enum class UpdateState { Idle, Checking, Downloading, UpToDate, Updated, Failed };
    // Why the last update failed, as a player is told it (the log line has the details).
    enum class UpdateFailure { None, NoServer, Network, Server, Refused, Storage, Cancelled };

    bool Enable = true;
    bool AutoUpdate = false;
    std::string versionLocalStreaming;   // version of the shipped content
    std::string versionLocalPersistent;  // version of the downloaded content; empty when none
    std::string versionServer;           // version announced by the server
    std::vector<std::string> waitDownloadAbName;  // packages still to download, in manifest order
    std::function<void()> CallbackOnUpdateCompleted;  // called when a version check ends

    // Limits of the requests; an endless or stalled answer ends as a failure.
    long RequestTimeoutMs = 15000;    // the version file and the manifest
    long DownloadTimeoutMs = 600000;  // each package
    long StallSeconds = 10;

    VersionManager();
    ~VersionManager() override;

    std::string_view TypeName() const override { return "VersionManager"; }
    static void Fields(eng::FieldTable<VersionManager>& f) {
        f("Enable", &VersionManager::Enable)("AutoUpdate", &VersionManager::AutoUpdate);
    }

    void InitLocalVersion();
    static void UpdateVersion(std::function<void()> callback);
    void UpdateAssetVersion(std::function<void()> callback);
    // Stops the update under way: its requests end, the staging folder goes and the set in use
    // stays (Failed, "cancelled"). A check's callback learns that the check is over. Nothing to
    // do when no update is under way.
    void CancelUpdate();
    void CheckVersion();
    void DownloadAbMainOnServer();
    void DownloadAllAbsOnServer();
    void DownloadAllAbsOver();
    void OverrideLocalVersion();

    // Where a downloaded set's packages are: its folder in the data folder ("" when none is in use).
    std::string PersistentContentDir() const;
    UpdateState State() const { return m_state; }
    static const char* StateName(UpdateState s);
    bool IsUpdating() const { return m_state == UpdateState::Checking || m_state == UpdateState::Downloading; }
    bool IsDownloading() const { return m_state == UpdateState::Downloading; }
    const std::string& LastError() const { return m_lastError; }
    UpdateFailure LastFailure() const { return m_failure; }
    float DownloadProgress() const;  // 0..1 of the bytes of the set being downloaded
    uint64_t SequenceLocal() const { return m_sequenceLocal; }

    // Reads the text of the root element <version> of a version file; false when the file does not
    // exist (exists = false) or is not a version file, not a regular file or too large (exists =
    // true, one error line). Its Sequence and Folder attributes (a downloaded set's) when asked.
    static bool ReadVersionFile(const std::string& path, std::string& version, bool& exists, uint64_t* sequence = nullptr,
                                std::string* folder = nullptr);
    static void ResetForTests();  // Instance, IsInited, the server address and the gate back to their start values

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    struct Transfer;  // one request's answer, handed from the worker thread
    std::shared_ptr<Transfer> Send(const std::string& url, long timeoutMs, int64_t maxBytes, std::string toFile = {},
                                   uint64_t expectedSize = 0);
    eng::Routine VersionRoutine(std::string url);
    eng::Routine ManifestRoutine(std::string url);
    eng::Routine FileRoutine(std::string url, std::string fileName);
    void Fail(const std::string& line, UpdateFailure why);
    bool AcceptManifest(const eng::Package& bundle);
    bool CommitStaging(std::string& folder);
    void RemoveLeftovers() const;
    static std::string WhyNotWhole(const std::string& folder, uint64_t& sequence);
    static std::string WhyNotUsable(const std::string& dir, bool readEveryEntry);

    UpdateState m_state = UpdateState::Idle;
    std::string m_lastError;
    UpdateFailure m_failure = UpdateFailure::None;
    std::unique_ptr<eng::HttpClient> m_http;
    std::shared_ptr<Transfer> m_current;  // the download under way, for its progress
    eng::ContentManifest m_manifest;      // the accepted manifest of the set being downloaded
    std::string m_manifestText, m_manifestSignature;
    uint64_t m_bytesDone = 0;             // packages of the set already downloaded
    uint64_t m_bytesTotal = 0;
    uint64_t m_sequenceLocal = 0;         // sequence of the set in use (0: shipped without one)
    std::string m_persistentFolder;       // folder name of the downloaded set in use, "" = the data folder
    std::string m_pendingFolder;          // the folder OverrideLocalVersion switches to
    bool m_refreshPending = false;        // switched in, not yet announced
};
