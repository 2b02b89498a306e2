/*
 * Boots the whole game on a headless platform, from the shipped content or an altered copy of it,
 * and checks what a start does with good, faulty, missing and downloaded content. Most tests
 * follow one path: prepare folders, attach a platform to a world, boot the app on a content folder
 * and a data folder, run frames and look at the game's services. Those services are process-wide,
 * so the fixture resets them around each test, and the app is closed before the platform is
 * detached. Further tests cover the camera fit, sound loading, the first-frame log line and day
 * codes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioClips.h"
#include "engine/core/Log.h"
#include "engine/platform/headless/HeadlessPlatform.h"
#include "engine/render/Camera2D.h"
#include "engine/scene/World.h"
#include "game/app/FirstFrameClock.h"
#include "engine/storage/DataFolderLock.h"
#include "engine/content/ContentManifest.h"
#include "game/app/GameApp.h"
#include "game/common/VersionManager.h"
#include "game/data/DataManager.h"
#include "game/board/Game.h"
#include "game/common/SoundManager.h"
#include "game/pieces/Unit.h"
#include "game/run/GameController.h"
#include "game/screens/UIDayCode.h"
#include "game/screens/UIStart.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIType.h"
#include "tests/engine/audio/AudioFixtures.h"
#include "tests/game/app/AppFixture.h"
#include "tests/engine/content/ZipFixture.h"

namespace fs = std::filesystem;

namespace {

// Read in binary, so the bytes come back as they are on disk; the content test hashes a package
// read this way. A file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The shipped content of the build, copied, with the data package remade from the source tables
// after `edit` has changed them.
struct ShippedCopy {
    // The process id keeps test processes that run side by side out of each other's copies.
    fs::path dir = fs::temp_directory_path() / ("bw_app_" + std::to_string(::getpid()));
    explicit ShippedCopy(const std::function<void(std::map<std::string, std::string>&)>& edit) {
        // An earlier run that was stopped midway may have left this folder behind, and copy_file
        // fails on a file that already exists.
        fs::remove_all(dir);
        fs::create_directories(dir / "Android");
        fs::copy_file(fs::path(BW_SHIPPED_DIR) / "Version.xml", dir / "Version.xml");
        // The data package is left out because it is written below from the edited tables. The
        // other packages are copied unchanged.
        for (auto& e : fs::directory_iterator(fs::path(BW_SHIPPED_DIR) / "Android"))
            if (e.path().filename() != "data.pack") fs::copy_file(e.path(), dir / "Android" / e.path().filename());
        std::map<std::string, std::string> tables;
        for (auto& e : fs::directory_iterator(fs::path(BW_SOURCE_DIR) / "content/data"))
            tables[e.path().filename().string()] = ReadFile(e.path());
        // The callback changes the tables in place, by file name, before they are packed. It can
        // also do nothing, which gives a plain copy whose files a test may then remove or add to.
        edit(tables);
        fixture::WriteZip((dir / "Android/data.pack").string(), tables);
    }
    ~ShippedCopy() { fs::remove_all(dir); }
};

using GameAppTest = AppFixture;

TEST_F(GameAppTest, BootsFromShippedContentAndStartsADayThatOpensToMoves) {
    eng::World world;
    eng::HeadlessPlatform platform;
    world.SetPlatform(&platform);
    {
        // The inner block ends the app while the world still has its platform. The platform is
        // detached after that, because it is declared after the world and is destroyed before it.
        GameApp app(world);
        ASSERT_TRUE(app.Boot({BW_SHIPPED_DIR, data.string()})) << app.Error();
        eng::Handle<Game> g(app.StartDay(3));
        ASSERT_TRUE(g.Get());
        // A day does not accept moves at once, so frames are run until it does. The limit of 180
        // frames, three seconds of game time, turns a day that never opens into a failed check
        // instead of an endless loop.
        for (int i = 0; i < 180 && g->CurGameStatus != Game::GameStatus::Gaming; ++i) world.Frame(1.f / 60);
        EXPECT_EQ(g->CurGameStatus, Game::GameStatus::Gaming);
        EXPECT_EQ(g->CurLevel, 3);
        // Each cell of the board must hold a live unit once the day is open to moves.
        for (auto& row : g->GridUnits)
            for (auto& u : row) EXPECT_TRUE(u.Get());
        EXPECT_TRUE(fs::exists(data / "brambleway.log"));
    }
    world.SetPlatform(nullptr);
}

// A second game on a data folder in use stops before it reads or writes anything there.
TEST_F(GameAppTest, ASecondGameOnTheSameDataFolderIsRefusedBeforeItTouchesIt) {
    // The test itself plays the running game by holding the lock. It stays held until the end of
    // the test, so the boot below meets a folder in use.
    eng::DataFolderLock running(data.string());
    ASSERT_EQ(running.GetState(), eng::DataFolderLock::State::Held) << running.Message();
    eng::World world;
    eng::HeadlessPlatform platform;
    world.SetPlatform(&platform);
    {
        GameApp app(world);
        EXPECT_FALSE(app.Boot({BW_SHIPPED_DIR, data.string()}));
        EXPECT_NE(app.Error().find("another Brambleway is running on the data folder " + data.string()), std::string::npos)
            << app.Error();
    }
    world.SetPlatform(nullptr);
    // The lock file, made by the test's own lock, must be the one entry in the folder. Even the
    // log file that a normal boot creates there would fail this check.
    std::vector<std::string> files;
    for (auto& e : fs::directory_iterator(data)) files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{eng::DataFolderLock::FILE_NAME});
}

TEST_F(GameAppTest, AFaultyTableStopsTheStartWithTheTableRowAndAttribute) {
    ShippedCopy shipped([](std::map<std::string, std::string>& t) {
        std::string& level = t["Level.xml"];
        const std::string good = "Chance=\"20\" Target=\"70\"";
        const size_t at = level.find(good);
        // An ASSERT inside a lambda returns from the lambda and not from the test. If the text is
        // missing the tables stay unedited, and the boot expected to fail below would show it as
        // well.
        ASSERT_NE(at, std::string::npos);
        level.replace(at, good.size(), "Chance=\"2O\" Target=\"70\"");  // letter O
    });
    eng::World world;
    eng::HeadlessPlatform platform;
    world.SetPlatform(&platform);
    {
        GameApp app(world);
        EXPECT_FALSE(app.Boot({shipped.dir.string(), data.string()}));
        // The three checks look for the table, the row and the attribute separately, so the
        // wording around them can change without breaking the test.
        EXPECT_NE(app.Error().find("Level"), std::string::npos) << app.Error();
        EXPECT_NE(app.Error().find("row 2"), std::string::npos) << app.Error();
        EXPECT_NE(app.Error().find("Chance"), std::string::npos) << app.Error();
    }
    world.SetPlatform(nullptr);
}

// Without the piece templates no day can be laid out, whichever way it is entered: the start
// stops, naming them, rather than open a cover whose days have empty boards.
TEST_F(GameAppTest, MissingPieceTemplatesStopTheStart) {
    ShippedCopy shipped([](std::map<std::string, std::string>&) {});
    // Removed after the copy is complete. The tables are sound here, so the start gets past them
    // and stops at the missing templates.
    fs::remove(shipped.dir / "Android/unit.pack");
    eng::World world;
    eng::HeadlessPlatform platform;
    world.SetPlatform(&platform);
    {
        GameApp app(world);
        EXPECT_FALSE(app.Boot({shipped.dir.string(), data.string()}));
        EXPECT_NE(app.Error().find("the piece templates Chick, Bear, Frog, Rabbit did not load from unit.pack"), std::string::npos)
            << app.Error();
    }
    world.SetPlatform(nullptr);
}

// A downloaded set in use whose tables do not load (switched in by a game that did not check
// them) gives way to the shipped set: the game still starts, and can take a newer set.
TEST_F(GameAppTest, AnInstalledSetWhoseTablesDoNotLoadGivesWayToTheShippedOne) {
    ShippedCopy shipped([](std::map<std::string, std::string>&) {});
    namespace sign = eng::ContentSigning;
    // The set is signed with a key pair made for this test, and the public half is written into
    // the copied content. The set's signature thus matches, and what is left to stop it is its
    // tables.
    sign::PublicKey pub{};
    sign::SecretKey secret{};
    sign::GenerateKeyPair(pub, secret);
    std::ofstream(shipped.dir / "ContentKey.pub") << sign::ToHex(pub.data(), pub.size()) << "\n";
    std::map<std::string, std::string> tables;
    for (auto& e : fs::directory_iterator(fs::path(BW_SOURCE_DIR) / "content/data")) tables[e.path().filename().string()] = ReadFile(e.path());
    std::string& level = tables["Level.xml"];
    // The 11 characters replaced are the whole of Chance="20", quotes included. The first match in
    // the file is the one changed, and the log line checked below reports it as row 1.
    level.replace(level.find("Chance=\"20\""), 11, "Chance=\"-5\"");
    const fs::path set = data / "Content-100";
    fs::create_directories(set);
    ASSERT_TRUE(fixture::WriteZip((set / "data.pack").string(), tables));
    // The manifest's size and hash are taken from the package as it lies on disk, so this must
    // come after the package is written.
    const std::string pack = ReadFile(set / "data.pack");
    eng::ContentManifest m;
    m.version = "1.0.1";
    m.sequence = 100;
    m.packs.push_back({"data.pack", pack.size(), sign::Sha256Hex(pack.data(), pack.size())});
    // Serialized once and kept: the signature has to cover exactly the bytes that go into the
    // manifest file.
    const std::string text = m.Serialize();
    // These streams are temporaries, closed at the end of their statements, so the files are
    // complete on disk before the boot reads them.
    std::ofstream(set / "AssetPackManifest.txt") << text;
    std::ofstream(set / "AssetPackManifestSignature.txt") << sign::SignHex(text, secret) << "\n";
    // This file marks the set as the one in use, by its folder and its sequence number, as if an
    // earlier run had installed it.
    std::ofstream(data / "Version.xml") << "<version Sequence=\"100\" Folder=\"Content-100\">1.0.1</version>\n";

    eng::World world;
    eng::HeadlessPlatform platform;
    world.SetPlatform(&platform);
    {
        GameApp app(world);
        // Capture starts before the boot, because the set is turned down while booting and the
        // boot still succeeds.
        eng::LogCapture log;
        ASSERT_TRUE(app.Boot({shipped.dir.string(), data.string()})) << app.Error();
        EXPECT_TRUE(log.Contains("Content-100 cannot be used (DataManager InitLevel error:Level row 1"));
        ASSERT_NE(VersionManager::Instance, nullptr);
        EXPECT_EQ(VersionManager::Instance->versionLocalPersistent, "");
        // The sequence stays at 100 although the set itself is not used.
        EXPECT_EQ(VersionManager::Instance->SequenceLocal(), 100u);
        // The value 20 shows that the tables came from the shipped copy; the installed set has -5
        // in the row it changed.
        EXPECT_EQ(DataManager::GetLevelData(0)->cfg.Chance, 20);
    }
    world.SetPlatform(nullptr);
}

TEST_F(GameAppTest, MissingContentStopsTheStart) {
    // Placed inside the data folder, so that the fixture's clean-up removes it too.
    const fs::path empty = data / "no-content";
    fs::create_directories(empty);
    eng::World world;
    {
        GameApp app(world);
        EXPECT_FALSE(app.Boot({empty.string(), data.string()}));
        EXPECT_FALSE(app.Error().empty());
    }
}

}  // namespace

namespace {

TEST_F(GameAppTest, TheCameraFitFollowsTheScreen) {
    eng::World world;
    eng::HeadlessPlatform platform({1080, 2340});
    world.SetPlatform(&platform);
    {
        GameApp app(world);
        ASSERT_TRUE(app.Boot({BW_SHIPPED_DIR, data.string()})) << app.Error();
        // The camera is kept by pointer over the whole test: resizes change its extent and do not
        // replace it.
        auto* cam = app.Camera()->Get<eng::Camera2D>();
        // Changed between the start and its first frame (a stored window size, fullscreen): fitted again.
        platform.Null().SetScreenSize({1080, 2640});
        world.RunFrames(2, 1.f / 60);
        // A screen taller than the design follows the width fit, here 1170 * 0.4618227 / 0.40909 =
        // 1320.8.
        EXPECT_NEAR(cam->HalfExtent, 1170 * 0.4618227f / (1080.f / 2640), 0.1f);
        platform.Null().SetScreenSize({1080, 2340});
        world.RunFrames(2, 1.f / 60);
        // The width fit gives 1170.72 on this screen, hence the tolerance of 1. In landscape the
        // kept half-height gives 1170 itself, so the check there can be much tighter.
        EXPECT_NEAR(cam->HalfExtent, 1170, 1);
        // Turned to landscape: the minimum would cut the page's top and bottom, so its height is fitted.
        platform.Null().SetScreenSize({2340, 1080});
        world.RunFrames(2, 1.f / 60);
        EXPECT_NEAR(cam->HalfExtent, 1170, 0.01f);
        platform.Null().SetScreenSize({540, 1170});  // the design's shape again
        world.RunFrames(2, 1.f / 60);
        EXPECT_NEAR(cam->HalfExtent, 1170, 1);
    }
    world.SetPlatform(nullptr);
}

}  // namespace

namespace {

// A downloaded content set holds its own sound package: the sounds must come from it, so the
// version is decided before the sound player looks for its music.
TEST_F(GameAppTest, SoundsComeFromTheDownloadedSetWhenThereIsOne) {
    fs::create_directories(data);
    // The downloaded packages lie directly in the data folder here, and the version file written
    // next names no subfolder. The sound package is left out because the test supplies its own.
    for (auto& e : fs::directory_iterator(fs::path(BW_SHIPPED_DIR) / "Android"))
        if (e.path().filename() != "sound.pack") fs::copy_file(e.path(), data / e.path().filename());
    std::ofstream(data / "Version.xml") << "<version>9.9.9</version>";
    audiotest::WavShape shape;
    // An arbitrary length that serves as a marker: a clip of 1234 frames must be the one made here
    // and not the shipped music.
    shape.frames = 1234;
    const std::vector<uint8_t> wav = audiotest::MakeWav(shape);
    fixture::WriteZip((data / "sound.pack").string(), {{"Bgm.wav", std::string(wav.begin(), wav.end())}});
    eng::World world;
    eng::HeadlessPlatform platform;
    world.SetPlatform(&platform);
    {
        GameApp app(world);
        ASSERT_TRUE(app.Boot({BW_SHIPPED_DIR, data.string()})) << app.Error();
        world.RunFrames(2, 1.f / 60);
        auto bgm = eng::AudioClips::Get("sound", "Bgm");
        ASSERT_NE(bgm, nullptr);
        EXPECT_EQ(bgm->Frames(), 1234u);
    }
    world.SetPlatform(nullptr);
}

}  // namespace

namespace {

// Without a sound card a run reads no sound data: the music "plays" (its state and time run) and
// effects play, all from the clips' headers. A card that arrives reads what it plays, once.
TEST_F(GameAppTest, AHeadlessRunReadsNoSoundDataUntilADevicePlaysIt) {
    eng::World world;
    eng::HeadlessPlatform platform;
    world.SetPlatform(&platform);
    {
        GameApp app(world);
        ASSERT_TRUE(app.Boot({BW_SHIPPED_DIR, data.string()})) << app.Error();
        ASSERT_TRUE(app.StartDay(1));
        world.RunFrames(30, 1.f / 60);
        SoundManager::PlaySound(SoundManager::SoundType::Btn);
        world.RunFrames(2, 1.f / 60);
        auto bgm = eng::AudioClips::Get("sound", "Bgm");
        auto btn = eng::AudioClips::Get("sound", "Btn");
        ASSERT_TRUE(bgm && btn);
        EXPECT_TRUE(SoundManager::Instance()->AsBgm->IsPlaying());
        // The length is known although no sound data is loaded, since it is worked out from the
        // clip's header.
        EXPECT_GT(bgm->Length(), 5.f);
        EXPECT_FALSE(bgm->BytesLoaded());
        EXPECT_FALSE(btn->BytesLoaded());

        // Reads a clip's bytes when asked to play it, as a real device has to, and adds up their
        // size. The base class then records the clip's name for Plays.
        struct Card : audiotest::RecordingDevice {
            size_t bytes = 0;
            uint32_t Play(const eng::AudioClip& c, float v, bool loop) override {
                bytes += c.Bytes().size();
                return RecordingDevice::Play(c, v, loop);
            }
        } card;
        // The device must be current before the sound manager is told, because the manager starts
        // the music again on whatever device it finds. The button sound played earlier is over and
        // is not repeated, so the list holds the music and then the one new effect.
        eng::AudioDevice::SetCurrent(&card);
        SoundManager::OnAudioDeviceChanged();
        SoundManager::PlaySound(SoundManager::SoundType::Btn);
        EXPECT_EQ(card.Plays(), (std::vector<std::string>{"Bgm", "Btn"}));
        EXPECT_TRUE(bgm->BytesLoaded());
        // The sum matches each clip's size taken once, so neither clip was handed to the device a
        // second time.
        EXPECT_EQ(card.bytes, bgm->Bytes().size() + btn->Bytes().size());
        // What is held in memory runs from the start of the file to the end of the sound data: the
        // header's length plus the data's length.
        EXPECT_EQ(btn->Bytes().size(), size_t(btn->DataOffset() + btn->DataSize()));
        // The card is a local of this block, so it must stop being the current device before the
        // block ends.
        eng::AudioDevice::SetCurrent(nullptr);
    }
    world.SetPlatform(nullptr);
    SoundManager::ResetForTests();
}

TEST(FirstFrameClockTest, LogsOnceWhenTheFirstFrameWasPresented) {
    eng::World world;
    eng::HeadlessPlatform platform;
    world.SetPlatform(&platform);
    eng::LogCapture cap;
    // The start is set 250 ms in the past, so the time reported has a known lower bound without
    // the test having to wait.
    world.PersistentRoot().AddChild("FirstFrameClock")->Add<FirstFrameClock>().Since =
        std::chrono::steady_clock::now() - std::chrono::milliseconds(250);
    world.RunFrames(3, 1.f / 60);
    // Three frames run but one line is expected, and the node is gone afterwards: the clock
    // removes itself once it has reported.
    ASSERT_EQ(cap.Lines().size(), 1u);
    const std::string& line = cap.Lines()[0];
    EXPECT_EQ(line.rfind("Start-up: first frame presented after ", 0), 0u) << line;
    // stoi stops at the space before "ms", so the rest of the line can be handed over as it is.
    EXPECT_GE(std::stoi(line.substr(std::string("Start-up: first frame presented after ").size())), 250) << line;
    EXPECT_EQ(line.substr(line.size() - 3), " ms");
    EXPECT_EQ(world.PersistentRoot().FindChild("FirstFrameClock"), nullptr);
    world.SetPlatform(nullptr);
}

}  // namespace

// A day code given at start goes through the cover's "Play a code" popup: one this content cannot
// play stays there with its reason, one it can turns the cover's page to that day alone.
TEST_F(GameAppTest, ADayCodeAtStartIsPlayedThroughTheCoversPopup) {
    eng::World world;
    eng::HeadlessPlatform platform;
    world.SetPlatform(&platform);
    {
        GameApp app(world);
        ASSERT_TRUE(app.Boot({BW_SHIPPED_DIR, data.string()})) << app.Error();
        // All zeros with its check: rules content 00 (or, should the content's tag be 00, day 0).
        app.ShowSplash(0.1f, "00000-0000H");
        // Thirty frames are half a second, longer than the splash of 0.1 s, so the cover and its
        // popup are up when the checks begin.
        for (int i = 0; i < 30; ++i) world.Frame(1.f / 60);
        // The cast gives null for a popup that was not created as well as for one of another type,
        // and the next check stops the test on either.
        auto* entry = dynamic_cast<UIDayCode*>(UIManager::GetUI(UIType::UIDayCode));
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->IsOpen());
        EXPECT_EQ(entry->InputCode->Text, "00000-0000H");
        EXPECT_EQ(entry->LastFault(), DataManager::RulesTag() == 0 ? DayCode::Fault::Day : DayCode::Fault::Content);
        EXPECT_EQ(entry->TextMessage->Text, DataManager::GetText(std::string(DayCode::MessageId(entry->LastFault()))));
        EXPECT_FALSE(entry->TextMessage->Text.empty());
        // A code that is refused must not have started a day behind the popup.
        EXPECT_EQ(GameController::Instance->CurrentGame(), nullptr);

        const int scene = DataManager::GetLevelDataByLevel(4)->ListSceneInfo().back().SceneId;
        // The code is built from the content's own last scene for day 4 and a fixed seed, so it
        // stays playable when the tables change. The result is optional, so it is checked before
        // use.
        const std::optional<std::string> code = GameController::DayCodeOf(4, scene, 4321);
        ASSERT_TRUE(code);
        auto* cover = dynamic_cast<UIStart*>(UIManager::GetUI(UIType::UIStart));
        ASSERT_NE(cover, nullptr);
        cover->OpenPlayCode(*code, true);
        Game* g = nullptr;
        // The game does not exist right after the code is entered, so the pointer is fetched anew
        // after each frame. The wait ends after 600 frames, ten seconds of game time, at the
        // latest.
        for (int i = 0; i < 600 && !(g && g->CurGameStatus == Game::GameStatus::Gaming); ++i) {
            world.Frame(1.f / 60);
            g = GameController::Instance->CurrentGame();
        }
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->CurGameStatus, Game::GameStatus::Gaming);
        EXPECT_EQ(g->CurLevel, 4);
        EXPECT_EQ(g->SceneId, scene);
        // Day, scene and seed must all come back out of the code as they were put in.
        EXPECT_EQ(g->DaySeed, 4321u);
        ASSERT_TRUE(GameController::Instance->IsChallenge());
        EXPECT_EQ(GameController::Instance->Challenge->Code, *code);
        EXPECT_FALSE(UIManager::IsOpen(UIType::UIStart));
    }
    world.SetPlatform(nullptr);
}
