/*
 * Exercises the content builder both as a library call in this process and as a command-line
 * program started through a shell. One fixture builds the repository's real content, or takes a
 * folder already built for the run, and its tests only read that shared output. The other writes a
 * small content tree for a single test and builds it into a temporary folder. Results are read
 * back independently of the builder: libzip opens the packages, SDL_image decodes the pictures and
 * the WAV headers are parsed by hand. Broken recipes go through the program, because the exit code
 * and the printed message are what is being checked.
 */
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tools/contentbuilder/ContentBuilder.h"
#include "tools/contentbuilder/RecipeError.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Owns a freshly made directory for as long as the object lives. Keep one owner per directory: a
// copy would hold the same path, and the first one destroyed would remove the folder under the
// other.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the six X characters in place with a unique suffix, so it needs a
        // writable buffer and not a string literal.
        std::string tmpl = (fs::temp_directory_path() / "bw_cb_XXXXXX").string();
        char* p = ::mkdtemp(tmpl.data());
        if (!p) throw std::runtime_error("mkdtemp failed");
        m_path = p;
    }
    ~TempDir() {
        // The error_code form reports failure without throwing; an exception leaving a destructor
        // would end the whole test program.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// Creates the parent folders first, so a test can name a nested path in an empty tree. An existing
// file is replaced, and binary mode keeps the bytes as given.
void WriteText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A file that can't be opened reads as empty bytes without an error. Comparing two folders by
// content alone would therefore not notice a missing empty file, which is why the tests compare
// the file lists as well.
Bytes ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string s = ss.str();
    return Bytes(s.begin(), s.end());
}

std::string ReadText(const fs::path& p) {
    Bytes b = ReadBytes(p);
    return std::string(b.begin(), b.end());
}

// Entry name -> bytes of a zip archive, read back with libzip.
std::map<std::string, Bytes> ReadZip(const fs::path& p) {
    // On an unreadable archive this records a test failure and returns an empty map, so the caller
    // carries on and its lookups simply find nothing. ZIP_CHECKCONS makes libzip apply stricter
    // consistency checks when opening.
    std::map<std::string, Bytes> out;
    int err = 0;
    zip_t* za = zip_open(p.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!za) {
        ADD_FAILURE() << p << " is not a readable zip (libzip error " << err << ")";
        return out;
    }
    zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        Bytes data(st.size);
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        // An empty vector may have a null data pointer, so an entry of size zero is taken as read
        // without calling zip_fread.
        zip_int64_t got = data.empty() ? 0 : zip_fread(f, data.data(), data.size());
        zip_fclose(f);
        EXPECT_EQ(got, static_cast<zip_int64_t>(st.size)) << st.name;
        // st.name belongs to the open archive; the map key is a copy, so it stays valid after
        // zip_close.
        out.emplace(st.name, std::move(data));
    }
    zip_close(za);
    return out;
}

// Pixels are stored row by row with no padding, four bytes each in the order R, G, B, A. In a
// picture 16 wide, Alpha(3, 8) reads byte (8 * 16 + 3) * 4 + 3 = 527. The accessors don't check
// bounds, so x and y must lie inside the picture.
struct Decoded {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;  // straight alpha
    std::uint8_t Alpha(int x, int y) const { return rgba[(static_cast<std::size_t>(y) * w + x) * 4 + 3]; }
    std::uint8_t Red(int x, int y) const { return rgba[(static_cast<std::size_t>(y) * w + x) * 4]; }
};

bool DecodePng(const Bytes& png, Decoded& out) {
    // The memory stream refers to the caller's bytes without copying them, and the argument 1
    // makes SDL_image close the stream whether or not decoding succeeds.
    SDL_Surface* s = IMG_LoadTyped_RW(SDL_RWFromConstMem(png.data(), static_cast<int>(png.size())), 1, "PNG");
    if (!s) return false;
    // RGBA32 names a byte order, not an integer layout, so red is byte 0 and alpha byte 3 on any
    // machine. The accessors of Decoded rely on that.
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!c) return false;
    out.w = c->w, out.h = c->h;
    out.rgba.resize(static_cast<std::size_t>(c->w) * c->h * 4);
    // Copied row by row because a surface's pitch may be larger than its width times four; one
    // block copy would bring the padding along and shift later rows.
    for (int y = 0; y < c->h; ++y)
        std::memcpy(out.rgba.data() + static_cast<std::size_t>(y) * c->w * 4, static_cast<std::uint8_t*>(c->pixels) + y * c->pitch, c->w * 4);
    SDL_FreeSurface(c);
    return true;
}

// Reads four bytes, least significant first: 44 AC 00 00 in hex gives 0xAC44 = 44100. The top byte
// is widened to unsigned before the shift, since a value of 128 or more shifted by 24 would not
// fit in an int.
std::uint32_t U32(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t U16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }

// Checks the header of a 16-bit mono 44.1 kHz PCM file and returns its sample count.
std::size_t CheckWav(const Bytes& w, const std::string& name) {
    SCOPED_TRACE(name);
    // ASSERT macros can't be used in a function that returns a value, so the short file is
    // reported here and the next line leaves before any header byte is read.
    EXPECT_GE(w.size(), 44u);
    if (w.size() < 44) return 0;
    EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
    // The RIFF size field leaves out the eight bytes that hold the tag and the field itself.
    EXPECT_EQ(U32(w, 4), w.size() - 8);
    EXPECT_EQ(std::string(w.begin() + 8, w.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(U32(w, 16), 16u);
    EXPECT_EQ(U16(w, 20), 1);  // PCM
    EXPECT_EQ(U16(w, 22), 1);  // mono
    EXPECT_EQ(U32(w, 24), 44100u);
    // Bytes per second: 44100 samples of 2 bytes each. The block size of 2 and the depth of 16
    // bits below must agree with it.
    EXPECT_EQ(U32(w, 28), 88200u);
    EXPECT_EQ(U16(w, 32), 2);
    EXPECT_EQ(U16(w, 34), 16);
    EXPECT_EQ(std::string(w.begin() + 36, w.begin() + 40), "data");
    // The data chunk has to start right after the 16-byte format chunk and reach the end of the
    // file. An extra chunk before or after it would fail here, and the sample count below would be
    // wrong.
    EXPECT_EQ(U32(w, 40), w.size() - 44);
    return (w.size() - 44) / 2;
}

// exitCode stays -1 when the command could not be started or did not exit normally, so it can't be
// mistaken for the codes 1 and 2 that the tests expect.
struct RunResult {
    int exitCode = -1;
    std::string output;
};

// The arguments are pasted into a shell command line, so callers must quote paths and special
// characters themselves. popen hands back standard output alone; 2>&1 adds the error messages to
// it.
RunResult RunBuilder(const std::string& args) {
    RunResult r;
    std::string cmd = std::string("'") + BW_CONTENTBUILDER_EXE + "' " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) r.output += buf;
    // Called after the output has been read to its end, so the child can't be left blocked on a
    // full pipe. pclose returns a wait status, from which the exit code has to be extracted.
    int status = ::pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

const fs::path kContent = fs::path(BW_SOURCE_DIR) / "content";

// Paths are relative to root so that two trees can be compared, and sorted because directory
// iteration has no defined order. Links to directories found on the way are not entered, so
// listing a whole output folder visits the Android files once, while passing the link itself as
// root lists its target.
std::vector<fs::path> FilesUnder(const fs::path& root) {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root));
    std::sort(out.begin(), out.end());
    return out;
}

// The shipped folder built from the repository's own content: under CTest the fixture test
// ShippedContent.Build made it once for the run (BW_TEST_SHIPPED_DIR); run alone, the suite
// builds its own.
class ShippedContent : public ::testing::Test {
protected:
    // Runs once for the suite. When the folder comes from the environment, s_dir stays null, so
    // the teardown has nothing to delete and leaves the shared folder in place.
    static void SetUpTestSuite() {
        if (const char* dir = std::getenv("BW_TEST_SHIPPED_DIR"); dir && *dir) {
            s_out = dir;
            return;
        }
        s_dir = new TempDir();
        s_out = s_dir->Path() / "shipped";
        cb::BuildOptions opt;
        opt.content = kContent;
        opt.out = s_out;
        std::ostringstream log;
        cb::BuildContent(opt, log);
    }
    static void TearDownTestSuite() {
        // Deleting the TempDir removes the built folder from disk. The pointer is cleared because
        // the suite can be set up again in the same process, for example with --gtest_repeat.
        delete s_dir;
        s_dir = nullptr;
    }
    // A failed ASSERT in SetUp keeps the test body from running, so a missing build gives one
    // clear message instead of a string of unreadable packages.
    void SetUp() override { ASSERT_TRUE(fs::is_regular_file(Out() / "Version.xml")) << "no shipped folder at " << Out(); }
    static fs::path Out() { return s_out; }
    static fs::path Pack(const std::string& tag) { return Out() / "Android" / (tag + ".pack"); }

    // Set only when this suite made the build itself; s_out is the path to read in either case.
    static TempDir* s_dir;
    static fs::path s_out;
};
TempDir* ShippedContent::s_dir = nullptr;
fs::path ShippedContent::s_out;

}  // namespace

TEST_F(ShippedContent, EveryListedPictureIsPackedAtItsSize) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((kContent / "art" / "pictures.xml").c_str()));
    std::map<std::string, std::map<std::string, Bytes>> packs;
    // Opens each package at its first use and keeps it, since many pictures share one. The
    // returned reference stays valid while others are added, because std::map doesn't move its
    // elements.
    auto pack = [&](const std::string& tag) -> std::map<std::string, Bytes>& {
        if (!packs.count(tag)) packs[tag] = ReadZip(Pack(tag));
        return packs[tag];
    };
    int shipped = 0;
    for (pugi::xml_node p : doc.document_element().children("picture")) {
        std::string name = p.attribute("name").value(), size = p.attribute("size").value();
        // Splits the size at the x: "40x16" gives a width of 40 and a height of 16.
        int w = std::stoi(size.substr(0, size.find('x'))), h = std::stoi(size.substr(size.find('x') + 1));
        std::vector<std::pair<std::string, std::string>> places;  // package, entry
        std::istringstream tags(p.attribute("package").value());
        // The package attribute is a list separated by spaces, and a picture is expected in each
        // one named. With neither a package nor an atlas the list of places stays empty and
        // nothing is checked, as for a picture that exists just to be used by others.
        for (std::string t; tags >> t;) places.emplace_back(t, name + ".png");
        if (*p.attribute("atlas").value()) places.emplace_back("atlas", std::string(p.attribute("atlas").value()) + "/" + name + ".png");
        for (const auto& [tag, entry] : places) {
            SCOPED_TRACE(tag + ":" + entry);
            auto& files = pack(tag);
            auto it = files.find(entry);
            // Has to be an ASSERT: the iterator is dereferenced right after, and the end iterator
            // must not be.
            ASSERT_NE(it, files.end());
            Decoded d;
            ASSERT_TRUE(DecodePng(it->second, d)) << IMG_GetError();
            EXPECT_EQ(d.w, w);
            EXPECT_EQ(d.h, h);
            ++shipped;
        }
    }
    // Guards against passing without having checked anything, for instance if the element name
    // changed and the loop found no pictures.
    EXPECT_GT(shipped, 100);
}

TEST_F(ShippedContent, PicturesTheGameNamesExist) {
    // Scene and prop tables name their pictures; the pools and the board name the sound clips.
    auto bg = ReadZip(Pack("scene_bg")), manual = ReadZip(Pack("manual_scene_bg")), icons = ReadZip(Pack("prop_icon"));
    pugi::xml_document scenes, props;
    ASSERT_TRUE(scenes.load_file((kContent / "data" / "Scene.xml").c_str()));
    ASSERT_TRUE(props.load_file((kContent / "data" / "Prop.xml").c_str()));
    int n = 0;
    for (pugi::xml_node s : scenes.document_element().children("Scene")) {
        std::string id = std::string(s.attribute("AssetId").value()) + ".png";
        // Each scene needs its picture under the same name in two packages, so adding a row to the
        // scene table means adding both.
        EXPECT_TRUE(bg.count(id)) << id;
        EXPECT_TRUE(manual.count(id)) << id;
        ++n;
    }
    EXPECT_GE(n, 10);
    for (pugi::xml_node p : props.document_element().children("Prop")) {
        std::string id = std::string(p.attribute("AssetId").value()) + ".png";
        EXPECT_TRUE(icons.count(id)) << id;
    }
    auto unit = ReadZip(Pack("unit"));
    // This list is kept by hand: a picture that is renamed or dropped has to be changed here as
    // well.
    for (const char* name : {"unit_chick", "unit_frog", "unit_rabbit", "unit_bear", "hunter", "unit_chick_captured",
                             "unit_frog_captured", "unit_rabbit_captured", "unit_bear_captured", "prop_tombstone",
                             "prop_tombstone_cracked", "ice_overlay", "piece_outline", "piece_selected", "piece_hint"})
        EXPECT_TRUE(unit.count(std::string(name) + ".png")) << name;
    auto sound = ReadZip(Pack("sound"));
    for (const char* name : {"Btn", "PageFlip", "UnitSelect", "UnitClear", "GameWin", "GameOver", "GameTargetStrike",
                             "GameFight", "GameSkillRabbit", "TurnTable", "GameSkillChick", "GameSkillFrog", "GameSkillBear", "UnitRefuse", "Bgm"})
        EXPECT_TRUE(sound.count(std::string(name) + ".wav")) << name;
}

TEST_F(ShippedContent, PicturesThatTemplatesNameExist) {
    // Templates name pictures as Sprite="<package>:<picture>".
    if (!fs::is_directory(kContent / "templates")) GTEST_SKIP() << "no templates yet";
    // The first group is the package or atlas, the second the picture. Values with other
    // characters, or without a colon, don't match and are passed over.
    const std::regex sprite("Sprite=\"([A-Za-z0-9_-]+):([A-Za-z0-9_-]+)\"");
    std::map<std::string, std::map<std::string, Bytes>> packs;
    for (const auto& e : fs::recursive_directory_iterator(kContent / "templates")) {
        if (e.path().extension() != ".tmpl") continue;
        std::string text = ReadText(e.path());
        // The matches point into text, so it has to outlive the loop.
        for (std::sregex_iterator m(text.begin(), text.end(), sprite), end; m != end; ++m) {
            std::string tag = (*m)[1], name = (*m)[2];
            // A tag with no package of its own names an atlas inside atlas.pack.
            const bool isAtlas = !fs::exists(Pack(tag));
            // The cache key is the package file and not the tag, so different atlases share one
            // reading of atlas.pack.
            const std::string key = isAtlas ? "atlas" : tag;
            if (!packs.count(key)) packs[key] = ReadZip(Pack(key));
            const std::string entry = isAtlas ? tag + "/" + name + ".png" : name + ".png";
            EXPECT_TRUE(packs[key].count(entry)) << e.path().filename() << " uses " << tag << ":" << name;
        }
    }
}

TEST_F(ShippedContent, SoundsAreMonoPcmOfTheirRecipeLength) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((kContent / "art" / "sounds.xml").c_str()));
    auto sound = ReadZip(Pack("sound"));
    // Visits sounds and music alike; the element name decides how the length is worked out below.
    for (pugi::xml_node s : doc.document_element().children()) {
        std::string name = s.attribute("name").value();
        auto it = sound.find(name + ".wav");
        ASSERT_NE(it, sound.end()) << name;
        std::size_t samples = CheckWav(it->second, name);
        double seconds;
        if (std::string(s.name()) == "music") {
            // Beats per bar times bars gives the beats, and 60 / bpm the seconds for one. With 4
            // beats, 12 bars and 120 bpm that is 48 * 60 / 120 = 24 seconds, or 1058400 samples.
            seconds = s.attribute("beats").as_double(4) * s.attribute("bars").as_double() * 60.0 / s.attribute("bpm").as_double();
            EXPECT_GE(seconds, 20.0) << name;
            EXPECT_LE(seconds, 40.0) << name;
            // A seamless loop: the jump from the last sample to the first is no larger than ordinary steps.
            const Bytes& w = it->second;
            // Sample i starts at byte 44 + 2 * i. The cast to a signed type matters: without it a
            // small negative sample would look like a value near 65535.
            auto sample = [&](std::size_t i) { return static_cast<std::int16_t>(U16(w, 44 + 2 * i)); };
            int wrap = std::abs(sample(0) - sample(samples - 1));
            long sum = 0;
            for (std::size_t i = 1; i < samples; ++i) sum += std::abs(sample(i) - sample(i - 1));
            // Allows four times the average step between neighbouring samples, plus 64. With an
            // average step of 50 the jump may be up to 264; the constant leaves some room in a
            // very quiet loop, where the average is close to zero.
            EXPECT_LE(wrap, 4 * sum / static_cast<long>(samples - 1) + 64) << name;
        } else {
            seconds = s.attribute("length").as_double();
        }
        // The length is rounded to whole samples and must match exactly: 0.25 seconds gives 11025.
        EXPECT_EQ(samples, static_cast<std::size_t>(std::lround(seconds * 44100))) << name;
    }
}

TEST_F(ShippedContent, BothPlatformFoldersHoldEveryPackageAndTheManifest) {
    std::vector<std::string> packs;
    for (const auto& e : fs::directory_iterator(Out() / "Android"))
        if (e.path().extension() == ".pack") packs.push_back(e.path().filename().string());
    // binary_search below needs sorted input, and the manifest is expected to list the packages in
    // this same order.
    std::sort(packs.begin(), packs.end());
    for (const char* tag : {"data", "ui", "scene_bg", "manual_scene_bg", "prop_icon", "fx", "unit", "sound", "atlas"})
        EXPECT_TRUE(std::binary_search(packs.begin(), packs.end(), std::string(tag) + ".pack")) << tag;

    // The manifest is itself a zip, named IPhonePlayer and without an extension, which is why the
    // .pack filter above leaves it out. Its one text entry has a package name on each line, the
    // last one included.
    auto manifest = ReadZip(Out() / "Android" / "IPhonePlayer");
    ASSERT_EQ(manifest.size(), 1u);
    ASSERT_TRUE(manifest.count("AssetPackManifest.txt"));
    std::string listed(manifest["AssetPackManifest.txt"].begin(), manifest["AssetPackManifest.txt"].end());
    std::string expected;
    for (const std::string& p : packs) expected += p + "\n";
    EXPECT_EQ(listed, expected);

    for (const fs::path& rel : FilesUnder(Out() / "Android"))
        EXPECT_EQ(ReadBytes(Out() / "Android" / rel), ReadBytes(Out() / "IPhonePlayer" / rel)) << rel;
    // The loop above starts from the Android files alone, so this is what would catch an extra
    // file on the other side.
    EXPECT_EQ(FilesUnder(Out() / "Android"), FilesUnder(Out() / "IPhonePlayer"));
    // Stored once: the second platform folder is a relative link, so the folder survives a move or an install.
    EXPECT_TRUE(fs::is_symlink(Out() / "IPhonePlayer"));
    EXPECT_EQ(fs::read_symlink(Out() / "IPhonePlayer"), fs::path("Android"));

    EXPECT_EQ(ReadText(Out() / "Version.xml"), "<version>1.0.0</version>\n");

    // The data tables are copied as they are.
    auto data = ReadZip(Pack("data"));
    // Looking up an absent entry with [] yields empty bytes, so a table that was not packed shows
    // up as a difference. It also means that a file placed directly in content/data has to be of a
    // kind the builder packs.
    for (const auto& e : fs::directory_iterator(kContent / "data"))
        EXPECT_EQ(data[e.path().filename().string()], ReadBytes(e.path())) << e.path();
}

TEST_F(ShippedContent, ASecondBuildIsByteIdenticalInAnotherTimeZone) {
    TempDir other;
    const char* oldTz = std::getenv("TZ");
    // Copied before setenv, which may overwrite or free the string that getenv returned.
    std::string saved = oldTz ? oldTz : "";
    ::setenv("TZ", "Pacific/Kiritimati", 1);  // UTC+14: zip dates would differ if taken from the clock or zone
    ::tzset();
    cb::BuildOptions opt;
    opt.content = kContent;
    opt.out = other.Path() / "shipped";
    std::ostringstream log;
    cb::BuildContent(opt, log);
    // An unset TZ is restored as unset and not as an empty string, because the two can select
    // different time zones. Later tests in this process would otherwise inherit the change.
    if (oldTz) ::setenv("TZ", saved.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();

    std::vector<fs::path> a = FilesUnder(Out()), b = FilesUnder(opt.out);
    // Must hold before the contents are compared, since the loop goes through the files of one
    // side only.
    ASSERT_EQ(a, b);
    for (const fs::path& rel : a) EXPECT_TRUE(ReadBytes(Out() / rel) == ReadBytes(opt.out / rel)) << rel;
}

// A small content folder written by each test.
class FixtureContent : public ::testing::Test {
protected:
    // Gives each test a valid sounds recipe, so that it only has to supply pictures. It is also
    // why sound.pack with Beep.wav appears in the results below.
    void SetUp() override {
        WriteText(Content() / "art" / "sounds.xml", R"(<sounds><sound name="Beep" length="0.25"><tone length="0.2" freq="A5"/></sound></sounds>)");
    }
    fs::path Content() const { return m_dir.Path() / "content"; }
    fs::path Out() const { return m_dir.Path() / "out"; }
    void Pictures(const std::string& body) { WriteText(Content() / "art" / "pictures.xml", "<pictures>\n" + body + "</pictures>\n"); }
    // Builds with a version of its own choosing, so that Version.xml can show the option being
    // carried through. Errors from the builder arrive as exceptions and fail the test.
    cb::BuildSummary Build() {
        cb::BuildOptions opt;
        opt.content = Content();
        opt.out = Out();
        opt.version = "2.3.4";
        std::ostringstream log;
        return cb::BuildContent(opt, log);
    }

    // GoogleTest makes a new fixture object for each test, so each one starts in an empty folder.
    TempDir m_dir;
};

TEST_F(FixtureContent, DrawsShapesWrapsEdgesAndPacksTemplatesAndData) {
    // One picture for each feature: plain drawing, wrapping across the side edges, a resized copy
    // of a picture in another package, and an atlas entry. Two pictures may share the name edge
    // because their packages differ, so the copy names its source as scene_bg/edge.
    Pictures(R"(  <picture name="dot" package="fx" size="16x16"><circle cx="8" cy="8" r="5" fill="#FF0000"/></picture>
  <picture name="edge" package="scene_bg" size="40x16" wrap="x"><circle cx="40" cy="8" r="6" fill="#00FF00"/></picture>
  <picture name="edge" package="manual_scene_bg" size="20x8" from="scene_bg/edge"/>
  <picture name="icon_x" atlas="ui_icons" size="8x8"><fill color="#0000FF"/></picture>
)");
    WriteText(Content() / "templates" / "unit" / "Chick.tmpl", "<Template><Node name=\"Chick\"/></Template>\n");
    WriteText(Content() / "data" / "Level.xml", "<LevelCollection/>\n");
    WriteText(Content() / "data" / "notes.md", "not an asset\n");
    // Leftovers that the build has to clear. The second one makes IPhonePlayer a real directory,
    // which must give way to the link checked at the end.
    WriteText(Out() / "Android" / "gone.pack", "stale");
    WriteText(Out() / "IPhonePlayer" / "gone.pack", "a copy from an older build");
    Build();

    auto fx = ReadZip(Out() / "Android" / "fx.pack");
    Decoded dot;
    ASSERT_TRUE(DecodePng(fx["dot.png"], dot));
    EXPECT_EQ(dot.Alpha(8, 8), 255);
    EXPECT_EQ(dot.Red(8, 8), 255);
    EXPECT_EQ(dot.Alpha(0, 0), 0);
    // The circle spans x = 3 to 13. Within the pixel at (3, 8) its left edge runs from x = 3 to
    // about 3.1, so a sliver stays uncovered.
    EXPECT_GT(dot.Alpha(3, 8), 0);  // the anti-aliased rim is partly covered
    EXPECT_LT(dot.Alpha(3, 8), 255);

    Decoded edge, small;
    ASSERT_TRUE(DecodePng(ReadZip(Out() / "Android" / "scene_bg.pack")["edge.png"], edge));
    // Centre 40 and radius 6 in a picture 40 wide cover x = 34 to 46. The part from 40 on returns
    // at 0 to 6, while column 20 is far from both pieces.
    EXPECT_EQ(edge.Alpha(0, 8), 255);   // the circle on the right edge shows on the left too
    EXPECT_EQ(edge.Alpha(39, 8), 255);
    EXPECT_EQ(edge.Alpha(20, 8), 0);
    ASSERT_TRUE(DecodePng(ReadZip(Out() / "Android" / "manual_scene_bg.pack")["edge.png"], small));
    EXPECT_EQ(small.w, 20);
    EXPECT_EQ(small.h, 8);

    auto atlas = ReadZip(Out() / "Android" / "atlas.pack");
    EXPECT_TRUE(atlas.count("ui_icons/icon_x.png"));
    auto unit = ReadZip(Out() / "Android" / "unit.pack");
    // A template goes into the package named after its folder, byte for byte.
    EXPECT_EQ(unit["Chick.tmpl"], ReadBytes(Content() / "templates" / "unit" / "Chick.tmpl"));
    auto data = ReadZip(Out() / "Android" / "data.pack");
    // The count of one shows that notes.md was left out.
    EXPECT_EQ(data.size(), 1u);
    EXPECT_TRUE(data.count("Level.xml"));
    EXPECT_TRUE(ReadZip(Out() / "Android" / "sound.pack").count("Beep.wav"));
    EXPECT_FALSE(fs::exists(Out() / "Android" / "gone.pack"));
    EXPECT_FALSE(fs::exists(Out() / "IPhonePlayer" / "gone.pack"));
    EXPECT_TRUE(fs::is_symlink(Out() / "IPhonePlayer"));
    EXPECT_EQ(ReadText(Out() / "Version.xml"), "<version>2.3.4</version>\n");
}

TEST_F(FixtureContent, MissingDataFolderStillShipsAnEmptyDataPackage) {
    Pictures(R"(  <picture name="dot" package="ui" size="4x4"><fill color="#FFFFFF"/></picture>
)");
    Build();
    ASSERT_TRUE(fs::exists(Out() / "Android" / "data.pack"));
    // An unreadable archive would also give an empty map here, but ReadZip reports that as a
    // failure of its own.
    EXPECT_TRUE(ReadZip(Out() / "Android" / "data.pack").empty());
    // The first IPhonePlayer is the linked folder, the second the manifest inside it. The manifest
    // names atlas.pack too, although this recipe has no atlas picture.
    auto manifest = ReadZip(Out() / "IPhonePlayer" / "IPhonePlayer");
    std::string listed(manifest["AssetPackManifest.txt"].begin(), manifest["AssetPackManifest.txt"].end());
    EXPECT_EQ(listed, "atlas.pack\ndata.pack\nsound.pack\nui.pack\n");
}

TEST_F(FixtureContent, RecipeErrorsNameFileAndLineAndFailTheRun) {
    const std::string ok = R"(  <picture name="ok" package="ui" size="8x8"><fill color="#FFFFFF"/></picture>
)";
    // Nestings far deeper than any recipe: the builder's walks recurse per level.
    std::string deepLayers = "  <picture name=\"deep\" package=\"ui\" size=\"8x8\">";
    // 2000 levels against a limit of 32: the builder has to stop with a message at the limit and
    // not run out of stack.
    for (int i = 0; i < 2000; ++i) deepLayers += "<layer>";
    deepLayers += "<fill color=\"#123\"/>";
    for (int i = 0; i < 2000; ++i) deepLayers += "</layer>";
    deepLayers += "</picture>\n";
    std::string longChain;
    for (int i = 0; i < 40; ++i)
        longChain += "  <picture name=\"p" + std::to_string(i) + "\"" + (i == 0 ? " package=\"ui\"" : "") + " size=\"8x8\">" +
                     (i < 39 ? "<use picture=\"p" + std::to_string(i + 1) + "\"/>" : "<fill color=\"#123\"/>") + "</picture>\n";
    std::string deepTemplate = "<template>";
    for (int i = 0; i < 65; ++i) deepTemplate += "<node>";
    for (int i = 0; i < 65; ++i) deepTemplate += "</node>";
    deepTemplate += "</template>\n";
    struct Case {
        const char* what;
        std::string pictures;                 // the body of pictures.xml (its first picture is on line 2)
        std::string sounds;                   // replaces sounds.xml when set
        std::string extraFile, extraText;     // another content file
        std::string expect;                   // part of the message, after the file name
    } cases[] = {
        {"malformed XML", ok + "  <picture name=\"x\" package=\"ui\" size=\"8x8\">\n    <fill color=\"#FFF\">\n  </picture>\n", "", "", "",
         "pictures.xml:5: XML parse error"},
        {"emoji missing from the font", ok + "  <picture name=\"x\" package=\"ui\" size=\"8x8\">\n    <emoji code=\"10FFFD\" size=\"8\"/>\n  </picture>\n", "", "", "",
         "pictures.xml:4: emoji U+10FFFD is not in the emoji font"},
        {"unknown drawing element", ok + "  <picture name=\"x\" package=\"ui\" size=\"8x8\">\n    <blob/>\n  </picture>\n", "", "", "",
         "pictures.xml:4: unknown drawing element <blob>"},
        {"misspelt attribute", ok + "  <picture name=\"x\" package=\"ui\" size=\"8x8\"><rect x=\"0\" y=\"0\" w=\"4\" h=\"4\" fil=\"#000\"/></picture>\n", "", "", "",
         "pictures.xml:3: unknown attribute 'fil' on <rect>"},
        {"bad colour", ok + "  <picture name=\"x\" package=\"ui\" size=\"8x8\"><fill color=\"#12\"/></picture>\n", "", "", "",
         "pictures.xml:3: attribute 'color' is not a colour"},
        {"bad size", ok + "  <picture name=\"x\" package=\"ui\" size=\"8 by 8\"><fill color=\"#123\"/></picture>\n", "", "", "",
         "pictures.xml:3: attribute 'size' must be"},
        {"unknown picture used", ok + "  <picture name=\"x\" package=\"ui\" size=\"8x8\">\n    <use picture=\"nope\"/>\n  </picture>\n", "", "", "",
         "pictures.xml:4: no picture \"nope\""},
        {"pictures that use each other", ok + "  <picture name=\"a\" package=\"ui\" size=\"8x8\"><use picture=\"b\"/></picture>\n"
                                                  "  <picture name=\"b\" size=\"8x8\"><use picture=\"a\"/></picture>\n", "", "", "",
         "pictures.xml:3: picture \"a\" uses itself: \"a\" -> \"b\" -> \"a\""},
        {"unsafe name", ok + "  <picture name=\"../x\" package=\"ui\" size=\"8x8\"><fill color=\"#123\"/></picture>\n", "", "", "",
         "pictures.xml:3: picture name \"../x\" may only hold"},
        {"unknown wave", ok, "<sounds>\n  <sound name=\"A\" length=\"1\">\n    <tone length=\"0.5\" freq=\"A4\" wave=\"bell\"/>\n  </sound>\n</sounds>\n", "", "",
         "sounds.xml:3: unknown wave \"bell\""},
        {"music part out of step", ok, "<sounds>\n  <music name=\"M\" bpm=\"120\" bars=\"2\">\n    <part notes=\"C4:3\"/>\n  </music>\n</sounds>\n", "", "",
         "sounds.xml:3: the part lasts 3"},
        {"template clashes with a picture", ok + "  <picture name=\"chick\" package=\"unit\" size=\"8x8\"><fill color=\"#123\"/></picture>\n", "",
         "templates/unit/Chick.tmpl", "<Template/>\n", "is already given by"},
        {"broken template", ok, "", "templates/ui/UIStart.tmpl", "<Template>\n  <Node>\n</Template>\n", "UIStart.tmpl:3: XML parse error"},
        {"layers nested too deep", ok + deepLayers, "", "", "", "layers nest deeper than 32 levels"},
        {"pictures used too deep", ok + longChain, "", "", "", "pictures.xml:3: picture \"p0\" uses pictures (with use or from) nested deeper than 32"},
        {"template nested too deep", ok, "", "templates/ui/Deep.tmpl", deepTemplate, "Deep.tmpl:1: node, instance and repeat elements nest deeper than 64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::path content = dir.Path() / "content", out = dir.Path() / "out";
        WriteText(content / "art" / "pictures.xml", "<pictures>\n" + c.pictures + "</pictures>\n");
        // Cases that don't test sounds get a small valid recipe, so the fault in the pictures or
        // template is the one reported.
        WriteText(content / "art" / "sounds.xml", c.sounds.empty() ? "<sounds><sound name=\"B\" length=\"0.1\"><tone length=\"0.1\" freq=\"A4\"/></sound></sounds>" : c.sounds);
        if (!c.extraFile.empty()) WriteText(content / c.extraFile, c.extraText);
        RunResult r = RunBuilder("--content '" + content.string() + "' --out '" + out.string() + "'");
        // Exit code 1 stands for content or values that are refused; a faulty set of arguments
        // gives 2, as the next test shows.
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find("error: "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.expect), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(out / "Version.xml"));  // nothing is shipped from a broken recipe
    }
}

TEST(ContentBuilderCli, RefusesAnUnsafeVersionAndMissingArguments) {
    TempDir dir;
    // The single quotes keep the shell from treating the angle brackets as redirections. Such a
    // version must be refused because Version.xml holds it between tags.
    RunResult r = RunBuilder("--content '" + kContent.string() + "' --out '" + (dir.Path() / "o").string() + "' --version '1.0</version><x>'");
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("version"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir.Path() / "o" / "Version.xml"));
    // Here --content takes the word only as its value, and --out is missing.
    EXPECT_EQ(RunBuilder("--content only").exitCode, 2);
}
