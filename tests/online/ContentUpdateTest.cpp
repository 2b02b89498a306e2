// Content updates over HTTP: a good set is downloaded, checked and switched in; every kind of bad,
// broken or endless answer leaves the content that was in use loading as before.
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "engine/content/ContentManifest.h"
#include "engine/content/DeviceInfo.h"
#include "engine/content/Package.h"
#include "engine/core/Log.h"
#include "engine/scene/EngineComponents.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "game/common/AssetPackManager.h"
#include "game/common/EventManager.h"
#include "game/common/VersionManager.h"
#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/ui/Button.h"
#include "game/app/GameApp.h"
#include "game/board/Game.h"
#include "game/run/GameController.h"
#include "tests/support/AppServices.h"
#include "engine/ui/Label.h"
#include "game/data/DataManager.h"
#include "game/data/FileTableSource.h"
#include "game/screens/ScreenComponents.h"
#include "game/screens/UILoading.h"
#include "game/screens/UISetting.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIType.h"
#include "tests/support/SourceTemplates.h"
#include "tests/online/BackendFixture.h"

namespace fs = std::filesystem;
using eng::ContentManifest;
namespace sign = eng::ContentSigning;

namespace {

// Binary mode keeps package bytes exactly as they are on disk. A file that cannot be opened gives
// an empty string, not an error, so a wrong path shows up later as a failed comparison.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates the missing parent folders and replaces a file already there. The stream is a temporary,
// so it is flushed and closed at the end of the statement and the file is complete when the call
// returns.
void WriteAll(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// Builds the archive as a real file and reads it back, so that callers can hold packages as plain
// byte strings, hash them and publish them under another name. A failed write fails the test but
// does not stop it.
std::string Zip(const std::map<std::string, std::string>& entries) {
    fixture::TempDir tmp;
    const std::string path = tmp.Path() + "/z.zip";
    EXPECT_TRUE(fixture::WriteZip(path, entries));
    return ReadAll(path);
}

// The game's own six tables as a data package, changed by `edit` (file name -> text).
std::string TablesPack(const std::function<void(std::map<std::string, std::string>&)>& edit = {}) {
    std::map<std::string, std::string> files;
    // The map keys made here carry the .xml ending, and the edits further down must use the same
    // form, such as f["Level.xml"].
    for (const char* t : {"Localization", "Level", "Skill", "Talent", "Scene", "Prop"})
        files[std::string(t) + ".xml"] = ReadAll(fs::path(BW_SOURCE_DIR) / "content/data" / (std::string(t) + ".xml"));
    // The edit runs before packing, so it can rewrite a table or erase it from the package
    // altogether. With no edit given, the empty function is skipped and the tables go in as they
    // are in the source tree.
    if (edit) edit(files);
    return Zip(files);
}

// A zip whose one stored entry was changed after it was written, its checksum left stale.
std::string ZipWithADamagedEntry(const std::string& name, std::string text) {
    fixture::TempDir tmp;
    const std::string path = tmp.Path() + "/z.zip";
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // The last argument 0 leaves ownership of the buffer with the caller, and libzip reads it as
    // late as zip_close. The text must therefore stay alive and unchanged until then, which the
    // by-value parameter ensures.
    zip_source_t* src = zip_source_buffer(z, text.data(), text.size(), 0);
    const zip_int64_t i = zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE);
    // Stored without compression, the text appears word for word in the archive, which is what
    // lets the search below find it.
    zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_STORE, 0);
    EXPECT_EQ(zip_close(z), 0);
    std::string bytes = ReadAll(path);
    const size_t at = bytes.find(text);
    EXPECT_NE(at, std::string::npos);
    // Flips the lowest bit of the middle byte. With 4000 letters 'L', byte 2000 of the text
    // becomes 'M', while the length and the checksum written by zip_close stay as they were.
    bytes[at + text.size() / 2] ^= 1;
    return bytes;
}

// A content set as a server publishes it: <root>/Brambleway/Version.xml, the signed manifest
// package and the packages. The knobs make it wrong in one way each.
struct Published {
    // Goes into Version.xml and, unless manifestVersion is set, into the manifest too. The two
    // agree in a good set.
    std::string version = "1.0.1";
    // The number that decides whether a set is newer than the one installed. It also names the
    // installed folder: 100 ends up in Content-100.
    uint64_t sequence = 100;
    std::map<std::string, std::string> packs;  // name -> bytes
    std::string manifestVersion;               // "" = version
    // Leaves the signature entry out of the manifest package. The manifest text itself is still
    // there.
    bool unsigned_ = false;
    const sign::SecretKey* signer = nullptr;   // null = the shipped key's secret

    // Publishes the set from scratch under root. Sizes and digests are taken from the bytes in
    // packs, so a package that is bad in itself still gets a valid manifest. To get a digest
    // mismatch, a test must change the published file after this call.
    void WriteTo(const fs::path& root, const sign::SecretKey& shippedSecret) const {
        ContentManifest m;
        m.version = manifestVersion.empty() ? version : manifestVersion;
        m.sequence = sequence;
        for (const auto& [name, bytes] : packs) m.packs.push_back({name, bytes.size(), sign::Sha256Hex(bytes.data(), bytes.size())});
        // The same string is stored in the package and signed. Serializing twice, or changing the
        // text in between, would risk a signature over other bytes than those served.
        const std::string text = m.Serialize();
        std::map<std::string, std::string> entries{{std::string(ContentManifest::kAssetName) + ".txt", text}};
        if (!unsigned_)
            entries[std::string(ContentManifest::kSignatureAssetName) + ".txt"] = sign::SignHex(text, signer ? *signer : shippedSecret);
        // Packages of an earlier set must not linger, or a case that publishes fewer of them would
        // still find the old files served.
        fs::remove_all(root / "Brambleway");
        WriteAll(root / "Brambleway/IPhonePlayer/IPhonePlayer", Zip(entries));
        for (const auto& [name, bytes] : packs) WriteAll(root / "Brambleway/IPhonePlayer" / name, bytes);
        WriteAll(root / "Brambleway/Version.xml", "<version>" + version + "</version>\n");
    }
};

// Serves a folder over HTTP, each path as the test says: whole, cut off after some bytes, never
// ending, stalled, or not found.
class FaultyServer {
public:
    // CutAt promises the whole length and drops the connection early. Endless keeps sending data,
    // Stall sends headers and then nothing, and the last two answer with a status code of 404 or
    // 500.
    enum class Fault { None, CutAt, Endless, Stall, NotFound, Error500 };

    // The handler and the socket options are set before the port is bound, and the port is known
    // before the listening thread starts. The constructor returns once the server reports that it
    // is running, so the first request and the destructor's stop both meet a live server.
    explicit FaultyServer(fs::path root) : m_root(std::move(root)) {
        m_srv.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { Answer(req.path, res); });
        m_srv.set_socket_options([](socket_t sock) {  // a port of its own, never shared with another server
            int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<void*>(&yes), sizeof(yes));
        });
        m_port = m_srv.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_srv.listen_after_bind(); });
        while (!m_srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The flag comes first: it makes the endless and stalled answers return false, so their
    // connections end. Without it, a request still being served could hold up the join.
    ~FaultyServer() {
        m_stop = true;
        m_srv.stop();
        m_thread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // The path is the one in the request, with its leading slash. A second call for the same path
    // replaces the first, and the byte count matters to CutAt alone.
    void Set(const std::string& path, Fault f, size_t at = 0) {
        std::lock_guard<std::mutex> l(m_mutex);
        m_faults[path] = {f, at};
    }
    // Drops the request counts along with the faults, so a test that counts requests starts again
    // from zero. The served files are left alone.
    void Clear() {
        std::lock_guard<std::mutex> l(m_mutex);
        m_faults.clear();
        m_asked.clear();
    }
    // Counts requests of every outcome, the 404 and 500 ones too, since the count goes up before
    // the answer is chosen. A path never asked for gives 0.
    int Asked(const std::string& path) {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_asked[path];
    }

private:
    // Runs on the server's own threads while the test thread sets faults and reads counts, so what
    // they share is read under the lock.
    void Answer(const std::string& path, httplib::Response& res) {
        std::pair<Fault, size_t> f{Fault::None, 0};
        {
            // The fault is copied out and the lock released before anything is sent. Held any
            // longer, an endless answer would block Set, Clear and Asked. It also means that Clear
            // does not alter an answer already under way.
            std::lock_guard<std::mutex> l(m_mutex);
            ++m_asked[path];
            if (auto it = m_faults.find(path); it != m_faults.end()) f = it->second;
        }
        // The leading slash has to go: joining a path that starts with one would replace the root
        // instead of extending it.
        const fs::path file = m_root / path.substr(1);
        // A path with ".." in it gets the same 404 as a missing file, which keeps requests inside
        // the served folder.
        if (f.first == Fault::NotFound || path.find("..") != std::string::npos || !fs::is_regular_file(file)) {
            res.status = 404;
            return;
        }
        if (f.first == Fault::Error500) {
            res.status = 500;
            res.set_content("broken", "text/plain");
            return;
        }
        // The content provider below is called after this method has returned, so the bytes are
        // held by a shared pointer that the lambda copies.
        auto body = std::make_shared<std::string>(ReadAll(file));
        switch (f.first) {
            case Fault::None: res.set_content(*body, "application/octet-stream"); return;
            case Fault::CutAt: {
                // A cut beyond the end is clamped to the body's size, and then the whole file is
                // delivered.
                const size_t cut = std::min(f.second, body->size());
                // The full length is announced whatever the cut, so the client can tell that bytes
                // are missing. With a body of 500 and a cut of 10, it is promised 500, receives 10
                // and then loses the connection.
                res.set_content_provider(body->size(), "application/octet-stream",
                                         [body, cut](size_t offset, size_t, httplib::DataSink& sink) {
                                             if (offset >= cut) return false;  // the connection drops here
                                             sink.write(body->data() + offset, cut - offset);
                                             return true;
                                         });
                return;
            }
            case Fault::Endless:
                // A chunked answer states no length beforehand, so the client has to find out from
                // the data or the clock that it has had enough.
                res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
                    static const std::string chunk(64 << 10, 'x');
                    return !m_stop && sink.write(chunk.data(), chunk.size());
                });
                return;
            case Fault::Stall:
                // Nothing is ever written here. The provider wakes every 50 ms, and ends once the
                // server is stopping or the client has gone.
                res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    return !m_stop && sink.is_writable();
                });
                return;
            // NotFound and Error500 were answered above, before the file was read.
            default: return;
        }
    }

    fs::path m_root;
    httplib::Server m_srv;
    std::thread m_thread;
    int m_port = 0;
    // Read by the serving threads while the destructor sets it, hence atomic.
    std::atomic<bool> m_stop{false};
    // Guards m_faults and m_asked, which the test thread and the serving threads both use.
    std::mutex m_mutex;
    std::map<std::string, std::pair<Fault, size_t>> m_faults;
    std::map<std::string, int> m_asked;  // requests per path
};

// Plays a device, its shipped content and a publishing site in three temporary folders. Launch
// stands for a start of the game and Update runs one update to its end. The data folder survives
// Launch, so an installed set is found again. Each Launch destroys the previous world, so
// references to a VersionManager from an earlier Launch must no longer be used.
class ContentUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Log::SetQuiet(true);
        eng::RegisterEngineComponents();
        RegisterContentServiceComponents();
        Reset();
        // Every test has its own key pair. The public half is shipped below as the content key,
        // and the secret half is what tests pass to WriteTo.
        sign::GenerateKeyPair(pub, secret);
        eng::DeviceInfo::SetShippedDir(shipped.Path());
        eng::DeviceInfo::SetDataDir(data.Path());
        fs::create_directories(fs::path(shipped / "Android"));
        ASSERT_TRUE(fixture::WriteZip(shipped / "Android/data.pack", {{"Level.xml", "<Level>shipped</Level>"}}));
        // The good set does not list ui.pack, which makes its title the probe for packages carried
        // over from the set in use.
        ASSERT_TRUE(fixture::WriteZip(shipped / "Android/ui.pack", {{"Title.txt", "shipped title"}}));
        WriteAll(shipped / "Version.xml", "<version>1.0.0</version>\n");
        WriteAll(shipped / VersionManager::contentKeyName, sign::ToHex(pub.data(), pub.size()) + "\n");
        // One package replaces a shipped one and the other is new, so an update covers both cases.
        good.packs["data.pack"] = Zip({{"Level.xml", "<Level>downloaded</Level>"}});
        good.packs["atlas.pack"] = Zip({{"ui_icons/coin.txt", "coin"}});
    }
    // The world goes first, so its components are destroyed before the static state of the
    // managers is reset.
    void TearDown() override {
        world.reset();
        Reset();
    }
    static void Reset() {
        EventManager::ResetForTests();
        AssetPackManager::ResetForTests();
        VersionManager::ResetForTests();
        eng::DeviceInfo::ResetForTests();
    }

    // The game's two content services, as a start makes them.
    VersionManager& Launch(const std::string& server) {
        // The old world is destroyed before the managers are reset and before new ones are made,
        // so that two sets of services do not exist at once. DeviceInfo is left as it is, because
        // the new start must see the same shipped and data folders.
        world.reset();
        world = std::make_unique<eng::World>();
        EventManager::ResetForTests();
        AssetPackManager::ResetForTests();
        VersionManager::ResetForTests();
        // The server and the check are set after the reset and before the component is added, so
        // they are in place when it starts. A test that wants a check must therefore assign the
        // member before calling Launch.
        VersionManager::SetContentServer(server);
        VersionManager::SetContentCheck(check);
        // The count covers the time since the latest start, so a test that launches again expects
        // 0 or 1, not a running total.
        refreshed = 0;
        EventManager::AddEventListener(EventName::AssetPackRefreshed, CommonEvent(this, 1, [this](void*) { ++refreshed; }));
        world->CreateNode("AssetPackManager")->Add<AssetPackManager>();
        VersionManager& v = world->CreateNode("VersionManager")->Add<VersionManager>();
        // Short limits let the stalled and endless cases end within seconds, well inside the 20
        // seconds that Update waits.
        v.RequestTimeoutMs = 4000;
        v.DownloadTimeoutMs = 4000;
        v.StallSeconds = 1;
        return v;
    }

    // Runs frames until the update has ended; true when the check's callback ran.
    bool Update(VersionManager& v) {
        bool called = false;
        v.UpdateAssetVersion([&called] { called = true; });
        // Callers of this helper expect an update that needs the network. An update refused on the
        // spot calls back at once, so tests of that case call UpdateAssetVersion themselves.
        EXPECT_FALSE(called) << "the answer came in the frame that asked";
        // A wall-clock limit turns an update that hangs into a failed expectation instead of a
        // test run that never ends.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (v.IsUpdating() && std::chrono::steady_clock::now() < until) {
            // The update advances with the world's frames, so nothing would move if the test
            // merely waited.
            world->Frame(1.f / 60);
            progress.push_back(v.DownloadProgress());
            // Frames here cost almost no time, so the pause gives the server's threads room to
            // answer and keeps the loop from spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(v.IsUpdating()) << "the update never ended";
        return called;
    }

    // What the game reads now for a package's asset (read afresh, as after a refresh).
    static std::string Loaded(const std::string& tag, const std::string& name) {
        AssetPackManager::Instance->Unload(tag, false);
        auto t = AssetPackManager::Instance->GetAsset<eng::TextAsset>(tag, name);
        return t ? t->text : "<none>";
    }

    // The marker tells a missing file from an empty one. Comparing the result before and after an
    // update shows that a refusal neither wrote nor removed the file.
    std::string DataVersionFile() const { return fs::exists(data / "Version.xml") ? ReadAll(data / "Version.xml") : "<none>"; }

    // In order: what the game came with, what the device may write to, and what the server
    // publishes.
    fixture::TempDir shipped, data, site;
    sign::PublicKey pub{};
    sign::SecretKey secret{};
    // Made anew for each test, as the fixture is, so a test may change it freely. Within a test
    // the changes last, and loops that need the original values must set them again.
    Published good;
    std::unique_ptr<eng::World> world;
    VersionManager::ContentCheck check;  // none: the fixture's packages hold no real tables
    int refreshed = 0;
    // Collected by every Update in a test and never cleared. A check that it only rises therefore
    // makes sense after the first update, where a second one would start again from a lower value.
    std::vector<float> progress;
};

// Runs against the real backend server instead of FaultyServer, so the server's own way of handing
// out content is tested along with the client.
TEST_F(ContentUpdate, AGoodSetIsCheckedSwitchedInAndUsedAfterARestart) {
    good.WriteTo(site / "content", secret);
    bws::BackendService service(bws::OpenSqlite(site / "b.sqlite"));
    bws::BackendHttpServer::Options opt;
    opt.host = "127.0.0.1";
    opt.contentDir = site / "content";
    bws::BackendHttpServer server(service, opt);
    const int port = server.Start();
    ASSERT_GT(port, 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(port);

    VersionManager& v = Launch(url);
    // Read once before the update, so the later comparison also shows that an asset already loaded
    // is replaced.
    EXPECT_EQ(Loaded("data", "Level"), "<Level>shipped</Level>");
    EXPECT_TRUE(Update(v));
    EXPECT_EQ(v.State(), VersionManager::UpdateState::Updated) << v.LastError();
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(v.versionLocalPersistent, "1.0.1");
    EXPECT_EQ(v.SequenceLocal(), 100u);
    EXPECT_FLOAT_EQ(v.DownloadProgress(), 1.f);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(Loaded("data", "Level"), "<Level>downloaded</Level>");
    // A package the new set does not list is carried over from the set that was in use.
    EXPECT_EQ(Loaded("ui", "Title"), "shipped title");
    EXPECT_FALSE(fs::exists(data / VersionManager::stagingFolderName));
    // Matching from the closing bracket of the opening tag leaves room for attributes in it.
    EXPECT_NE(DataVersionFile().find(">1.0.1</version>"), std::string::npos);

    // After a restart the downloaded set is the one read, and the same version is not fetched again.
    VersionManager& again = Launch(url);
    // The new VersionManager learns the version from the data folder alone, as no update has been
    // asked for yet.
    EXPECT_EQ(again.versionLocalPersistent, "1.0.1");
    EXPECT_EQ(Loaded("data", "Level"), "<Level>downloaded</Level>");
    EXPECT_TRUE(Update(again));
    // The version text matches the one installed, so the update ends without a switch, and the
    // refresh count, zeroed by Launch, stays at 0.
    EXPECT_EQ(again.State(), VersionManager::UpdateState::UpToDate);
    EXPECT_EQ(refreshed, 0);

    // A later set replaces it; the one it replaced is gone at the next start.
    good.version = "1.0.2";
    // A new version text is not enough: the sequence must rise as well, here from 100 to 101.
    good.sequence = 101;
    good.packs["data.pack"] = Zip({{"Level.xml", "<Level>newer</Level>"}});
    good.WriteTo(site / "content", secret);
    EXPECT_TRUE(Update(again));
    EXPECT_EQ(again.State(), VersionManager::UpdateState::Updated) << again.LastError();
    EXPECT_EQ(Loaded("data", "Level"), "<Level>newer</Level>");
    Launch(url);
    EXPECT_EQ(Loaded("data", "Level"), "<Level>newer</Level>");
    // The title has now been carried over twice, from the shipped set to Content-100 and from
    // there to Content-101.
    EXPECT_EQ(Loaded("ui", "Title"), "shipped title");
    EXPECT_TRUE(fs::exists(data / "Content-101"));
    EXPECT_FALSE(fs::exists(data / "Content-100"));
}

// Each case starts from the good set and spoils one thing. The data folder is not wiped between
// cases, so a refusal that left something behind would disturb the next one. The sequence 0 case
// shows that 0 is refused even with no downloaded set installed.
TEST_F(ContentUpdate, RefusedSetsLeaveTheContentInUse) {
    FaultyServer server(site / "content");
    sign::PublicKey otherPub{};
    sign::SecretKey otherSecret{};
    sign::GenerateKeyPair(otherPub, otherSecret);
    using F = FaultyServer::Fault;
    struct Case {
        const char* what;
        std::function<void(Published&)> change;
        std::string faultPath;
        F fault;
        const char* error;  // a part of the logged reason
        bool tamper = false;  // one bit of data.pack flipped after signing
    } const cases[] = {
        {"a package changed after signing", {}, "", F::None, "does not match the manifest", true},
        {"signed by another key", [&](Published& p) { p.signer = &otherSecret; }, "", F::None, "signature does not verify"},
        {"no signature", [](Published& p) { p.unsigned_ = true; }, "", F::None, "no signed manifest"},
        {"a manifest of another version", [](Published& p) { p.manifestVersion = "9.9.9"; }, "", F::None, "the manifest is of version 9.9.9"},
        {"not newer than the set in use", [](Published& p) { p.sequence = 0; }, "", F::None, "is not newer"},
        {"a package missing", {}, "/Brambleway/IPhonePlayer/atlas.pack", F::NotFound, "atlas.pack"},
        {"no manifest", {}, "/Brambleway/IPhonePlayer/IPhonePlayer", F::NotFound, "GetRequestAbMain error:"},
        {"a manifest cut short", {}, "/Brambleway/IPhonePlayer/IPhonePlayer", F::CutAt, "GetRequestAbMain error:"},
        {"a version request that fails", {}, "/Brambleway/Version.xml", F::Error500, "Version.xml: Error: HTTP 500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Works on a copy, so one case's change does not reach the next.
        Published p = good;
        if (c.change) c.change(p);
        p.WriteTo(site / "content", secret);
        server.Clear();
        // The flip comes after WriteTo, when the manifest already holds the digest of the
        // unchanged bytes. The size stays the same, so the digest is what gives the change away.
        if (c.tamper) {
            std::string bytes = ReadAll(site / "content/Brambleway/IPhonePlayer/data.pack");
            bytes[bytes.size() / 2] ^= 1;
            WriteAll(site / "content/Brambleway/IPhonePlayer/data.pack", bytes);
        }
        // The 10 is the cut point for the shortened manifest. The other faults ignore it.
        if (!c.faultPath.empty()) server.Set(c.faultPath, c.fault, 10);
        const std::string before = DataVersionFile();

        VersionManager& v = Launch(server.Url());
        // The callback runs after a failure as well, so a caller waiting for it is not left
        // hanging.
        EXPECT_TRUE(Update(v));
        EXPECT_EQ(v.State(), VersionManager::UpdateState::Failed);
        EXPECT_NE(v.LastError().find(c.error), std::string::npos) << v.LastError();
        EXPECT_EQ(refreshed, 0);
        // An empty version means that no downloaded set is in use.
        EXPECT_EQ(v.versionLocalPersistent, "");
        EXPECT_EQ(Loaded("data", "Level"), "<Level>shipped</Level>");
        EXPECT_EQ(DataVersionFile(), before);
        EXPECT_FALSE(fs::exists(data / VersionManager::stagingFolderName));
    }
}

// Installs sequence 50, then offers 49 and 50 again. Both must fail, so equal counts as not newer.
TEST_F(ContentUpdate, AnOlderOrReplayedSetIsRefusedAfterAnUpdate) {
    FaultyServer server(site / "content");
    good.sequence = 50;
    good.WriteTo(site / "content", secret);
    VersionManager& v = Launch(server.Url());
    Update(v);
    ASSERT_EQ(v.State(), VersionManager::UpdateState::Updated) << v.LastError();

    // The shipped version's set, signed earlier, served again under a new version text.
    for (uint64_t seq : {uint64_t(49), uint64_t(50)}) {
        Published old = good;
        // The version text has to differ from the installed 1.0.1. With the same text the update
        // would end as up to date, and the sequence would not be put to the test.
        old.version = "1.0.1-rollback";
        old.sequence = seq;
        // Other bytes than the installed ones, so that a set wrongly accepted would show in the
        // text loaded at the end.
        old.packs["data.pack"] = Zip({{"Level.xml", "<Level>old</Level>"}});
        old.WriteTo(site / "content", secret);
        VersionManager& again = Launch(server.Url());
        Update(again);
        EXPECT_EQ(again.State(), VersionManager::UpdateState::Failed) << seq;
        EXPECT_NE(again.LastError().find("is not newer"), std::string::npos) << again.LastError();
        EXPECT_EQ(Loaded("data", "Level"), "<Level>downloaded</Level>");
    }
}

TEST_F(ContentUpdate, DownloadsCutAtRandomPointsLeaveTheOldContentLoading) {
    FaultyServer server(site / "content");
    // A fixed seed gives the same noise bytes on each run.
    std::mt19937 rng(20261224);
    std::string noise(20000, ' ');  // does not compress: room for many cut points
    for (char& ch : noise) ch = char(rng());
    good.packs["data.pack"] = Zip({{"Level.xml", "<Level>downloaded</Level>"}, {"Noise.txt", noise}});
    good.WriteTo(site / "content", secret);
    const std::string paths[] = {"/Brambleway/IPhonePlayer/data.pack", "/Brambleway/IPhonePlayer/atlas.pack",
                                 "/Brambleway/IPhonePlayer/IPhonePlayer"};
    // Eight rounds over three paths: data.pack and atlas.pack are cut three times each and the
    // manifest package twice.
    for (int i = 0; i < 8; ++i) {
        const std::string& path = paths[i % 3];
        const size_t size = fs::file_size(fs::path(site / "content") / path.substr(1));
        // The upper bound is size - 1, so at least one byte is missing. A cut at the full size
        // would be a complete download and the update would succeed. A cut at 0 sends headers and
        // no body.
        const size_t cut = std::uniform_int_distribution<size_t>(0, size - 1)(rng);
        SCOPED_TRACE(path + " cut at " + std::to_string(cut));
        server.Clear();
        server.Set(path, FaultyServer::Fault::CutAt, cut);
        VersionManager& v = Launch(server.Url());
        Update(v);
        EXPECT_EQ(v.State(), VersionManager::UpdateState::Failed);
        EXPECT_EQ(refreshed, 0);
        EXPECT_EQ(DataVersionFile(), "<none>");
        EXPECT_EQ(Loaded("data", "Level"), "<Level>shipped</Level>");
        // And so after the next start.
        Launch(server.Url());
        EXPECT_EQ(Loaded("data", "Level"), "<Level>shipped</Level>");
    }
    // The same set, served whole, is then accepted. The failed attempts must not have used up its
    // sequence or left anything in its way.
    server.Clear();
    VersionManager& v = Launch(server.Url());
    Update(v);
    EXPECT_EQ(v.State(), VersionManager::UpdateState::Updated) << v.LastError();
    EXPECT_EQ(Loaded("data", "Level"), "<Level>downloaded</Level>");
}

// Covers each stage of an update with an endless answer, and the package download with a stalled
// one too.
TEST_F(ContentUpdate, AnswersThatNeverEndAreCutOff) {
    FaultyServer server(site / "content");
    good.WriteTo(site / "content", secret);
    using F = FaultyServer::Fault;
    const std::pair<std::string, F> cases[] = {
        {"/Brambleway/Version.xml", F::Endless},
        {"/Brambleway/IPhonePlayer/IPhonePlayer", F::Endless},
        {"/Brambleway/IPhonePlayer/data.pack", F::Endless},
        {"/Brambleway/IPhonePlayer/data.pack", F::Stall},
    };
    for (const auto& [path, fault] : cases) {
        SCOPED_TRACE(path + (fault == F::Stall ? " stalled" : " endless"));
        server.Clear();
        server.Set(path, fault);
        VersionManager& v = Launch(server.Url());
        const auto t0 = std::chrono::steady_clock::now();
        Update(v);
        // Ten seconds is less than the 20 after which Update gives up, so an update that merely
        // outlasted the helper's wait cannot pass.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
        EXPECT_EQ(v.State(), VersionManager::UpdateState::Failed);
        EXPECT_EQ(Loaded("data", "Level"), "<Level>shipped</Level>");
        EXPECT_FALSE(fs::exists(data / VersionManager::stagingFolderName));
    }
}

// Damages an installed set behind the game's back and starts again. The two kinds of damage reach
// different checks: a shortened file fails on its size, while a flipped bit keeps the size and
// fails on the digest.
TEST_F(ContentUpdate, AnInstalledSetThatIsNoLongerWholeGivesWayToTheShippedOne) {
    FaultyServer server(site / "content");
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
        const char* why;
    } const cases[] = {
        {"cut short", [](const fs::path& f) { fs::resize_file(f, 10); }, "data.pack is missing or not its size"},
        {"a byte changed",
         [](const fs::path& f) {
             std::string b = ReadAll(f);
             b[b.size() / 2] ^= 1;
             WriteAll(f, b);
         },
         "data.pack does not match its signed digest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous round ended with sequence 101 installed, so without a wiped folder the set
        // with sequence 100 would be refused as not newer.
        fs::remove_all(data.Path());
        fs::create_directories(data.Path());
        // The end of the loop raises the version and the sequence, so both are put back for the
        // next round.
        good.version = "1.0.1";
        good.sequence = 100;
        good.packs["data.pack"] = Zip({{"Level.xml", "<Level>downloaded</Level>"}});
        good.WriteTo(site / "content", secret);
        VersionManager& v = Launch(server.Url());
        Update(v);
        ASSERT_EQ(v.State(), VersionManager::UpdateState::Updated) << v.LastError();
        c.damage(fs::path(data / "Content-100") / "data.pack");

        // The installed set is examined during the start, so the capture has to begin before
        // Launch.
        eng::LogCapture log;
        VersionManager& again = Launch(server.Url());
        EXPECT_EQ(again.versionLocalPersistent, "");
        EXPECT_TRUE(log.Contains(std::string("cannot be used (") + c.why + ")"));
        EXPECT_EQ(Loaded("data", "Level"), "<Level>shipped</Level>");
        // The broken set is not offered again as new; a newer one replaces it.
        EXPECT_EQ(again.SequenceLocal(), 100u);
        good.version = "1.0.2";
        good.sequence = 101;
        good.WriteTo(site / "content", secret);
        Update(again);
        EXPECT_EQ(again.State(), VersionManager::UpdateState::Updated) << again.LastError();
        EXPECT_EQ(Loaded("data", "Level"), "<Level>downloaded</Level>");
    }
}

// A signed set that breaks the game's own rules (tables that do not load, a package that does
// not open whole) is refused before it is switched in: after a restart it would be all there is.
TEST_F(ContentUpdate, ASetThatWouldNotLoadIsNeverSwitchedIn) {
    FaultyServer server(site / "content");
    // Must come before Launch, which hands the check to VersionManager. With it set, packages have
    // to hold real tables, which is why the fixture's tiny data.pack is replaced in every case
    // here.
    check = &DataManager::CheckContentFolder;
    struct Case {
        const char* what;
        std::string dataPack;
        const char* error;
    } const cases[] = {
        {"an empty data.pack", "", "data.pack does not open as a package"},
        {"a Level row with a negative chance",
         TablesPack([](auto& f) {
             // Finds the first row with this chance. The 11 replaced below is the length of
             // Chance="20", quotes included, and has to change if the searched text does.
             const size_t at = f["Level.xml"].find("Chance=\"20\"");
             f["Level.xml"].replace(at, 11, "Chance=\"-5\"");
         }),
         "attribute Chance: must be 1 to 1000, is -5"},
        {"no Level table", TablesPack([](auto& f) { f.erase("Level.xml"); }), "Level cannot be read"},
        {"an entry changed after it was packed", ZipWithADamagedEntry("Level.xml", std::string(4000, 'L')),
         "data.pack holds a damaged entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Published p = good;
        p.packs["data.pack"] = c.dataPack;
        // The bad package is signed and listed with its true size and digest, so the set passes
        // those checks and the refusal has to come from the content check.
        p.WriteTo(site / "content", secret);
        const std::string before = DataVersionFile();
        VersionManager& v = Launch(server.Url());
        Update(v);
        EXPECT_EQ(v.State(), VersionManager::UpdateState::Failed);
        // Two expectations: the first shows which stage refused the set, the second that it named
        // the right cause.
        EXPECT_NE(v.LastError().find("the new content cannot be used"), std::string::npos) << v.LastError();
        EXPECT_NE(v.LastError().find(c.error), std::string::npos) << v.LastError();
        EXPECT_EQ(refreshed, 0);
        EXPECT_EQ(v.versionLocalPersistent, "");
        EXPECT_EQ(DataVersionFile(), before);
        EXPECT_FALSE(fs::exists(data / VersionManager::stagingFolderName));
        EXPECT_EQ(Loaded("data", "Level"), "<Level>shipped</Level>");
    }
    // The unedited tables pass, which shows that the refusals above came from the edits. The
    // sequence is still 100, so a refused set does not use up its number.
    good.packs["data.pack"] = TablesPack();
    good.WriteTo(site / "content", secret);
    VersionManager& v = Launch(server.Url());
    Update(v);
    EXPECT_EQ(v.State(), VersionManager::UpdateState::Updated) << v.LastError();
}

// A set switched in before its tables were checked (or by a game that did not check them) does
// not stop the game from starting: the shipped set is used, and only a newer set replaces it.
TEST_F(ContentUpdate, AnInstalledSetWhoseTablesDoNotLoadGivesWayToTheShippedOne) {
    // No check is set for the first update, so a set with broken tables is switched in. The check
    // is then turned on for the next start, which has to find the fault in the installed folder.
    FaultyServer server(site / "content");
    good.packs["data.pack"] = TablesPack([](auto& f) {
        const size_t at = f["Level.xml"].find("Chance=\"20\"");
        f["Level.xml"].replace(at, 11, "Chance=\"-5\"");
    });
    good.WriteTo(site / "content", secret);
    VersionManager& v = Launch(server.Url());
    Update(v);
    ASSERT_EQ(v.State(), VersionManager::UpdateState::Updated) << v.LastError();

    check = &DataManager::CheckContentFolder;
    eng::LogCapture log;
    VersionManager& again = Launch(server.Url());
    EXPECT_EQ(again.versionLocalPersistent, "");
    // The message names the folder, the loader and the row, so the reason for falling back can be
    // read from the log.
    EXPECT_TRUE(log.Contains("Content-100 cannot be used (DataManager InitLevel error:Level row 1"));
    EXPECT_EQ(Loaded("data", "Level"), "<Level>shipped</Level>");
    EXPECT_EQ(again.SequenceLocal(), 100u);
    // Fails on the sequence, 100 against the remembered 100, although the installed set is not in
    // use.
    Update(again);  // the same set again: not newer
    EXPECT_EQ(again.State(), VersionManager::UpdateState::Failed);
    EXPECT_NE(again.LastError().find("is not newer"), std::string::npos) << again.LastError();

    good.version = "1.0.2";
    good.sequence = 101;
    good.packs["data.pack"] = TablesPack();
    good.WriteTo(site / "content", secret);
    Update(again);
    EXPECT_EQ(again.State(), VersionManager::UpdateState::Updated) << again.LastError();
    // One more start shows that the replacement passes the check made on installed sets, not just
    // the one made during an update.
    VersionManager& third = Launch(server.Url());
    EXPECT_EQ(third.versionLocalPersistent, "1.0.2");
}

TEST_F(ContentUpdate, AManifestListingNoPackagesSwitchesToTheSetInUseUnderTheNewVersion) {
    FaultyServer server(site / "content");
    // With no packages listed, everything is carried over from the set in use. It still counts as
    // an update: the version changes and a refresh is announced.
    good.packs.clear();
    good.WriteTo(site / "content", secret);
    VersionManager& v = Launch(server.Url());
    Update(v);
    EXPECT_EQ(v.State(), VersionManager::UpdateState::Updated) << v.LastError();
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(v.versionLocalPersistent, "1.0.1");
    EXPECT_EQ(Loaded("data", "Level"), "<Level>shipped</Level>");
    EXPECT_EQ(Loaded("ui", "Title"), "shipped title");
}

TEST_F(ContentUpdate, ASetDownloadedDuringADayIsAnnouncedOnceNoDayIsPlayed) {
    FaultyServer server(site / "content");
    good.WriteTo(site / "content", secret);
    bool dayInPlay = true;
    VersionManager& v = Launch(server.Url());
    // The gate returns true when a refresh may be announced. It captures the flag by reference, so
    // changing the flag below takes effect at the next frame.
    VersionManager::SetRefreshGate([&dayInPlay] { return !dayInPlay; });
    Update(v);
    // The state says Updated as soon as the set is switched in on disk. The announcement is a
    // separate step, which IsRefreshPending tracks.
    EXPECT_EQ(v.State(), VersionManager::UpdateState::Updated) << v.LastError();
    EXPECT_TRUE(v.IsRefreshPending());
    for (int i = 0; i < 5; ++i) world->Frame(1.f / 60);
    EXPECT_EQ(refreshed, 0) << "the running day's services were rebuilt under it";
    EXPECT_NE(DataVersionFile().find(">1.0.1</version>"), std::string::npos);  // a restart reads the new set
    dayInPlay = false;
    world->Frame(1.f / 60);
    EXPECT_EQ(refreshed, 1);
    EXPECT_FALSE(v.IsRefreshPending());
    // A further frame shows that the announcement is made once and not repeated for as long as the
    // gate stays open.
    world->Frame(1.f / 60);
    EXPECT_EQ(refreshed, 1);
}

// Updates share the staging folder: one asked while another is under way (checking or
// downloading) is refused at once, and the first runs to its end untouched.
TEST_F(ContentUpdate, ASecondUpdateWhileOneIsUnderWayIsRefused) {
    FaultyServer server(site / "content");
    good.WriteTo(site / "content", secret);
    // In the first round the second request comes before any frame has run. In the second round,
    // frames run until the package download has begun.
    for (bool whileDownloading : {false, true}) {
        SCOPED_TRACE(whileDownloading ? "while downloading" : "while checking");
        // The previous round installed this very set. Without wiping the folder, the update would
        // end as up to date and download nothing.
        fs::remove_all(data.Path());
        fs::create_directories(data.Path());
        server.Clear();
        VersionManager& v = Launch(server.Url());
        int firstDone = 0;
        v.UpdateAssetVersion([&firstDone] { ++firstDone; });
        // One deadline covers both loops, so the round as a whole is limited to 20 seconds.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (whileDownloading && !v.IsDownloading() && std::chrono::steady_clock::now() < until) {
            world->Frame(1.f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(v.IsUpdating());
        bool secondDone = false;
        v.UpdateAssetVersion([&secondDone] { secondDone = true; });
        // A refusal calls back inside the call itself, with no frame in between.
        EXPECT_TRUE(secondDone) << "the refused update was not told";
        while (v.IsUpdating() && std::chrono::steady_clock::now() < until) {
            world->Frame(1.f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The refused request must not overwrite the state or the outcome of the one under way.
        EXPECT_EQ(v.State(), VersionManager::UpdateState::Updated) << v.LastError();
        EXPECT_EQ(firstDone, 1);
        EXPECT_EQ(refreshed, 1);
        // One request for each path proves that the refused update sent none of its own and did
        // not make the first one start over. The counts are per round because Clear resets them.
        for (const char* path : {"/Brambleway/Version.xml", "/Brambleway/IPhonePlayer/IPhonePlayer", "/Brambleway/IPhonePlayer/data.pack"})
            EXPECT_EQ(server.Asked(path), 1) << path;
        EXPECT_EQ(Loaded("data", "Level"), "<Level>downloaded</Level>");
        EXPECT_FALSE(fs::exists(data / VersionManager::stagingFolderName));
    }
}

TEST_F(ContentUpdate, WithoutAServerOrKeyTheUpdateFailsAndSaysWhy) {
    VersionManager& v = Launch("");
    bool called = false;
    v.UpdateAssetVersion([&called] { called = true; });
    // With no server there is nothing to wait for, so the callback comes within the call. That is
    // why this part does not use the Update helper, which expects the answer later.
    EXPECT_TRUE(called);
    EXPECT_EQ(v.State(), VersionManager::UpdateState::Failed);
    EXPECT_NE(v.LastError().find("no content server"), std::string::npos);

    FaultyServer server(site / "content");
    good.WriteTo(site / "content", secret);
    // The key is removed from the shipped folder before the next Launch. The server and the set
    // are good, so the missing key is the one reason left to fail.
    fs::remove(shipped / VersionManager::contentKeyName);
    VersionManager& w = Launch(server.Url());
    Update(w);
    EXPECT_EQ(w.State(), VersionManager::UpdateState::Failed);
    EXPECT_NE(w.LastError().find("ContentKey.pub"), std::string::npos) << w.LastError();
    EXPECT_EQ(Loaded("data", "Level"), "<Level>shipped</Level>");
}

// The loading screen of the settings' update says how it ended, in the display language, until the
// player has read it ("Up to date", "Updated to 1.0.1", or why it failed); its button cancels a
// download under way, leaving the set in use as it was.
TEST_F(ContentUpdate, TheLoadingScreenCancelsADownloadAndSaysHowTheUpdateEnded) {
    FaultyServer server(site / "content");
    good.WriteTo(site / "content", secret);
    // The real tables are loaded because the screen's words are compared in both languages below.
    FileTableSource tables(std::string(BW_SOURCE_DIR) + "/content/data");
    ASSERT_TRUE(DataManager::Init(tables)) << DataManager::LastError();
    RegisterScreenComponents();
    using F = FaultyServer::Fault;
    // One row for each way an update can end. A cancelled update has the state Failed, yet the
    // screen closes without showing a failure, so the expected state and the expected display are
    // given separately.
    struct Case {
        const char* what;
        std::string faultPath;
        F fault;
        bool cancel;  // pressed while the package downloads
        VersionManager::UpdateState end;
        bool failureShown;
        bool english;
        const char* said;  // the screen's words at the end; "" when it closed
        bool again = false;  // asked a second time, after the set was switched in
    } const cases[] = {
        {"a download cancelled", "/Brambleway/IPhonePlayer/data.pack", F::Stall, true, VersionManager::UpdateState::Failed, false,
         true, ""},
        {"a download that fails", "/Brambleway/IPhonePlayer/atlas.pack", F::NotFound, false, VersionManager::UpdateState::Failed,
         true, true, "The update did not finish. The game keeps the content it has.\nThe content server could not hand out the update."},
        {"a check that fails, in Chinese", "/Brambleway/Version.xml", F::Error500, false, VersionManager::UpdateState::Failed,
         true, false, "更新没有完成，游戏继续使用现有内容。\n内容服务器没能提供更新。"},
        {"a set switched in", "", F::None, false, VersionManager::UpdateState::Updated, false, true, "Updated to 1.0.1"},
        {"nothing newer, in Chinese", "", F::None, false, VersionManager::UpdateState::UpToDate, false, false, "已是最新内容",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataManager::SetLanguage(c.english ? DataManager::Language::English : DataManager::Language::ChineseSimplified);
        server.Clear();
        if (!c.faultPath.empty()) server.Set(c.faultPath, c.fault);
        // Every case starts without a downloaded set, so the one set published above is new each
        // time.
        fs::remove_all(data.Path());
        fs::create_directories(data.Path());
        VersionManager& v = Launch(server.Url());
        // Launch has just built a new world, so the screens have to be created again in it.
        UIManager::Create(*world, {}, {SourceTemplate("ui", "UILoading")});
        world->Frame(1.f / 60);
        UILoading* screen = nullptr;
        eng::Button* button = nullptr;
        // An ASSERT inside a lambda leaves the lambda and not the test. The caller therefore
        // checks the screen pointer again before using it.
        const auto update = [&] {
            UISetting::StartContentUpdate();
            ASSERT_TRUE(UIManager::IsOpen(UIType::UILoading));
            screen = dynamic_cast<UILoading*>(UIManager::GetUI(UIType::UILoading));
            ASSERT_NE(screen, nullptr);
            button = screen->GetNode().Find("BtnCancel")->Get<eng::Button>();
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (v.IsUpdating() && std::chrono::steady_clock::now() < until) {
                world->Frame(1.f / 60);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // Waits for the staging folder as well as the download, so that cancelling has
                // something to clean up. The stalled package keeps the download open long enough
                // for the click to land.
                if (c.cancel && v.IsDownloading() && fs::exists(data / VersionManager::stagingFolderName)) button->Click();
            }
            // One more frame after the update has ended, so the screen can take up the outcome
            // before it is examined.
            world->Frame(1.f / 60);
        };
        // The first pass installs the set and the click closes its message. The second pass then
        // finds the same version and reports that nothing is newer.
        if (c.again) {
            update();
            ASSERT_EQ(v.State(), VersionManager::UpdateState::Updated) << v.LastError();
            button->Click();
        }
        update();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(v.State(), c.end) << v.LastError();
        if (c.cancel) {
            EXPECT_NE(v.LastError().find("cancelled"), std::string::npos) << v.LastError();
        }
        // Tests the first character of the expected words: an empty string means that the screen
        // should have closed by itself.
        EXPECT_EQ(UIManager::IsOpen(UIType::UILoading), *c.said != 0);
        EXPECT_EQ(screen->ShowsFailure(), c.failureShown);
        EXPECT_FALSE(fs::exists(data / VersionManager::stagingFolderName));
        if (c.end == VersionManager::UpdateState::Failed) {
            EXPECT_EQ(v.versionLocalPersistent, "");
            EXPECT_EQ(Loaded("data", "Level"), "<Level>shipped</Level>");
        }
        if (*c.said) {
            EXPECT_EQ(screen->GetNode().Find("Text")->Get<eng::Label>()->Text, c.said);
            EXPECT_EQ(screen->GetNode().Find("BtnCancel/Text")->Get<eng::Label>()->Text, c.english ? "OK" : "确定");
            // With the update over, frames alone must not close the screen. Only then is the
            // button pressed, which now confirms the message instead of cancelling.
            for (int i = 0; i < 3; ++i) world->Frame(1.f / 60);
            EXPECT_TRUE(UIManager::IsOpen(UIType::UILoading)) << "the outcome went before it could be read";
            button->Click();
            EXPECT_FALSE(UIManager::IsOpen(UIType::UILoading));
        }
    }
    // The fixture's Reset does not cover DataManager, so its tables and language are cleared here
    // and do not carry over to the next test.
    DataManager::ResetForTests();
}

// The whole game over a content server: a set downloaded while a board is in play (shown, or only
// prepared) waits; once none is, the game reloads its tables and its profile from the new set.
TEST_F(ContentUpdate, TheGameReloadsItsTablesAndProfileFromANewSetOnceNoBoardIsInPlay) {
    // The game boots from a copy of the shipped content, because the content key in it has to be
    // this test's public key for the set to verify.
    fixture::TempDir game;
    fs::create_directories(fs::path(game.Path()) / "Android");
    fs::copy_file(fs::path(BW_SHIPPED_DIR) / "Version.xml", game / "Version.xml");
    for (auto& e : fs::directory_iterator(fs::path(BW_SHIPPED_DIR) / "Android"))
        fs::copy_file(e.path(), fs::path(game.Path()) / "Android" / e.path().filename());
    WriteAll(game / VersionManager::contentKeyName, sign::ToHex(pub.data(), pub.size()) + "\n");
    good.packs.clear();
    good.packs["data.pack"] = TablesPack([](auto& f) {
        const size_t at = f["Level.xml"].find("Chance=\"20\"");  // day 1's row
        // The value 33 differs from the shipped 20, so reading this one cell later tells which set
        // the tables came from.
        f["Level.xml"].replace(at, 11, "Chance=\"33\"");
    });
    good.WriteTo(site / "content", secret);
    FaultyServer server(site / "content");

    // SetUp has already prepared services for the smaller tests. They are reset because GameApp
    // sets up its own from the options below.
    ResetAppServices();
    eng::World w;
    eng::HeadlessPlatform platform;
    w.SetPlatform(&platform);
    {
        // The inner block destroys the app while the world and its platform still exist.
        GameApp app(w);
        GameApp::Options o;
        o.contentDir = game.Path();
        o.dataDir = data.Path();
        o.contentServerUrl = server.Url();
        ASSERT_TRUE(app.Boot(o)) << app.Error();
        // The listener is added after Boot, so the profile read during the start is not counted
        // and the expected total is exactly 1.
        int profileReads = 0;
        EventManager::AddEventListener(EventName::UserInfoInited, CommonEvent(this, 2, [&profileReads](void*) { ++profileReads; }));
        ASSERT_NE(app.StartDay(1), nullptr);
        VersionManager& v = *VersionManager::Instance;
        v.UpdateAssetVersion(nullptr);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (v.IsUpdating() && std::chrono::steady_clock::now() < until) {
            w.Frame(1.f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(v.State(), VersionManager::UpdateState::Updated) << v.LastError();
        GameController& gc = *GameController::Instance;
        // Runs a few frames and checks that the refresh is still pending, and that neither the
        // tables nor the profile have been read again.
        const auto stillWaits = [&](const char* when) {
            SCOPED_TRACE(when);
            for (int i = 0; i < 3; ++i) w.Frame(1.f / 60);
            EXPECT_TRUE(v.IsRefreshPending());
            EXPECT_EQ(DataManager::GetLevelData(0)->cfg.Chance, 20);
            EXPECT_EQ(profileReads, 0);
        };
        stillWaits("a board shown");
        gc.ClearGame();
        // No frame runs between clearing the shown board and preparing the next. A frame in that
        // gap would find no board in play and let the refresh through too early.
        gc.ReadyNewGamePanel(true);
        ASSERT_EQ(gc.CurrentGame(), nullptr);
        ASSERT_NE(gc.PreparedGame(), nullptr);
        stillWaits("a board prepared");
        gc.ClearGame();
        // A single frame is enough for the pending refresh to be announced and for the tables and
        // the profile to be reloaded.
        w.Frame(1.f / 60);
        EXPECT_FALSE(v.IsRefreshPending());
        EXPECT_EQ(DataManager::GetLevelData(0)->cfg.Chance, 33);
        EXPECT_EQ(profileReads, 1);
    }
    // The platform is declared after the world and so is destroyed before it. Unhooking it here
    // keeps the world from holding a pointer to a dead object.
    w.SetPlatform(nullptr);
    ResetAppServices();
}

}  // namespace
