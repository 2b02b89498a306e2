/*
 * Checks packages, which are zip archives read into memory, along with the atlases made from them
 * and the folders and file names used for content. The package tests write archives into a
 * temporary folder, open them with Package::Open and ask for assets by kind and name. Damaged,
 * oversized or odd files must give null and an error line instead of an exception or a hang.
 * Atlases and DeviceInfo hold static state, so their tests clear it at the start and again at the
 * end.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/content/Atlas.h"
#include "engine/content/DeviceInfo.h"
#include "engine/content/Package.h"
#include "engine/core/Log.h"
#include "tests/engine/content/ZipFixture.h"

using namespace eng;

namespace {

// Each test gets its own fixture object, so it has a fresh folder and a fresh ui.pack, and may
// delete or damage files without affecting the others.
class PackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetQuiet(true);
        ASSERT_FALSE(dir.Path().empty());
        // The entries are chosen to collide: Level is both a text and a picture, one extension is
        // in capitals, pictures lie one and two folders deep, and there is an entry for an empty
        // folder. A failed assertion here makes the test body be skipped.
        ASSERT_TRUE(fixture::WriteZip(dir / "ui.pack", {
                                                           {"Level.xml", "<Level/>"},
                                                           {"Notes.txt", "hello"},
                                                           {"panel.PNG", fixture::TinyPng(4, 2)},
                                                           {"click.wav", "RIFFwav"},
                                                           {"music.ogg", "OggS"},
                                                           {"Board.tmpl", "<template><node name=\"Board\"/></template>"},
                                                           {"Level.png", fixture::TinyPng(1, 1)},
                                                           {"ui_icons/coin.png", fixture::TinyPng(8, 8)},
                                                           {"ui_icons/deep/x.png", fixture::TinyPng(8, 8)},
                                                           {"folder/", ""},
                                                       }));
    }
    fixture::TempDir dir;
};

TEST_F(PackageTest, AssetsAreFoundByNameWithoutExtensionAndByKind) {
    auto p = Package::Open(dir / "ui.pack", "ui");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Tag(), "ui");
    auto text = p->Get<TextAsset>("Level");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "<Level/>");
    EXPECT_EQ(p->Get<TextAsset>("Notes")->text, "hello");
    // The same name holds a text and a picture: the kind decides.
    const std::string png = fixture::TinyPng(1, 1);
    // The stored bytes must come back exactly, so the string is turned into the byte vector that
    // the asset holds.
    EXPECT_EQ(p->Get<PictureAsset>("Level")->png, std::vector<uint8_t>(png.begin(), png.end()));
    EXPECT_NE(p->Get<PictureAsset>("panel"), nullptr);  // extensions compare without case
    EXPECT_EQ(p->Get<SoundAsset>("click")->ext, ".wav");
    EXPECT_EQ(p->Get<SoundAsset>("music")->ext, ".ogg");
    auto t = p->Get<Template>("Board");
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->Root(), nullptr);
    // The template keeps its extension in its own name, although it is looked up without one.
    EXPECT_EQ(t->Name(), "Board.tmpl");
    EXPECT_EQ(t->Tag(), "ui");
    EXPECT_EQ(p->Get<Template>("Board"), t);  // read once, then shared

    // Get takes a bare name at the top level of the package. A name with an extension, a path into
    // a folder, a path upwards, an empty name and a folder's name must all find nothing, for texts
    // and for pictures.
    for (const char* name : {"Level.xml", "Nope", "../ui/Level", "ui_icons/coin", "", "..", "folder"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(p->Get<TextAsset>(name), nullptr);
        EXPECT_EQ(p->Get<PictureAsset>(name), nullptr);
    }
    // Level exists as a text and as a picture only; asking for another kind must not return one of
    // those.
    EXPECT_EQ(p->Get<SoundAsset>("Level"), nullptr);
    EXPECT_EQ(p->Get<Template>("Level"), nullptr);
    // Only pictures directly in the folder are listed, so deep/x.png is left out.
    EXPECT_EQ(p->PicturesIn("ui_icons"), std::vector<std::string>{"coin"});
    EXPECT_TRUE(p->PicturesIn("..").empty());
}

TEST_F(PackageTest, AnOpenedPackageNeverReadsItsFileAgain) {
    // The counter runs for the whole process, so the test compares it with its value at the start.
    const uint64_t before = Package::FilesRead();
    auto p = Package::Open(dir / "ui.pack", "ui");
    ASSERT_NE(p, nullptr);
    // With the file gone, the assets below can only come from what Open kept in memory.
    std::filesystem::remove(dir / "ui.pack");
    EXPECT_EQ(p->Get<TextAsset>("Notes")->text, "hello");
    EXPECT_NE(p->Get<Template>("Board"), nullptr);
    EXPECT_NE(p->Get<PictureAsset>("panel"), nullptr);
    EXPECT_EQ(Package::FilesRead(), before + 1);
}

TEST_F(PackageTest, UnreadableAndDamagedFilesAreReportedNotFatal) {
    {
        // The stream is a temporary, so it is flushed and closed at the end of the statement,
        // before the package is opened.
        std::ofstream(dir / "junk.pack") << "this is no zip archive";
    }
    std::string whole;
    {
        std::ifstream f(dir / "ui.pack", std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(f), {});
    }
    {
        // A zip archive keeps its directory of entries at the end, so the first half alone has
        // lost it and cannot be recognised as a package.
        std::ofstream(dir / "cut.pack", std::ios::binary) << whole.substr(0, whole.size() / 2);
    }
    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"missing.pack", "Package Open error: cannot read "},
        {"junk.pack", "is not a package"},
        {"cut.pack", "is not a package"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LogCapture cap;
        EXPECT_EQ(Package::Open(dir / c.file, "x"), nullptr);
        ASSERT_EQ(cap.Errors().size(), 1u);
        EXPECT_NE(cap.Errors()[0].find(c.message), std::string::npos) << cap.Errors()[0];
    }
}

// Whatever sits where a package should be, opening it returns (no exception, no wait on a FIFO,
// no read of an endless device) with one error line saying why.
TEST_F(PackageTest, OnlyRegularFilesOfBoundedSizeAreOpened) {
    std::filesystem::create_directories(dir / "folder.pack");
    // Nothing opens the other end of this FIFO, so an ordinary blocking open for reading would
    // never return.
    ASSERT_EQ(::mkfifo((dir / "fifo.pack").c_str(), 0600), 0);
    {
        // Creates an empty file and closes it, because resize_file needs an existing file to grow.
        std::ofstream big(dir / "big.pack", std::ios::binary);
    }
    // One byte over the limit is the smallest size that must be refused.
    std::filesystem::resize_file(dir / "big.pack", Package::kMaxFileBytes + 1);  // sparse: nothing is written
    struct Case {
        std::string path;
        const char* why;
    };
    const Case cases[] = {
        {dir / "folder.pack", "is not a regular file"},
        {dir / "fifo.pack", "is not a regular file"},
        {"/dev/zero", "is not a regular file"},
        {dir / "big.pack", "is larger than 32 MiB"},
        {dir / "missing.pack", "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LogCapture cap;
        EXPECT_EQ(Package::Open(c.path, "x"), nullptr);
        ASSERT_EQ(cap.Errors().size(), 1u);
        EXPECT_NE(cap.Errors()[0].find("Package Open error: cannot read " + c.path), std::string::npos) << cap.Errors()[0];
        EXPECT_NE(cap.Errors()[0].find(c.why), std::string::npos) << cap.Errors()[0];
        std::vector<uint8_t> bytes;
        // ReadFile is called directly as well, so the same files must be refused without going
        // through Open.
        EXPECT_FALSE(Package::ReadFile(c.path, bytes));
    }
}

// A small archive whose entries claim to inflate to more than any content needs is refused
// before a byte is inflated, naming the package.
TEST_F(PackageTest, APackageThatWouldInflateBeyondTheCapIsRefused) {
    // Each entry is one byte more than half the cap. One alone fits, but two together come to the
    // cap plus 2 bytes, so only a check of the sum refuses the archive.
    const std::string zeros(size_t(Package::kMaxInflatedBytes / 2) + 1, '\0');
    ASSERT_TRUE(fixture::WriteZip(dir / "bomb.pack", {{"a.txt", zeros}, {"b.txt", zeros}}));
    // The file is under 1 MiB on disk, so the limit on file size cannot be what stops it.
    EXPECT_LT(std::filesystem::file_size(dir / "bomb.pack"), 1u << 20);
    LogCapture cap;
    EXPECT_EQ(Package::Open(dir / "bomb.pack", "bomb"), nullptr);
    ASSERT_EQ(cap.Errors().size(), 1u);
    EXPECT_NE(cap.Errors()[0].find(dir / "bomb.pack"), std::string::npos) << cap.Errors()[0];
    EXPECT_NE(cap.Errors()[0].find("would inflate to more than 32 MiB"), std::string::npos) << cap.Errors()[0];

    ASSERT_TRUE(fixture::WriteZip(dir / "half.pack", {{"a.txt", zeros}}));  // under the cap: fine
    auto p = Package::Open(dir / "half.pack", "half");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Get<TextAsset>("a")->text.size(), zeros.size());
}

// An entry whose bytes were changed after it was written (its stored checksum left as it was) is
// damaged, whether it is stored or deflated: it is refused, never read as if whole.
TEST_F(PackageTest, AnEntryThatDoesNotMatchItsChecksumIsRefused) {
    std::string noise(3000, ' ');  // does not compress: deflate keeps it as raw blocks, so a changed byte still inflates
    uint32_t x = 12345;
    // A fixed seed gives the same noise on each run. The unsigned arithmetic wraps by definition,
    // and the shift takes the higher bits, since the low bits of such a generator repeat quickly.
    for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 16);
    const std::string text = "<Level Chance=\"20\"/>" + noise;
    for (zip_int32_t method : {ZIP_CM_STORE, ZIP_CM_DEFLATE}) {
        SCOPED_TRACE(method == ZIP_CM_STORE ? "stored" : "deflated");
        const std::string path = dir / "crc.pack";
        {
            int err = 0;
            zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
            ASSERT_NE(z, nullptr);
            // The last argument, 0, leaves the buffer with the caller. libzip reads it only when
            // zip_close writes the archive, so text must live until then.
            zip_source_t* s = zip_source_buffer(z, text.data(), text.size(), 0);
            const zip_int64_t i = zip_file_add(z, "Level.xml", s, ZIP_FL_OVERWRITE);
            ASSERT_GE(i, 0);
            ASSERT_EQ(zip_set_file_compression(z, zip_uint64_t(i), method, 0), 0);
            ASSERT_EQ(zip_close(z), 0);
            // The archive is opened again to confirm that the entry really uses the requested
            // method; otherwise both rounds might test the same case.
            z = zip_open(path.c_str(), ZIP_RDONLY, &err);
            zip_stat_t st;
            ASSERT_EQ(zip_stat_index(z, 0, 0, &st), 0);
            EXPECT_EQ(st.comp_method, method);
            // Closes the archive without writing anything.
            zip_discard(z);
        }
        // The intact archive must open and give its text first, so that the later refusal can only
        // come from the changed byte.
        auto whole = Package::Open(path, "data");
        ASSERT_NE(whole, nullptr);
        ASSERT_NE(whole->Get<TextAsset>("Level"), nullptr);
        whole.reset();

        std::string bytes;
        {
            std::ifstream f(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(f), {});
        }
        // Sixteen bytes from the middle of the noise are found only if the entry holds them
        // uncompressed, which the test needs in order to change one known byte.
        const size_t at = bytes.find(noise.substr(1000, 16));
        ASSERT_NE(at, std::string::npos) << "the entry's bytes are not raw in the file";
        // The replacement always differs from the old byte: q normally, r if it was q already. The
        // length stays the same, so sizes and offsets in the archive still fit.
        bytes[at] = bytes[at] == 'q' ? 'r' : 'q';
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

        LogCapture cap;
        auto p = Package::Open(path, "data");
        // The damage may be noticed on opening or on reading the entry. Either is accepted, as
        // long as no text is returned and the last error says so.
        if (p) {
            EXPECT_EQ(p->Get<TextAsset>("Level"), nullptr);
        }
        ASSERT_FALSE(cap.Errors().empty());
        EXPECT_NE(cap.Errors().back().find("is damaged"), std::string::npos) << cap.Errors().back();
    }
}

TEST_F(PackageTest, AtlasesHoldTheFolderOfTheirTagAndAnswerRequestsThroughTheProvider) {
    auto p = Package::Open(dir / "ui.pack", "atlas");
    auto a = Atlas::FromPackage(*p, "ui_icons");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Names(), std::vector<std::string>{"coin"});
    // A folder with no pictures gives null, not an empty atlas.
    EXPECT_EQ(Atlas::FromPackage(*p, "nothing"), nullptr);

    // The registry is static, so it is emptied first: the next request must meet neither an atlas
    // nor a provider.
    Atlases::Clear(true);
    EXPECT_FALSE(Atlases::Request("ui_icons"));  // nobody to ask
    std::vector<std::string> asked;
    Atlases::Callback answer;
    // The provider stores the callback instead of calling it, which holds the request open long
    // enough to check the pending state and the repeated request.
    Atlases::SetProvider([&](const std::string& tag, Atlases::Callback done) {
        asked.push_back(tag);
        answer = std::move(done);
    });
    EXPECT_TRUE(Atlases::Request("ui_icons"));
    EXPECT_TRUE(Atlases::Request("ui_icons"));  // already asked: not asked twice
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(Atlases::Pending("ui_icons"));
    // Delivering the atlas through the stored callback is what makes it findable by tag, and its
    // pictures by name alone.
    answer(a);
    EXPECT_EQ(Atlases::Find("ui_icons"), a);
    EXPECT_NE(Atlases::FindPicture("coin"), nullptr);
    Atlases::Clear(true);
}

TEST(DeviceInfoTest, OnlyPlainNamesAreSafe) {
    struct Case {
        const char* name;
        bool safe;
    };
    // Path separators of both kinds and control characters are refused, and so are two dots in a
    // row even inside a name, as in x..y. Single dots between other characters are fine.
    const Case cases[] = {{"ui.pack", true},  {"Version.xml", true}, {"scene_bg", true}, {"", false},
                          {".", false},       {"..", false},         {"../x", false},    {"a/b", false},
                          {"a\\b", false},    {"x..y", false},       {"/etc", false},    {"a\nb", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeviceInfo::IsSafeName(c.name), c.safe);
    }
}

TEST(DeviceInfoTest, TheDataFolderIsMadePrivate) {
    fixture::TempDir base;
    DeviceInfo::ResetForTests();
    // With this umask a folder made with the usual 0777 would end up as 0755, so finding 0700
    // below shows that the mode was asked for explicitly.
    const mode_t old = ::umask(022);
    DeviceInfo::SetDataDir(base / "share/brambleway");
    // The result is kept and asserted only after the umask is restored; an assertion that fails
    // returns at once and would leave the process with the changed umask.
    const bool made = DeviceInfo::EnsureDataDir();
    ::umask(old);
    ASSERT_TRUE(made);
    // The parent folder did not exist either, so each level that was created has to be private.
    for (const char* sub : {"share", "share/brambleway"}) {
        SCOPED_TRACE(sub);
        struct stat st {};
        ASSERT_EQ(::stat((base / sub).c_str(), &st), 0);
        // The mask removes the file type bits, leaving only the permissions.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    EXPECT_TRUE(DeviceInfo::EnsureDataDir());  // already there
    DeviceInfo::ResetForTests();
}

TEST(DeviceInfoTest, FoldersAreSettableAndDefaultToTheUsersDataFolder) {
    DeviceInfo::ResetForTests();
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Copied into a string because the pointer from getenv may no longer be valid after setenv.
    const std::string saved = xdg ? xdg : "";
    setenv("XDG_DATA_HOME", "/somewhere/data", 1);
    EXPECT_EQ(DeviceInfo::DataDir(), "/somewhere/data/brambleway");
    // Without the variable the path must fall back to .local/share under the home folder. The
    // value is looked up on each call, since it changes here without a reset.
    unsetenv("XDG_DATA_HOME");
    if (const char* home = std::getenv("HOME")) {
        EXPECT_EQ(DeviceInfo::DataDir(), std::string(home) + "/.local/share/brambleway");
    }
    DeviceInfo::SetDataDir("/d");
    DeviceInfo::SetShippedDir("/s");
    EXPECT_EQ(DeviceInfo::DataDir(), "/d");
    EXPECT_EQ(DeviceInfo::ShippedDir(), "/s");
    // The resources folder follows from the shipped folder and is not set by itself.
    EXPECT_EQ(DeviceInfo::ResourcesDir(), "/s/Resources");
    DeviceInfo::ResetForTests();
    // The variable is put back only if it held something; otherwise it stays unset.
    if (!saved.empty()) setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

}  // namespace
