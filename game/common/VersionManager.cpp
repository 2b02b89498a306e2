#include "game/common/VersionManager.h"

#include <fcntl.h>
#include <pugixml.hpp>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "engine/content/DeviceInfo.h"
#include "engine/content/Package.h"
#include "engine/content/RegularFile.h"
#include "engine/core/Log.h"
#include "engine/net/HttpClient.h"
#include "engine/storage/DurableFile.h"
#include "engine/scene/Node.h"
#include "game/common/EventManager.h"
#include "game/common/PathManager.h"

namespace fs = std::filesystem;
using eng::DeviceInfo;

// Set in Awake and cleared in OnDestroy by its own holder. While it is null, UpdateVersion does
// nothing.
VersionManager* VersionManager::Instance = nullptr;
bool VersionManager::IsInited = false;

// Shared by the routine that waits and the client's callbacks, each with its own share, so it
// outlives whichever ends first. The plain fields are written before the atomic done is set, so a
// reader that has seen done may read them without a lock.
struct VersionManager::Transfer {
    std::atomic<bool> done{false};
    // Atomic because DownloadProgress reads it while the transfer is still running.
    std::atomic<int64_t> received{0};
    eng::HttpResponse response;  // written before done
    // A download to a file is measured on the worker thread, so the frame never hashes.
    uint64_t fileSize = 0;
    std::string sha256;
};

namespace {

std::string& ServerBase() {
    // Built on first use, so a call made during another file's static initialisation still finds a
    // live string.
    static std::string base;
    return base;
}

std::function<bool()>& RefreshGate() {
    // An empty gate means that a refresh may be announced at once.
    static std::function<bool()> gate;
    return gate;
}

VersionManager::ContentCheck& CheckHook() {
    static VersionManager::ContentCheck check;
    return check;
}

constexpr const char* kFolderPrefix = "Content-";
constexpr size_t kMaxVersionChars = 64;

std::string Trimmed(std::string s) {
    // For " 1.2\n" a stops at 1 and b at 4, giving "1.2". For text that is all white space a meets
    // b at the end and the result is empty. The casts matter: isspace is undefined for a negative
    // char.
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// A version is shown in logs and compared as text: one short printable word.
bool IsPlainVersion(const std::string& v) {
    if (v.empty() || v.size() > kMaxVersionChars) return false;
    // The bounds shut out the space (0x20) and DEL (0x7f). Bytes of 0x80 and up fail too, whether
    // char is signed or not.
    return std::all_of(v.begin(), v.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

// The folder of a downloaded set: "Content-" and its sequence, nothing else (it names a path).
bool IsContentFolderName(std::string_view n) {
    // The size test demands at least one digit: "Content-" alone is refused and "Content-12"
    // passes. The 8 here and below is the length of the prefix and has to change with it.
    if (n.size() <= std::string_view(kFolderPrefix).size() || n.substr(0, 8) != kFolderPrefix) return false;
    return std::all_of(n.begin() + 8, n.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Returns false before touching the outputs if the text is not XML or its root is not "version".
// An empty element still returns true, so callers test the version for emptiness. Missing
// attributes give 0 and "", and either pointer may be null.
bool ParseVersionDocument(std::string_view text, std::string& version, uint64_t* sequence, std::string* folder) {
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size());
    pugi::xml_node root = doc.document_element();
    if (!r || std::string_view(root.name()) != "version") return false;
    // Versions compare as exact text; surrounding white space (an indented or newline-ended
    // element) is not part of the version, so it must not make equal versions differ.
    version = Trimmed(root.text().get());
    if (sequence) *sequence = root.attribute("Sequence").as_ullong(0);
    if (folder) *folder = root.attribute("Folder").as_string();
    return true;
}

// The condition a routine waits on: it holds no share of the transfer, which the routine's own
// local keeps alive, and the routines await it as a named local. (GCC 12 destroys a temporary of
// a co_await expression twice: a lambda there that owned a shared pointer freed the transfer
// while it was still awaited.)
template <class T>
auto Finished(const T& transfer) {
    const T* p = &transfer;
    return [p] { return p->done.load(); };
}

// A transport error has its own text; an answer that only has a bad status becomes, for example,
// "HTTP 404".
std::string ErrorText(const eng::HttpResponse& r) {
    if (!r.error.empty()) return r.error;
    return "HTTP " + std::to_string(r.status);
}

// A server that answered with an error status was reached; one that gave no answer was not.
VersionManager::UpdateFailure HttpFailure(const eng::HttpResponse& r) {
    return r.error.empty() && r.status > 0 ? VersionManager::UpdateFailure::Server : VersionManager::UpdateFailure::Network;
}

using eng::SyncPath;
using eng::WriteFileDurably;

bool ReadPublicKey(eng::ContentSigning::PublicKey& key, std::string& why) {
    // The key is read from the shipped folder, not from a downloaded set, so a set cannot bring
    // the key that vouches for it.
    const std::string path = DeviceInfo::Join(PathManager::ShippedDir(), VersionManager::contentKeyName);
    std::string text;
    const eng::RegularFile::Status s = eng::RegularFile::Read(path, 4096, text);
    if (s != eng::RegularFile::Status::Ok) {
        why = "the content key " + path + " " + eng::RegularFile::Describe(s, 4096);
        return false;
    }
    if (!eng::ContentSigning::ParsePublicKey(text, key)) {
        why = "the content key " + path + " is not a public key";
        return false;
    }
    return true;
}

}  // namespace

void VersionManager::SetContentServer(std::string baseAddress) {
    while (!baseAddress.empty() && baseAddress.back() == '/') baseAddress.pop_back();
    ServerBase() = std::move(baseAddress);
}
const std::string& VersionManager::ContentServer() { return ServerBase(); }
void VersionManager::SetRefreshGate(std::function<bool()> mayRefreshNow) { RefreshGate() = std::move(mayRefreshNow); }
void VersionManager::SetContentCheck(ContentCheck check) { CheckHook() = std::move(check); }
std::string VersionManager::urlVersion() { return ServerBase() + "/Brambleway/Version.xml"; }
std::string VersionManager::urlAb() { return ServerBase() + "/Brambleway/IPhonePlayer"; }

const char* VersionManager::StateName(UpdateState s) {
    switch (s) {
        case UpdateState::Idle: return "Idle";
        case UpdateState::Checking: return "Checking";
        case UpdateState::Downloading: return "Downloading";
        case UpdateState::UpToDate: return "UpToDate";
        case UpdateState::Updated: return "Updated";
        case UpdateState::Failed: return "Failed";
    }
    return "Idle";
}

VersionManager::VersionManager() = default;
// Defined here, where HttpClient is a complete type, as deleting it through m_http requires.
VersionManager::~VersionManager() = default;

void VersionManager::Awake() {
    GetNode().DontDestroyOnLoad();
    // Set before InitLocalVersion, whose event handlers may already call UpdateVersion.
    Instance = this;
    if (!Enable) return;
    InitLocalVersion();
    eng::Log::Info("versionLocalStreaming:" + versionLocalStreaming);
    eng::Log::Info("versionLocalPersistent:" + versionLocalPersistent);
    if (AutoUpdate) UpdateAssetVersion(nullptr);
}

void VersionManager::Start() {
    // With Enable off InitLocalVersion is not run by Awake, so the event it would send has to come
    // from here for those who wait on it.
    if (!Enable) EventManager::SendEvent(EventName::AssetPackInited);
}

void VersionManager::Update() {
    // Delivers the announcement that DownloadAllAbsOver put off. The gate is asked only while one
    // is pending.
    if (!m_refreshPending || (RefreshGate() && !RefreshGate()())) return;
    // Cleared before the event, so that a flag set anew by a handler is not lost.
    m_refreshPending = false;
    EventManager::SendEvent(EventName::AssetPackRefreshed);
}

void VersionManager::OnDestroy() {
    // The routines stop before the client goes, so none of them resumes to handle an answer while
    // the component is being torn down.
    StopAllRoutines();
    m_http.reset();  // ends what is under way; its answers go nowhere
    // Another manager may have put itself here in its Awake; only the own entry is cleared.
    if (Instance == this) Instance = nullptr;
}

// Tells three outcomes apart: a missing file returns false with exists false and no log line,
// leaving it to the caller whether that is an error; an unreadable or malformed one is logged and
// returns false with exists true; a good one returns true.
bool VersionManager::ReadVersionFile(const std::string& path, std::string& version, bool& exists, uint64_t* sequence,
                                     std::string* folder) {
    std::string text;
    const eng::RegularFile::Status s = eng::RegularFile::Read(path, kMaxVersionFileBytes, text);
    exists = s != eng::RegularFile::Status::Missing;
    if (!exists) return false;
    if (s != eng::RegularFile::Status::Ok) {
        eng::Log::Error("VersionManager InitLocalVersion error: " + path + " " + eng::RegularFile::Describe(s, kMaxVersionFileBytes));
        return false;
    }
    if (!ParseVersionDocument(text, version, sequence, folder)) {
        eng::Log::Error("VersionManager InitLocalVersion error: " + path + " is not a version file");
        return false;
    }
    return true;
}

void VersionManager::InitLocalVersion() {
    const std::string streaming = DeviceInfo::Join(PathManager::ShippedDir(), versionXmlName);
    eng::Log::Info(streaming);
    bool exists = false;
    uint64_t shippedSequence = 0;
    if (!ReadVersionFile(streaming, versionLocalStreaming, exists, &shippedSequence)) {
        versionLocalStreaming = "0.0.0";
        shippedSequence = 0;
        if (!exists) eng::Log::Error(streaming + " is not exsit!");
    }
    m_sequenceLocal = shippedSequence;

    const std::string persistent = DeviceInfo::Join(DeviceInfo::DataDir(), versionXmlName);
    eng::Log::Info(persistent);
    uint64_t sequence = 0;
    std::string folder;
    // A damaged downloaded version file counts as no download: the shipped set is whole.
    if (!ReadVersionFile(persistent, versionLocalPersistent, exists, &sequence, &folder)) versionLocalPersistent.clear();
    m_persistentFolder.clear();
    if (!versionLocalPersistent.empty() && !folder.empty()) {
        uint64_t signedSequence = 0;
        const std::string why = WhyNotWhole(folder, signedSequence);
        if (why.empty()) {
            m_persistentFolder = folder;
            m_sequenceLocal = signedSequence;
        } else {
            eng::Log::Error("VersionManager InitLocalVersion error: the downloaded content " + folder + " cannot be used (" + why +
                            "); the shipped content is used");
            versionLocalPersistent.clear();
            // Still no older set is taken: only one newer than the set that was installed.
            m_sequenceLocal = std::max(m_sequenceLocal, sequence);
        }
    } else if (!versionLocalPersistent.empty()) {
        m_sequenceLocal = std::max(m_sequenceLocal, sequence);
    }
    RemoveLeftovers();

    // Set before the event: a service made by a handler checks it and builds at once.
    IsInited = true;
    EventManager::SendEvent(EventName::AssetPackInited);
}

// A downloaded set is used only while it is whole and usable: its signed manifest is in its folder,
// every package it lists has its signed digest, and it passes the content check. "" when it is.
std::string VersionManager::WhyNotWhole(const std::string& folder, uint64_t& sequence) {
    if (!IsContentFolderName(folder)) return "the folder name " + folder + " is not a content folder";
    std::string why;
    eng::ContentSigning::PublicKey key{};
    if (!ReadPublicKey(key, why)) return why;
    const std::string dir = DeviceInfo::Join(DeviceInfo::DataDir(), folder);
    std::string text, sig;
    if (eng::RegularFile::Read(DeviceInfo::Join(dir, std::string(eng::ContentManifest::kAssetName) + ".txt"),
                               eng::ContentManifest::kMaxTextBytes, text) != eng::RegularFile::Status::Ok ||
        eng::RegularFile::Read(DeviceInfo::Join(dir, std::string(eng::ContentManifest::kSignatureAssetName) + ".txt"), 4096, sig) !=
            eng::RegularFile::Status::Ok)
        return "its manifest is missing";
    if (!eng::ContentSigning::VerifyHex(text, Trimmed(sig), key)) return "its manifest's signature does not verify";
    eng::ContentManifest m;
    if (!eng::ContentManifest::Parse(text, m, why)) return why;
    for (const auto& p : m.packs) {
        const std::string file = DeviceInfo::Join(dir, p.name);
        std::string sha;
        uint64_t size = 0;
        if (!eng::RegularFile::IsRegular(file) || !eng::ContentSigning::Sha256File(file, std::max<uint64_t>(p.size, 1), sha, size) ||
            size != p.size)
            return p.name + " is missing or not its size";
        if (sha != p.sha256) return p.name + " does not match its signed digest";
    }
    // Each entry's checksum was compared before the set was switched in; the digests say the
    // files are still those bytes.
    if (std::string bad = WhyNotUsable(dir, false); !bad.empty()) return bad;
    sequence = m.sequence;
    return {};
}

// Every package of the set in `dir` opens (and, when asked, reads whole against its checksums),
// and the set passes the content check. "" when it does.
std::string VersionManager::WhyNotUsable(const std::string& dir, bool readEveryEntry) {
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".pack") names.push_back(it->path().filename().string());
    if (ec) return "its folder cannot be read: " + ec.message();
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        std::shared_ptr<eng::Package> pack = eng::Package::Open(DeviceInfo::Join(dir, n), n.substr(0, n.size() - 5));
        if (!pack) return n + " does not open as a package";
        if (readEveryEntry && !pack->CheckEntries()) return n + " holds a damaged entry";
    }
    if (CheckHook())
        if (std::string bad = CheckHook()(dir); !bad.empty()) return bad;
    return {};
}

// An empty result means no downloaded set is in use. Otherwise it is the data folder itself, or,
// with a folder such as "Content-12", that folder inside it.
std::string VersionManager::PersistentContentDir() const {
    if (versionLocalPersistent.empty()) return {};
    return m_persistentFolder.empty() ? DeviceInfo::DataDir() : DeviceInfo::Join(DeviceInfo::DataDir(), m_persistentFolder);
}

// An interrupted download's staging folder and the sets replaced by a later one go at the next
// start, when nothing reads from them any more.
void VersionManager::RemoveLeftovers() const {
    std::error_code ec;
    const fs::path data = DeviceInfo::DataDir();
    fs::remove_all(data / stagingFolderName, ec);
    for (fs::directory_iterator it(data, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        // The name test keeps other files in the data folder out of reach. If no downloaded folder
        // is in use, every content folder goes.
        if (!IsContentFolderName(n) || n == m_persistentFolder) continue;
        // A separate code, because the loop ends on ec and one folder that cannot be removed
        // should not keep the rest.
        std::error_code rm;
        fs::remove_all(it->path(), rm);
    }
}

// Without an instance nothing starts and the callback is not called.
void VersionManager::UpdateVersion(std::function<void()> callback) {
    if (Instance) Instance->UpdateAssetVersion(std::move(callback));
}

void VersionManager::UpdateAssetVersion(std::function<void()> callback) {
    if (IsUpdating()) {
        // One update at a time: a second request only learns that the check is over for it.
        eng::Log::Info("VersionManager UpdateAssetVersion: an update is already under way");
        if (callback) callback();
        return;
    }
    CallbackOnUpdateCompleted = std::move(callback);
    m_lastError.clear();
    m_failure = UpdateFailure::None;
    m_bytesDone = m_bytesTotal = 0;
    if (ServerBase().empty()) {
        Fail("VersionManager UpdateAssetVersion error: no content server is set", UpdateFailure::NoServer);
        if (auto cb = CallbackOnUpdateCompleted) cb();
        return;
    }
    m_state = UpdateState::Checking;
    StartRoutine(VersionRoutine(urlVersion()));
}

void VersionManager::CancelUpdate() {
    if (!IsUpdating()) return;
    const bool checking = m_state == UpdateState::Checking;
    StopAllRoutines();
    m_http.reset();  // its worker ends the transfer and stops writing into the staging folder
    Fail("VersionManager CancelUpdate: the update was cancelled", UpdateFailure::Cancelled);
    if (checking)
        if (auto cb = CallbackOnUpdateCompleted) cb();
}

std::shared_ptr<VersionManager::Transfer> VersionManager::Send(const std::string& url, long timeoutMs, int64_t maxBytes,
                                                              std::string toFile, uint64_t expectedSize) {
    if (!m_http) m_http = std::make_unique<eng::HttpClient>(1);
    auto t = std::make_shared<Transfer>();
    eng::HttpRequest req;
    req.url = url;
    req.totalTimeoutMs = timeoutMs;
    req.stallSeconds = StallSeconds;
    req.maxBytes = maxBytes;
    // Copied, not moved, because the completion below needs the path again to hash the file.
    req.toFile = toFile;
    req.progress = [t](int64_t received, int64_t) { t->received = received; };
    m_http->Send(std::move(req), [t, toFile = std::move(toFile), expectedSize](eng::HttpResponse r) {
        // Only a successful download to a file is measured. If it cannot be read back, the answer
        // is given an error text, so the waiting routine learns of it through the response.
        if (r.Ok() && !toFile.empty() &&
            !eng::ContentSigning::Sha256File(toFile, std::max<uint64_t>(expectedSize, 1), t->sha256, t->fileSize)) {
            r.error = "cannot read back " + toFile;
        }
        t->response = std::move(r);
        // Must stay last: once it is true the routine may read the other fields, so nothing may be
        // written to them after it.
        t->done = true;
    });
    return t;
}

void VersionManager::Fail(const std::string& line, UpdateFailure why) {
    eng::Log::Error(line);
    m_state = UpdateState::Failed;
    m_lastError = line;
    m_failure = why;
    m_current.reset();
    waitDownloadAbName.clear();
    std::error_code ec;
    fs::remove_all(fs::path(DeviceInfo::DataDir()) / stagingFolderName, ec);
}

eng::Routine VersionManager::VersionRoutine(std::string url) {
    std::shared_ptr<Transfer> t = Send(url, RequestTimeoutMs, kMaxVersionFileBytes);
    co_await eng::NextFrame();  // an answer is handled on a later frame than the ask, however fast it came
    eng::WaitUntil finished(Finished(*t));
    co_await finished;
    const std::string page = url.substr(url.rfind('/') + 1);
    const eng::HttpResponse& r = t->response;
    if (!r.Ok()) {
        Fail(page + ": Error: " + ErrorText(r), HttpFailure(r));
    } else {
        eng::Log::Info(page + ":\nReceived: " + r.body);
        std::string v;
        if (!ParseVersionDocument(r.body, v, nullptr, nullptr) || !IsPlainVersion(v)) {
            Fail("VersionManager CheckVersion error: the server's " + page + " holds no version", UpdateFailure::Refused);
        } else {
            versionServer = v;
            CheckVersion();
        }
    }
    // The downloads go on after this; the caller only waited for the check.
    if (auto cb = CallbackOnUpdateCompleted) cb();
}

void VersionManager::CheckVersion() {
    const std::string& local = versionLocalPersistent.empty() ? versionLocalStreaming : versionLocalPersistent;
    // Only equality is tested, as version texts have no order here: "1.10" and "1.9" merely
    // differ, and an older server version also starts a download. AcceptManifest then settles by
    // sequence whether the set is newer.
    if (local == versionServer) {
        eng::Log::Info("version check ok:" + local);
        m_state = UpdateState::UpToDate;
        return;
    }
    eng::Log::Info("version check different:local(" + local + "),server(" + versionServer);
    DownloadAbMainOnServer();
}

void VersionManager::DownloadAbMainOnServer() {
    // The total is still 0 until the manifest is accepted, so DownloadProgress reports 0 during
    // this step.
    m_state = UpdateState::Downloading;
    StartRoutine(ManifestRoutine(urlAb() + "/" + manifestPackageName));
}

eng::Routine VersionManager::ManifestRoutine(std::string url) {
    std::shared_ptr<Transfer> t = Send(url, RequestTimeoutMs, kMaxManifestPackageBytes);
    co_await eng::NextFrame();
    eng::WaitUntil finished(Finished(*t));
    co_await finished;
    const eng::HttpResponse& r = t->response;
    if (!r.Ok()) {
        Fail("GetRequestAbMain error:" + ErrorText(r), HttpFailure(r));
        co_return;
    }
    std::shared_ptr<eng::Package> bundle =
        eng::Package::FromBytes(std::vector<uint8_t>(r.body.begin(), r.body.end()), manifestPackageName, url);
    if (!bundle) {
        Fail("GetRequestAbMain error: bundle == null", UpdateFailure::Refused);
        co_return;
    }
    eng::Log::Info(std::string("GetRequestAbMain ok bundle:") + bundle->Tag());
    if (!AcceptManifest(*bundle)) co_return;
    waitDownloadAbName.clear();
    for (const eng::ContentManifest::Pack& p : m_manifest.packs) {
        eng::Log::Info(p.name);
        waitDownloadAbName.push_back(p.name);
    }
    std::error_code ec;
    const fs::path staging = fs::path(DeviceInfo::DataDir()) / stagingFolderName;
    fs::remove_all(staging, ec);
    if (!fs::create_directory(staging, ec) || ec) {
        Fail("VersionManager DownloadAbMainOnServer error: cannot make " + staging.string(), UpdateFailure::Storage);
        co_return;
    }
    fs::permissions(staging, fs::perms::owner_all, ec);
    DownloadAllAbsOnServer();
}

bool VersionManager::AcceptManifest(const eng::Package& bundle) {
    const std::string where = "VersionManager DownloadAbMainOnServer error: ";
    auto text = bundle.Get<eng::TextAsset>(eng::ContentManifest::kAssetName);
    auto sig = bundle.Get<eng::TextAsset>(eng::ContentManifest::kSignatureAssetName);
    if (!text || !sig) {
        Fail(where + "the manifest package holds no signed manifest", UpdateFailure::Refused);
        return false;
    }
    std::string why;
    eng::ContentSigning::PublicKey key{};
    if (!ReadPublicKey(key, why)) {
        Fail(where + why, UpdateFailure::Refused);
        return false;
    }
    if (text->text.size() > eng::ContentManifest::kMaxTextBytes || !eng::ContentSigning::VerifyHex(text->text, Trimmed(sig->text), key)) {
        Fail(where + "the manifest's signature does not verify", UpdateFailure::Refused);
        return false;
    }
    eng::ContentManifest m;
    if (!eng::ContentManifest::Parse(text->text, m, why)) {
        Fail(where + "the manifest is not one (" + why + ")", UpdateFailure::Refused);
        return false;
    }
    if (m.version != versionServer) {
        Fail(where + "the manifest is of version " + m.version + ", the server announced " + versionServer, UpdateFailure::Refused);
        return false;
    }
    // The sequence is signed, the version text is not ordered: an older set signed once cannot
    // be served again as an update.
    if (m.sequence <= m_sequenceLocal) {
        Fail(where + "the server's set (sequence " + std::to_string(m.sequence) + ") is not newer than the one in use (sequence " +
             std::to_string(m_sequenceLocal) + ")", UpdateFailure::Refused);
        return false;
    }
    m_manifest = std::move(m);
    m_manifestText = text->text;
    m_manifestSignature = Trimmed(sig->text);
    for (const auto& p : m_manifest.packs) m_bytesTotal += p.size;  // both counts start at 0 with the update
    return true;
}

// Takes one name off the queue per call, and FileRoutine calls back here after each good file. An
// empty queue thus means every listed package has passed its check.
void VersionManager::DownloadAllAbsOnServer() {
    if (waitDownloadAbName.empty()) {
        DownloadAllAbsOver();
        return;
    }
    // A copy, because the erase below destroys the element.
    const std::string name = waitDownloadAbName.front();
    waitDownloadAbName.erase(waitDownloadAbName.begin());
    StartRoutine(FileRoutine(urlAb() + "/" + name, name));
}

eng::Routine VersionManager::FileRoutine(std::string url, std::string fileName) {
    auto entry = std::find_if(m_manifest.packs.begin(), m_manifest.packs.end(), [&](const auto& p) { return p.name == fileName; });
    if (entry == m_manifest.packs.end()) {
        Fail("VersionManager DownloadAllAbsOnServer error: " + fileName + " is not in the manifest", UpdateFailure::Refused);
        co_return;
    }
    const eng::ContentManifest::Pack pack = *entry;
    const std::string path = DeviceInfo::Join(DeviceInfo::Join(DeviceInfo::DataDir(), stagingFolderName), fileName);
    // Never more than the signed size: an endless or oversized answer ends as a failure.
    m_current = Send(url, DownloadTimeoutMs, int64_t(pack.size), path, pack.size);
    std::shared_ptr<Transfer> t = m_current;
    co_await eng::NextFrame();
    eng::WaitUntil finished(Finished(*t));
    co_await finished;
    m_current.reset();
    const eng::HttpResponse& r = t->response;
    if (!r.Ok()) {
        Fail(ErrorText(r) + " : " + fileName + " - " + url, HttpFailure(r));
        co_return;
    }
    if (t->fileSize != pack.size || t->sha256 != pack.sha256) {
        Fail("VersionManager DownloadAllAbsOnServer error: " + fileName + " does not match the manifest (" + std::to_string(t->fileSize) +
             " bytes, " + std::to_string(pack.size) + " signed)", UpdateFailure::Refused);
        co_return;
    }
    eng::Log::Info("File successfully downloaded and saved to " + path);
    m_bytesDone += pack.size;
    DownloadAllAbsOnServer();
}

// The checked staging folder becomes the set's own folder in one rename. Packages of the set in
// use that the new manifest does not list are copied in first, so the new folder is whole.
bool VersionManager::CommitStaging(std::string& folder) {
    const std::string where = "VersionManager DownloadAllAbsOver error: ";
    const fs::path data = DeviceInfo::DataDir();
    const fs::path staging = data / stagingFolderName;
    const fs::path current = versionLocalPersistent.empty() ? PathManager::PlatformDir() : PersistentContentDir();
    std::error_code ec;
    for (fs::directory_iterator it(current, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        if (it->path().extension() != ".pack" || !eng::RegularFile::IsRegular(it->path().string())) continue;
        if (std::any_of(m_manifest.packs.begin(), m_manifest.packs.end(), [&](const auto& p) { return p.name == n; })) continue;
        std::error_code cp;
        if (!fs::copy_file(it->path(), staging / n, fs::copy_options::overwrite_existing, cp) || cp) {
            Fail(where + "cannot keep " + n + " of the content in use: " + cp.message(), UpdateFailure::Storage);
            return false;
        }
    }
    // A set that would not load is never switched in: after a restart it would be all there is.
    if (std::string bad = WhyNotUsable(staging.string(), true); !bad.empty()) {
        Fail(where + "the new content cannot be used: " + bad, UpdateFailure::Refused);
        return false;
    }
    const std::string manifestFile = (staging / (std::string(eng::ContentManifest::kAssetName) + ".txt")).string();
    const std::string signatureFile = (staging / (std::string(eng::ContentManifest::kSignatureAssetName) + ".txt")).string();
    if (!WriteFileDurably(manifestFile, m_manifestText) || !WriteFileDurably(signatureFile, m_manifestSignature + "\n")) {
        Fail(where + "cannot write the manifest into " + staging.string(), UpdateFailure::Storage);
        return false;
    }
    for (const auto& p : m_manifest.packs) SyncPath((staging / p.name).string(), O_RDONLY);
    folder = kFolderPrefix + std::to_string(m_manifest.sequence);
    const fs::path target = data / folder;
    fs::remove_all(target, ec);
    fs::rename(staging, target, ec);
    if (ec) {
        Fail(where + "cannot move " + staging.string() + " to " + target.string() + ": " + ec.message(), UpdateFailure::Storage);
        return false;
    }
    SyncPath(data.string(), O_RDONLY | O_DIRECTORY);
    return true;
}

void VersionManager::DownloadAllAbsOver() {
    std::string folder;
    // The folder must be complete before the version file points to it. A stop between the two
    // steps leaves the old set in use, and RemoveLeftovers clears the new folder at the next
    // start.
    if (!CommitStaging(folder)) return;
    m_pendingFolder = folder;
    OverrideLocalVersion();
    m_pendingFolder.clear();
    // OverrideLocalVersion returns nothing; a failed write shows only in the state that Fail set.
    if (m_state == UpdateState::Failed) return;
    m_state = UpdateState::Updated;
    if (RefreshGate() && !RefreshGate()()) {
        // The set is switched in (a restart reads it); the running services move over later.
        m_refreshPending = true;
        eng::Log::Info("VersionManager DownloadAllAbsOver: the new content is announced once no day is being played");
        return;
    }
    EventManager::SendEvent(EventName::AssetPackRefreshed);
}

void VersionManager::OverrideLocalVersion() {
    const std::string path = DeviceInfo::Join(DeviceInfo::DataDir(), versionXmlName);
    pugi::xml_document doc;
    std::string old;
    if (eng::RegularFile::Read(path, kMaxVersionFileBytes, old) != eng::RegularFile::Status::Ok ||
        !doc.load_buffer(old.data(), old.size()) || std::string_view(doc.document_element().name()) != "version") {
        doc.reset();
        doc.append_child("version");
    }
    pugi::xml_node root = doc.document_element();
    root.text().set(versionServer.c_str());
    // The switch: from this write on, the set in its folder is the one used.
    root.remove_attribute("Sequence");
    root.remove_attribute("Folder");
    if (!m_pendingFolder.empty()) {
        root.append_attribute("Sequence").set_value(std::to_string(m_manifest.sequence).c_str());
        root.append_attribute("Folder").set_value(m_pendingFolder.c_str());
    }
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    if (!WriteFileDurably(path, out.str() + "\n")) {
        Fail("VersionManager OverrideLocalVersion error: cannot write " + path, UpdateFailure::Storage);
        return;
    }
    versionLocalPersistent = versionServer;
    m_persistentFolder = m_pendingFolder;
    if (!m_pendingFolder.empty()) m_sequenceLocal = m_manifest.sequence;
    eng::Log::Info("OverrideLocalVersion ok:" + versionLocalPersistent);
}

float VersionManager::DownloadProgress() const {
    // A total of 0 means no manifest is accepted yet or it lists no bytes; this also avoids
    // dividing by zero.
    if (m_bytesTotal == 0) return m_state == UpdateState::Updated ? 1.f : 0.f;
    uint64_t done = m_bytesDone;
    // Adds the running transfer to the finished packs: with 1000 bytes in total, 400 done and 250
    // received the result is 0.65.
    if (m_current) done += uint64_t(std::max<int64_t>(0, m_current->received.load()));
    return float(std::min<double>(1.0, double(done) / double(m_bytesTotal)));
}

void VersionManager::ResetForTests() {
    Instance = nullptr;
    IsInited = false;
    ServerBase().clear();
    RefreshGate() = nullptr;
    CheckHook() = nullptr;
}
