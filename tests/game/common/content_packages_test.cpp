/*
 * Checks how packed game content is found, read, kept and refused, using real zip files in two
 * temporary folders, one for shipped and one for downloaded content. The fixture builds the
 * packages and resets the managers' static state around each test, because instances, caches and
 * event handlers are shared by the process. A version manager picks the folder and announces it
 * with an event; an asset manager opens packages from that folder on request and remembers
 * successes as well as failures.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

#include "engine/content/DeviceInfo.h"
#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/scene/EngineComponents.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "game/common/AssetPackManager.h"
#include "game/common/EventManager.h"
#include "game/common/PathManager.h"
#include "game/common/VersionManager.h"
#include "tests/engine/content/ZipFixture.h"

using eng::DeviceInfo;

namespace {

// Parent folders are made first because an output stream does not create them. The stream is a
// temporary that closes at the end of its statement, so the text is written out before the
// function returns.
void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

class ContentPackagesTest : public ::testing::Test {
protected:
    // The folders are set and the listener is added after the resets, so that no reset can undo
    // them.
    void SetUp() override {
        eng::Log::SetQuiet(true);
        eng::RegisterEngineComponents();
        RegisterContentServiceComponents();
        EventManager::ResetForTests();
        AssetPackManager::ResetForTests();
        VersionManager::ResetForTests();
        DeviceInfo::ResetForTests();
        DeviceInfo::SetShippedDir(shipped.Path());
        DeviceInfo::SetDataDir(data.Path());
        std::filesystem::create_directories(shipped / "Android");
        ASSERT_TRUE(fixture::WriteZip(shipped / "Android/data.pack", {{"Level.xml", "<Level>android</Level>"}, {"Prop.xml", "<Prop/>"}}));
        ASSERT_TRUE(fixture::WriteZip(shipped / "Android/ui.pack",
                                      {{"panel.png", fixture::TinyPng(4, 4)},
                                       {"Button.tmpl", "<template><node name=\"Button\" size=\"300,90\"/></template>"},
                                       {"Screen.tmpl", "<template><node name=\"Screen\"><instance template=\"Button\" name=\"Ok\"/></node></template>"}}));
        // The folder part of the entry is the atlas tag and the file name without its extension is
        // the picture, so this one is asked for as ui_icons:coin.
        ASSERT_TRUE(fixture::WriteZip(shipped / "Android/atlas.pack", {{"ui_icons/coin.png", fixture::TinyPng(8, 8)}}));
        // The flag is sampled inside the handler, because a later look could not tell whether
        // IsInited was set before or after the event.
        EventManager::AddEventListener(EventName::AssetPackInited, CommonEvent(this, 1, [this](void*) {
                                           ++inited;
                                           initedFlagDuringEvent = VersionManager::IsInited;
                                       }));
    }
    void TearDown() override {
        // The world goes first, so that its components are destroyed while the event bus and the
        // static state are still as the test left them.
        world.reset();
        EventManager::ResetForTests();
        AssetPackManager::ResetForTests();
        VersionManager::ResetForTests();
        DeviceInfo::ResetForTests();
        eng::Templates::SetResolver(nullptr);
    }

    AssetPackManager& MakeManager() { return world->CreateNode("AssetPackManager")->Add<AssetPackManager>(); }
    // The scope holds the creation hook back until this function returns. With Enable true, the
    // version files have been read and the event sent by the time the caller has the reference;
    // with false, no event goes out until a frame runs.
    VersionManager& MakeVersion(bool enable = true) {
        eng::Node* n = world->CreateNode("VersionManager");
        eng::World::ConstructionScope scope(*world);  // Enable is set before the creation hook, as a template would
        auto& v = n->Add<VersionManager>();
        v.Enable = enable;
        return v;
    }

    // shipped plays the content installed with the game, data the downloaded set. Both are
    // declared before world, so they outlive it.
    fixture::TempDir shipped, data;
    std::unique_ptr<eng::World> world = std::make_unique<eng::World>();
    int inited = 0;
    bool initedFlagDuringEvent = false;
};

TEST_F(ContentPackagesTest, APackageIsReadOnceKeptUntilUnloadAndItsExtensionIgnored) {
    auto& m = MakeManager();
    EXPECT_EQ(AssetPackManager::Instance, &m);
    EXPECT_EQ(m.GetNode().Parent(), &world->PersistentRoot());
    // The counter is shared by the process, so the checks below compare with its value here
    // instead of expecting fixed totals.
    const uint64_t before = eng::Package::FilesRead();
    auto level = m.GetAsset<eng::TextAsset>("data", "Level", ".xml");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->text, "<Level>android</Level>");
    EXPECT_TRUE(AssetPackManager::IsLoaded("data"));
    // The cached package serves even when its file is gone.
    std::filesystem::rename(shipped / "Android/data.pack", shipped / "Android/data.moved");
    // Prop.xml is found although .whatever was asked for, so the extension takes no part in the
    // look-up.
    EXPECT_NE(m.GetAsset<eng::TextAsset>("data", "Prop", ".whatever"), nullptr);
    EXPECT_EQ(eng::Package::FilesRead(), before + 1);

    m.Unload("data", false);
    EXPECT_FALSE(AssetPackManager::IsLoaded("data"));
    EXPECT_EQ(level->text, "<Level>android</Level>");  // assets handed out stay valid
    {
        eng::LogCapture cap;
        EXPECT_EQ(m.GetAsset<eng::TextAsset>("data", "Level", ".xml"), nullptr);
        EXPECT_TRUE(cap.Contains("Package Open error: cannot read"));
    }
    EXPECT_FALSE(AssetPackManager::IsLoaded("data"));
    // A failed open is remembered: later requests neither read nor report it again, until the
    // package is unloaded or the content is refreshed.
    std::filesystem::rename(shipped / "Android/data.moved", shipped / "Android/data.pack");
    {
        eng::LogCapture cap;
        EXPECT_EQ(m.GetAsset<eng::TextAsset>("data", "Level", ".xml"), nullptr);
        EXPECT_FALSE(cap.Contains("Package Open error"));
    }
    EXPECT_EQ(eng::Package::FilesRead(), before + 1);
    // Unloading a tag that holds only a remembered failure clears that failure. The next request
    // then reads the file a second time, giving before + 2.
    m.Unload("data", false);
    EXPECT_NE(m.GetAsset<eng::TextAsset>("data", "Level", ".xml"), nullptr);
    EXPECT_EQ(eng::Package::FilesRead(), before + 2);
    m.Unload("data", false);
    std::filesystem::rename(shipped / "Android/data.pack", shipped / "Android/data.moved");
    EXPECT_EQ(m.GetAsset<eng::TextAsset>("data", "Level", ".xml"), nullptr);
    std::filesystem::rename(shipped / "Android/data.moved", shipped / "Android/data.pack");
    EventManager::SendEvent(EventName::AssetPackRefreshed);
    EXPECT_NE(m.GetAsset<eng::TextAsset>("data", "Level", ".xml"), nullptr);
}

TEST_F(ContentPackagesTest, NamesFromOutsideNeverLeaveTheirFolder) {
    auto& m = MakeManager();
    // Packages are looked for in shipped/Android, so ../secret would lead to this very file. As it
    // exists, the null result comes from the name check and not from a missing file.
    WriteText(shipped / "secret.pack", "");
    struct Case {
        const char* tag;
        const char* name;
    };
    const Case cases[] = {{"../secret", "x"}, {"..", "Android/data"}, {"data", "../../x"}, {"a/b", "Level"}, {"", "Level"}, {"data", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " " + c.name);
        eng::LogCapture cap;
        EXPECT_EQ(m.GetAsset<eng::TextAsset>(c.tag, c.name), nullptr);
        EXPECT_TRUE(cap.Contains("AssetPackManager GetAsset error: bad name"));
    }
    EXPECT_EQ(m.LoadFromFile("../secret.pack"), nullptr);
    EXPECT_TRUE(AssetPackManager::LoadedTags().empty());
    std::vector<uint8_t> png;
    // A picture name is split at the colon into tag and picture, so each half is tried with a
    // parent step.
    EXPECT_FALSE(AssetPackManager::ProvidePicture("../ui:panel", png));
    EXPECT_FALSE(AssetPackManager::ProvidePicture("ui:../panel", png));
}

TEST_F(ContentPackagesTest, TemplatesPicturesAndInstancesComeFromThePackages) {
    auto& m = MakeManager();
    auto screen = m.GetAsset<eng::Template>("ui", "Screen", ".tmpl");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(m.GetAsset<eng::Template>("ui", "Screen"), screen);  // read once
    eng::Node* n = eng::Templates::Instantiate(*screen, nullptr);
    ASSERT_NE(n, nullptr);
    ASSERT_NE(n->Find("Ok"), nullptr);  // the instance's template was found in the same package
    // The size is written only in Button, so finding it on Ok proves that the instance was built
    // from that template.
    EXPECT_EQ(n->Find("Ok")->Size(), (eng::Vec2{300, 90}));

    std::vector<uint8_t> png;
    EXPECT_TRUE(AssetPackManager::ProvidePicture("ui:panel", png));
    EXPECT_EQ(png.size(), fixture::TinyPng(4, 4).size());
    png.clear();
    EXPECT_TRUE(AssetPackManager::ProvidePicture("panel", png));  // a plain name: the loaded packages
    EXPECT_FALSE(AssetPackManager::ProvidePicture("nothing", png));
}

TEST_F(ContentPackagesTest, AnAtlasArrivesAFrameLaterAndThePackageIsLetGo) {
    auto& m = MakeManager();
    eng::LogCapture cap;
    std::shared_ptr<const eng::Atlas> got;
    int calls = 0;
    m.OnAtlasRequested("ui_icons", [&](std::shared_ptr<const eng::Atlas> a) {
        got = std::move(a);
        ++calls;
    });
    EXPECT_TRUE(cap.Contains("OnAtlasRequested:ui_icons"));
    EXPECT_EQ(calls, 0);
    world->RunFrames(1, 1.f / 60);
    // Loading takes real time as well as frames, so the loop alternates a 5 ms sleep with one
    // frame. It stops at the first call and gives up after 400 turns, about two seconds of
    // sleeping.
    for (int i = 0; i < 400 && calls == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        world->RunFrames(1, 1.f / 60);
    }
    ASSERT_EQ(calls, 1);
    ASSERT_NE(got, nullptr);
    EXPECT_NE(got->Picture("coin"), nullptr);
    EXPECT_FALSE(AssetPackManager::IsLoaded("atlas"));

    // The renderer's picture look-up reads an atlas at once: a tag without a package is an atlas tag.
    eng::Atlases::Clear();
    std::vector<uint8_t> png;
    // The atlases were just cleared and no frame runs here, so success means the look-up read the
    // atlas itself. The Find below shows that it was registered again.
    EXPECT_TRUE(AssetPackManager::ProvidePicture("ui_icons:coin", png));
    EXPECT_EQ(png.size(), fixture::TinyPng(8, 8).size());
    EXPECT_NE(eng::Atlases::Find("ui_icons"), nullptr);
    EXPECT_FALSE(AssetPackManager::ProvidePicture("ui_icons:nothing", png));
    EXPECT_FALSE(AssetPackManager::ProvidePicture("no_such_tag:coin", png));
    EXPECT_TRUE(cap.Contains("AssetPackManager GetAsset error: no package or atlas no_such_tag"));

    calls = 0;
    // An unknown atlas must still be answered, or the caller would go on waiting. got holds the
    // earlier atlas until then, so the null check below proves that the callback delivered null.
    m.OnAtlasRequested("nope", [&](std::shared_ptr<const eng::Atlas> a) {
        got = std::move(a);
        ++calls;
    });
    for (int i = 0; i < 400 && calls == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        world->RunFrames(1, 1.f / 60);
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, nullptr);
    EXPECT_TRUE(cap.Contains("AssetPackManager OnAtlasRequested error: no atlas nope"));
}

TEST_F(ContentPackagesTest, LocalVersionsDecideTheAssetsFolder) {
    struct Case {
        const char* name;
        const char* shippedVersion;     // null: no file
        const char* persistentVersion;  // null: no file
        DeviceInfo::PlatformKind platform;
        const char* streaming;
        const char* persistent;
        bool usesData;
        const char* error;  // an expected error line part, or null
    };
    // Without a usable shipped file the version is 0.0.0 and one error is logged, while a missing
    // download is normal and logs none. A damaged download is reported but counts as absent. The
    // downloaded row sets 1.0.10 against 1.0.2, a pair that plain text comparison would order the
    // other way round, as the character 1 sorts before 2.
    const Case cases[] = {
        {"nothing shipped", nullptr, nullptr, DeviceInfo::PlatformKind::Desktop, "0.0.0", "", false, "Version.xml is not exsit!"},
        {"shipped only", "<version>1.0.2</version>", nullptr, DeviceInfo::PlatformKind::Desktop, "1.0.2", "", false, nullptr},
        {"shipped on iOS", "<version>1.0.2</version>\n", nullptr, DeviceInfo::PlatformKind::IPhonePlayer, "1.0.2", "", false, nullptr},
        {"downloaded", "<version>1.0.2</version>", "<version>1.0.10</version>", DeviceInfo::PlatformKind::Desktop, "1.0.2", "1.0.10", true,
         nullptr},
        {"damaged download", "<version>1.0.2</version>", "<version>1.0", DeviceInfo::PlatformKind::Desktop, "1.0.2", "", false,
         "is not a version file"},
        {"damaged shipped", "<versio>1</versio>", nullptr, DeviceInfo::PlatformKind::Desktop, "0.0.0", "", false, "is not a version file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(shipped / "Version.xml");
        std::filesystem::remove(data / "Version.xml");
        if (c.shippedVersion) WriteText(shipped / "Version.xml", c.shippedVersion);
        if (c.persistentVersion) WriteText(data / "Version.xml", c.persistentVersion);
        DeviceInfo::SetPlatform(c.platform);
        // Replacing the world destroys the previous row's managers, and only then is the static
        // state reset for the new ones. The fixture's listener stays on the bus, so its counter is
        // cleared by hand.
        world = std::make_unique<eng::World>();
        VersionManager::ResetForTests();
        inited = 0;
        eng::LogCapture cap;
        auto& v = MakeVersion();
        auto& m = MakeManager();
        EXPECT_EQ(VersionManager::Instance, &v);
        EXPECT_EQ(v.GetNode().Parent(), &world->PersistentRoot());
        EXPECT_TRUE(VersionManager::IsInited);
        EXPECT_EQ(inited, 1);
        EXPECT_TRUE(initedFlagDuringEvent);
        EXPECT_EQ(v.versionLocalStreaming, c.streaming);
        EXPECT_EQ(v.versionLocalPersistent, c.persistent);
        EXPECT_TRUE(cap.Contains(shipped / "Version.xml"));
        EXPECT_TRUE(cap.Contains(std::string("versionLocalStreaming:") + c.streaming));
        EXPECT_TRUE(cap.Contains(std::string("versionLocalPersistent:") + c.persistent));
        if (c.error) {
            ASSERT_EQ(cap.Errors().size(), 1u);
            EXPECT_NE(cap.Errors()[0].find(c.error), std::string::npos) << cap.Errors()[0];
        } else {
            // The streamed message is evaluated only when the check fails, so the first error is
            // not indexed while the list is empty.
            EXPECT_TRUE(cap.Errors().empty()) << cap.Errors()[0];
        }
        const std::string expected = c.usesData ? data.Path()
                                     : c.platform == DeviceInfo::PlatformKind::IPhonePlayer ? PathManager::DirIos()
                                                                                             : PathManager::DirAndroid();
        EXPECT_EQ(m.GetAssetsPath(), expected);
        // These frames let the start hooks run, which is where a second event would come from.
        world->RunFrames(2, 1.f / 60);
        EXPECT_EQ(inited, 1);  // the start hook sends nothing more
    }
    EXPECT_EQ(PathManager::DirAndroid(), shipped / "Android");
    EXPECT_EQ(PathManager::DirIos(), shipped / "IPhonePlayer");
}

// A version file that is a FIFO, a folder or far too large is refused at once with an error line:
// a damaged download counts as none, a damaged shipped one as version 0.0.0.
TEST_F(ContentPackagesTest, VersionFilesThatAreNoRegularFilesOrTooLargeAreRefusedWithoutWaiting) {
    WriteText(shipped / "Version.xml", "<version>1.0.2</version>");
    struct Case {
        const char* name;
        bool inData;
        std::function<void(const std::string&)> make;
        const char* streaming;
        const char* error;
    };
    // Opening a FIFO for reading normally blocks until a writer appears, and there is none here,
    // so a reader that simply opened the file would hang the test.
    const Case cases[] = {
        {"download is a FIFO", true, [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "1.0.2", "is not a regular file"},
        {"download is a folder", true, [](const std::string& p) { std::filesystem::create_directories(p); }, "1.0.2", "is not a regular file"},
        {"shipped is huge", false,
         [](const std::string& p) {
             std::filesystem::remove(p);
             { std::ofstream f(p); }
             // Resizing takes the empty file to one byte over the limit without writing any
             // content, which is the smallest size that must be refused.
             std::filesystem::resize_file(p, VersionManager::kMaxVersionFileBytes + 1);
         },
         "0.0.0", "is larger than 64 KiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (c.inData ? data : shipped) / "Version.xml";
        c.make(path);
        world = std::make_unique<eng::World>();
        VersionManager::ResetForTests();
        eng::LogCapture cap;
        auto& v = MakeVersion();
        EXPECT_EQ(v.versionLocalStreaming, c.streaming);
        EXPECT_EQ(v.versionLocalPersistent, "");
        ASSERT_EQ(cap.Errors().size(), 1u);
        EXPECT_NE(cap.Errors()[0].find(path + " " + c.error), std::string::npos) << cap.Errors()[0];
        // remove_all copes with the folder row as well as with files. The good shipped version is
        // then restored, because one row replaces it.
        std::filesystem::remove_all(path);
        WriteText(shipped / "Version.xml", "<version>1.0.2</version>");
    }
}

TEST_F(ContentPackagesTest, ADownloadedSetServesPackagesLoadedAfterIt) {
    WriteText(data / "Version.xml", "<version>2.0.0</version>");
    ASSERT_TRUE(fixture::WriteZip(data / "data.pack", {{"Level.xml", "<Level>downloaded</Level>"}}));
    // The version manager has to exist before the first package request, because it decides which
    // folder that request reads.
    MakeVersion();
    auto& m = MakeManager();
    EXPECT_EQ(m.GetAsset<eng::TextAsset>("data", "Level")->text, "<Level>downloaded</Level>");
    // Packages the download did not bring are not found in the shipped folder any more.
    eng::LogCapture cap;
    EXPECT_EQ(m.GetAsset<eng::Template>("ui", "Button"), nullptr);
    // ui.pack does exist in the shipped folder, so the path in this error shows that the data
    // folder was the one tried.
    EXPECT_TRUE(cap.Contains("Package Open error: cannot read " + data / "ui.pack"));
}

// Listeners are told to go on even when versions are not handled. The event then comes with the
// first frame instead of at creation, and with IsInited still false, so a handler can tell the two
// cases apart.
TEST_F(ContentPackagesTest, DisabledVersionHandlingOnlySendsTheEventFromItsStartHook) {
    WriteText(shipped / "Version.xml", "<version>1.0.0</version>");
    eng::LogCapture cap;
    auto& v = MakeVersion(false);
    EXPECT_EQ(inited, 0);
    EXPECT_TRUE(v.versionLocalStreaming.empty());
    world->RunFrames(1, 1.f / 60);
    EXPECT_EQ(inited, 1);
    EXPECT_FALSE(VersionManager::IsInited);
    EXPECT_FALSE(cap.Contains("versionLocalStreaming:"));
}

TEST_F(ContentPackagesTest, ResourcesModeReadsLooseFiles) {
    eng::Node* n = world->CreateNode("AssetPackManager");
    AssetPackManager* m = nullptr;
    {
        // Type has to be set before the creation hook runs at the end of this scope, or the hook
        // would work with the default type.
        eng::World::ConstructionScope scope(*world);
        m = &n->Add<AssetPackManager>();
        m->Type = AssetPackManager::AssetLoadType::Resources;
    }
    // Loose files lie under Resources by tag, then name and extension: ui, Hello and .tmpl give
    // ui/Hello.tmpl.
    WriteText(shipped / "Resources/ui/Hello.tmpl", "<template><node name=\"Hello\"/></template>");
    WriteText(shipped / "Resources/data/Level.xml", "<Level>loose</Level>");
    EXPECT_EQ(m->GetAsset<eng::TextAsset>("data", "Level", ".xml")->text, "<Level>loose</Level>");
    auto t = m->GetAsset<eng::Template>("ui", "Hello", ".tmpl");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Name(), "Hello.tmpl");
    EXPECT_FALSE(AssetPackManager::IsLoaded("data"));
    EXPECT_FALSE(eng::Atlases::HasProvider());  // no atlas requests without packages
}

}  // namespace
