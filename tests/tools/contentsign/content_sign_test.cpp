/*
 * Runs the signing tool as a separate process and checks its exit code, its two output streams and
 * the files it leaves behind. The fixture builds a small shipped folder and a key pair in a
 * temporary folder; Sign turns these into a server folder, and Verify checks that folder against a
 * public key. Published manifests are also read back through the engine's own package and manifest
 * code, so tool and game must agree on the format. The last two tests need no fixture: one covers
 * usage errors, the other looks at the folder the real build produced.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/content/ContentManifest.h"
#include "engine/content/Package.h"
#include "tools/contentbuilder/Packer.h"

namespace fs = std::filesystem;
using eng::ContentManifest;
namespace sig = eng::ContentSigning;

namespace {

// Owns one temporary folder and deletes it with all its contents. Copying is disabled because the
// first copy destroyed would remove the folder while the other still used it.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "bw_sign_XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the string's writable buffer and
        // not a constant.
        if (char* d = ::mkdtemp(tmpl.data())) m_path = d;
    }
    ~TempDir() {
        // The error_code overload reports a failed cleanup instead of throwing, since an exception
        // leaving a destructor would end the whole test run.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// A file that cannot be opened reads as an empty string, so callers comparing contents see a
// mismatch and not an exception.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    // The unnamed stream is closed at the end of this statement, so the text has been written out
    // before a tool run reads it.
    std::ofstream(p, std::ios::binary) << text;
}

// Builds a package in memory with the content builder's own BuildZip, so the tool is given the
// same kind of archive that real builds ship.
cb::Bytes Zip(std::map<std::string, std::string> entries) {
    cb::ZipEntries z;
    for (auto& [name, text] : entries) z.files.emplace(name, cb::Bytes(text.begin(), text.end()));
    return cb::BuildZip(z);
}

struct ToolRun {
    // Stays -1 unless the tool exits normally, which matches none of the exit codes the tests
    // expect.
    int rc = -1;
    std::string out, err;
};

// Runs the tool with these arguments (each quoted), optionally after a shell prefix such as "umask 0;".
ToolRun Tool(const std::vector<std::string>& args, const std::string& prefix = "") {
    // The counter separates the runs within one process, and the process id separates test
    // processes running at the same time.
    static int n = 0;
    const fs::path outFile = fs::temp_directory_path() / ("bw_sign_out_" + std::to_string(::getpid()) + "_" + std::to_string(++n));
    std::string cmd = prefix + " '" + std::string(BW_CONTENTSIGN_EXE) + "'";
    // Single quotes keep an argument in one piece, so the version "1 2" arrives as one value. An
    // argument must not contain a single quote itself.
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " >'" + outFile.string() + ".o' 2>'" + outFile.string() + ".e'";
    ToolRun r;
    const int status = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code. A tool killed by a signal has no exit
    // code and gives -1.
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadText(outFile.string() + ".o");
    r.err = ReadText(outFile.string() + ".e");
    fs::remove(outFile.string() + ".o");
    fs::remove(outFile.string() + ".e");
    return r;
}

// A content builder output with two tiny packages and its own key pair, ready to sign.
class ContentSignTest : public ::testing::Test {
protected:
    // Can run more than once in a test: the files are simply rewritten, but the key folder must be
    // removed first because keygen refuses to replace existing keys.
    void SetUp() override {
        WriteText(Shipped() / "Version.xml", "<version>2.1.0</version>\n");
        fs::create_directories(Shipped() / "IPhonePlayer");
        m_a = Zip({{"Hello.txt", "hello"}});
        m_b = Zip({{"Level.xml", "<Level/>"}, {"More.txt", std::string(5000, 'm')}});
        cb::WriteFileAtomic(Shipped() / "IPhonePlayer" / "a.pack", m_a);
        cb::WriteFileAtomic(Shipped() / "IPhonePlayer" / "b.pack", m_b);
        ShipManifest("a.pack\nb.pack\n");
        const ToolRun k = Tool({"keygen", "--out-dir", Keys().string()});
        ASSERT_EQ(k.rc, 0) << k.err;
        ASSERT_TRUE(sig::ParsePublicKey(ReadText(Keys() / "content.pub"), m_pub));
    }
    fs::path Shipped() const { return m_dir.Path() / "shipped"; }
    fs::path Keys() const { return m_dir.Path() / "keys"; }
    fs::path Server() const { return m_dir.Path() / "server"; }
    fs::path Published() const { return Server() / "Brambleway" / "IPhonePlayer"; }
    // The manifest package has the same name as its platform folder and no .pack extension. Its
    // single asset lists one package name per line.
    void ShipManifest(const std::string& names) {
        cb::WriteFileAtomic(Shipped() / "IPhonePlayer" / "IPhonePlayer", Zip({{"AssetPackManifest.txt", names}}));
    }
    // Extra arguments go after the fixed ones, so a test passes only the options it is about.
    ToolRun Sign(std::vector<std::string> extra = {}) {
        std::vector<std::string> a = {"sign", "--key", (Keys() / "content.secret").string(), "--in", Shipped().string(),
                                      "--out", Server().string()};
        a.insert(a.end(), extra.begin(), extra.end());
        return Tool(a);
    }
    ToolRun Verify(const fs::path& pub) { return Tool({"verify", "--pub", pub.string(), Server().string()}); }
    // The two texts of the published manifest package.
    void ReadPublished(std::string& text, std::string& signature) {
        auto p = eng::Package::Open((Published() / "IPhonePlayer").string(), "IPhonePlayer");
        ASSERT_TRUE(p);
        auto t = p->Get<eng::TextAsset>(ContentManifest::kAssetName);
        auto s = p->Get<eng::TextAsset>(ContentManifest::kSignatureAssetName);
        ASSERT_TRUE(t && s);
        text = t->text;
        signature = s->text;
    }

    // GoogleTest creates a new fixture object for each test, so every test starts in its own empty
    // folder.
    TempDir m_dir;
    cb::Bytes m_a, m_b;
    sig::PublicKey m_pub{};
};

TEST_F(ContentSignTest, SignedSetHasTheServerLayoutAndVerifies) {
    // Taken before signing so that the sequence, which defaults to the clock in seconds, can be
    // bounded from both sides.
    const uint64_t before = uint64_t(std::time(nullptr));
    const ToolRun s = Sign();
    ASSERT_EQ(s.rc, 0) << s.err;
    // Nothing has been published yet, so a first signing has no older sequence to warn about.
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(ReadText(Server() / "Brambleway" / "Version.xml"), "<version>2.1.0</version>\n");
    EXPECT_EQ(ReadText(Published() / "a.pack"), std::string(m_a.begin(), m_a.end()));
    EXPECT_EQ(ReadText(Published() / "b.pack"), std::string(m_b.begin(), m_b.end()));

    std::string text, signature;
    ReadPublished(text, signature);
    EXPECT_TRUE(sig::VerifyHex(text, signature, m_pub));
    ContentManifest m;
    std::string why;
    ASSERT_TRUE(ContentManifest::Parse(text, m, why)) << why;
    EXPECT_EQ(m.version, "2.1.0");
    EXPECT_GE(m.sequence, before);  // a later signing is newer
    EXPECT_LE(m.sequence, uint64_t(std::time(nullptr)));
    ASSERT_EQ(m.packs.size(), 2u);
    EXPECT_EQ(m.packs[0].name, "a.pack");
    EXPECT_EQ(m.packs[0].size, m_a.size());
    EXPECT_EQ(m.packs[0].sha256, sig::Sha256Hex(m_a.data(), m_a.size()));
    EXPECT_EQ(m.packs[1].sha256, sig::Sha256Hex(m_b.data(), m_b.size()));

    const ToolRun v = Verify(Keys() / "content.pub");
    EXPECT_EQ(v.rc, 0) << v.err;
    // The success line holds the version, the sequence and the package count; the manifest package
    // itself is not counted.
    EXPECT_EQ(v.out, "ok 2.1.0 " + std::to_string(m.sequence) + " 2 packages\n");

    // Given version and sequence win over the shipped version and the clock; a sequence that is
    // not newer than the one published before is signed, with a warning that games will refuse it.
    const ToolRun older = Sign({"--version", "3.0-beta", "--sequence", "42"});
    // The set signed above took its sequence from the clock, far above 42, so this run must warn
    // and still succeed.
    ASSERT_EQ(older.rc, 0) << older.err;
    EXPECT_NE(older.err.find("warning: "), std::string::npos) << older.err;
    EXPECT_NE(older.err.find("refuse sequence 42 as not newer"), std::string::npos) << older.err;
    // The version given on the command line also replaces the shipped 2.1.0 in the published
    // Version.xml, otherwise verification would find two different versions.
    EXPECT_EQ(ReadText(Server() / "Brambleway" / "Version.xml"), "<version>3.0-beta</version>\n");
    EXPECT_EQ(Verify(Keys() / "content.pub").out, "ok 3.0-beta 42 2 packages\n");
}

TEST_F(ContentSignTest, VerifyFindsEveryKindOfTampering) {
    // A fixed sequence gives the manifest case below a known text, "sequence 7", to alter.
    ASSERT_EQ(Sign({"--sequence", "7"}).rc, 0);
    std::string text, signature;
    ReadPublished(text, signature);
    // A second valid pair, so that the last case fails because of the wrong signer and not because
    // of an unreadable key.
    const fs::path otherKeys = m_dir.Path() / "other";
    ASSERT_EQ(Tool({"keygen", "--out-dir", otherKeys.string()}).rc, 0);

    // Kept outside the server folder so that every case can start from the same signed set without
    // signing again.
    const fs::path saved = m_dir.Path() / "saved";
    fs::copy(Server(), saved, fs::copy_options::recursive);
    const auto flipByte = [](const fs::path& p, size_t at) {
        std::string b = ReadText(p);
        // Flipping one bit always changes the byte and keeps the length, so a size check alone
        // cannot notice it.
        b[at] ^= 0x20;
        WriteText(p, b);
    };
    struct Case {
        const char* label;
        std::function<void()> tamper;
        bool otherKey;
        const char* says;
    } cases[] = {
        {"a byte flipped in a package", [&] { flipByte(Published() / "b.pack", 40); }, false, "SHA-256"},
        {"a package grown", [&] { WriteText(Published() / "a.pack", ReadText(Published() / "a.pack") + "x"); }, false,
         "bytes, the manifest says"},
        {"a package missing", [&] { fs::remove(Published() / "a.pack"); }, false, "missing"},
        {"a byte flipped in the manifest text",
         [&] {
             std::string t = text;
             // In "sequence 7" the digit is at offset 9, so 7 becomes 8 with the length unchanged.
             // The old signature is packed again beside the new text, leaving only the signature
             // check to object.
             t[t.find("sequence 7") + 9] = '8';
             cb::WriteFileAtomic(Published() / "IPhonePlayer",
                                 Zip({{"AssetPackManifest.txt", t}, {"AssetPackManifestSignature.txt", signature}}));
         },
         false, "signature does not verify"},
        {"the manifest package damaged", [&] { flipByte(Published() / "IPhonePlayer", 0); }, false, "not a package"},
        {"another version announced", [&] { WriteText(Server() / "Brambleway" / "Version.xml", "<version>9</version>"); },
         false, "announces 9"},
        {"checked with another key", [] {}, true, "signature does not verify"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The old folder has to go first: fs::copy without an overwrite option fails on files that
        // already exist.
        fs::remove_all(Server());
        fs::copy(saved, Server(), fs::copy_options::recursive);
        c.tamper();
        const ToolRun v = Verify((c.otherKey ? otherKeys : Keys()) / "content.pub");
        EXPECT_EQ(v.rc, 1);
        // A failed check must not print an "ok" line, not even before the error.
        EXPECT_EQ(v.out, "");
        EXPECT_NE(v.err.find(c.says), std::string::npos) << v.err;
    }
}

TEST_F(ContentSignTest, KeygenNeverOverwritesAndKeepsTheSecretPrivate) {
    const std::string secret = ReadText(Keys() / "content.secret");
    const std::string pub = ReadText(Keys() / "content.pub");
    EXPECT_EQ(secret.size(), 129u);
    EXPECT_EQ(pub.size(), 65u);
    struct stat st {};
    ASSERT_EQ(::stat((Keys() / "content.secret").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries; 0600 is read and write for the
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Even with a umask that takes nothing away, the secret is the owner's alone; only the public key is printed.
    const fs::path fresh = m_dir.Path() / "fresh";
    // The umask is set in the shell that starts the tool, which inherits it; the test process
    // keeps its own.
    const ToolRun k = Tool({"keygen", "--out-dir", fresh.string()}, "umask 000;");
    ASSERT_EQ(k.rc, 0) << k.err;
    ASSERT_EQ(::stat((fresh / "content.secret").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(k.out, ReadText(fresh / "content.pub"));
    EXPECT_EQ(k.out.find(ReadText(fresh / "content.secret").substr(0, 64)), std::string::npos);

    const ToolRun again = Tool({"keygen", "--out-dir", Keys().string()});
    EXPECT_EQ(again.rc, 1);
    EXPECT_NE(again.err.find("never overwritten"), std::string::npos) << again.err;
    // With --if-missing a complete pair counts as success and is silent, where the plain call
    // above fails with 1.
    const ToolRun ifMissing = Tool({"keygen", "--if-missing", "--out-dir", Keys().string()});
    EXPECT_EQ(ifMissing.rc, 0);
    EXPECT_EQ(ifMissing.out + ifMissing.err, "");
    // Half a pair is not "both there": the lone public key is not replaced by a new pair.
    fs::remove(Keys() / "content.secret");
    EXPECT_EQ(Tool({"keygen", "--if-missing", "--out-dir", Keys().string()}).rc, 1);
    EXPECT_EQ(ReadText(Keys() / "content.pub"), pub);
    EXPECT_FALSE(fs::exists(Keys() / "content.secret"));
}

TEST_F(ContentSignTest, RefusedInputsWriteNothing) {
    // Each case spoils one input in prepare or through extra arguments, and names a part of the
    // message expected.
    struct Case {
        const char* label;
        std::function<void()> prepare;
        std::vector<std::string> extra;
        const char* says;
    } cases[] = {
        {"a group-readable secret", [&] { fs::permissions(Keys() / "content.secret", fs::perms::group_read, fs::perm_options::add); },
         {}, "readable by group or others (mode 0640)"},
        {"a secret that is a folder",
         [&] {
             fs::remove(Keys() / "content.secret");
             fs::create_directory(Keys() / "content.secret");
             // Mode 0700 has no group or other bits, so the refusal has to come from the file type
             // and not from the permission check.
             fs::permissions(Keys() / "content.secret", fs::perms::owner_all);
         },
         {}, "not a regular file"},
        {"an unsafe listed name", [&] { ShipManifest("a.pack\n../x.pack\n"); }, {}, "not a safe package name"},
        {"a listed package missing", [&] { ShipManifest("a.pack\nc.pack\n"); }, {}, "c.pack is missing"},
        {"a name listed twice", [&] { ShipManifest("a.pack\na.pack\n"); }, {}, "listed twice"},
        {"a version with a space", [] {}, {"--version", "1 2"}, "cannot be published"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh key and shipped folder for each case.
        fs::remove_all(Keys());
        // Restores the manifest that the previous case may have replaced and makes a new key pair.
        SetUp();
        c.prepare();
        const ToolRun s = Sign(c.extra);
        EXPECT_EQ(s.rc, 1);
        EXPECT_NE(s.err.find(c.says), std::string::npos) << s.err;
        // One newline means exactly one line of error, with no follow-up messages after the first
        // refusal.
        EXPECT_EQ(std::count(s.err.begin(), s.err.end(), '\n'), 1) << s.err;
        // Not even an empty server folder may appear, so all these checks must come before the
        // first write.
        EXPECT_FALSE(fs::exists(Server()));
    }
}

TEST(ContentSignTool, BadUsageExitsWith2) {
    // Covers no command, an unknown command, missing options or operands, a negative sequence and
    // an unknown option. Exit code 2 marks bad usage, while 1 is for inputs that were understood
    // but refused.
    const std::vector<std::vector<std::string>> bad = {
        {}, {"publish"}, {"keygen"}, {"sign", "--key", "k", "--in", "i"}, {"verify", "--pub", "p"},
        {"sign", "--key", "k", "--in", "i", "--out", "o", "--sequence", "-3"}, {"keygen", "--out-dir", "d", "--force"}};
    for (const auto& args : bad) {
        // The empty list has no args[0] to use as a label.
        SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
        const ToolRun r = Tool(args);
        EXPECT_EQ(r.rc, 2);
        EXPECT_NE(r.err.find("usage: bw_contentsign"), std::string::npos);
    }
    // Requested help goes to standard output with exit code 0, unlike the usage text after an
    // error.
    const ToolRun help = Tool({"--help"});
    EXPECT_EQ(help.rc, 0);
    EXPECT_NE(help.out.find("bw_contentsign verify --pub PUBFILE SERVER_DIR"), std::string::npos);
}

TEST(ContentSignTool, TheBuildShipsAPublicKeyAndNoSecret) {
    // This is the real build's output, so the build must have filled it before the test runs.
    const fs::path shipped = BW_SHIPPED_DIR;
    sig::PublicKey pk;
    const std::string text = ReadText(shipped / "ContentKey.pub");
    EXPECT_EQ(text.size(), 65u);
    EXPECT_TRUE(sig::ParsePublicKey(text, pk));
    EXPECT_EQ(text, ReadText(BW_CONTENT_KEY_SOURCE));  // the key the build was given or made, not another
    for (const auto& e : fs::recursive_directory_iterator(shipped))
        EXPECT_NE(e.path().filename(), "content.secret") << e.path();
}

}  // namespace
