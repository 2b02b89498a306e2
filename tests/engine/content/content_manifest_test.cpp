/*
 * Checks the text format of content manifests and the signing helpers around it. A manifest is
 * serialized to text, that text is signed with a secret key, and a reader verifies the signature
 * and parses the text back, so both directions must agree byte for byte. The refusal tables change
 * one thing at a time in otherwise good input and, for manifests, also check the reason given. The
 * last test hashes files, which is how a package's digest and size can be compared with its
 * manifest line.
 */
#include "engine/content/ContentManifest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "engine/content/Package.h"
#include "tests/engine/content/ZipFixture.h"

using eng::ContentManifest;
namespace cs = eng::ContentSigning;

namespace {

// Has the form of a digest, 64 lower-case hex digits, but is not computed from any data.
const std::string kShaA(64, 'a');
// The SHA-256 of the three bytes "abc", which the hashing test below relies on.
const std::string kShaB = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

std::string Head(const std::string& version = "1.0.3", const std::string& sequence = "1766592000") {
    return "brambleway-content 1\nversion " + version + "\nsequence " + sequence + "\n";
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the caller opens the file.
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

TEST(ContentManifest, SerializeIsTheSignedTextAndParsesBack) {
    ContentManifest m;
    m.version = "1.0.3";
    m.sequence = 1766592000;
    m.packs = {{"atlas.pack", 123456, kShaA}, {"data.pack", 2345, kShaB}};
    const std::string text = m.Serialize();
    EXPECT_EQ(text, Head() + "atlas.pack 123456 " + kShaA + "\ndata.pack 2345 " + kShaB + "\n");

    ContentManifest back;
    std::string why;
    ASSERT_TRUE(ContentManifest::Parse(text, back, why)) << why;
    EXPECT_EQ(back.version, "1.0.3");
    EXPECT_EQ(back.sequence, 1766592000u);
    ASSERT_EQ(back.packs.size(), 2u);
    EXPECT_EQ(back.packs[1].name, "data.pack");
    EXPECT_EQ(back.packs[1].size, 2345u);
    EXPECT_EQ(back.packs[1].sha256, kShaB);
    EXPECT_EQ(back.Serialize(), text);

    // A set with no packages is a valid (empty) update.
    ASSERT_TRUE(ContentManifest::Parse(Head("2", "0"), back, why)) << why;
    // back still held two packages from the first parse, so Parse must replace the list and not
    // append to it.
    EXPECT_TRUE(back.packs.empty());
    EXPECT_EQ(back.sequence, 0u);
}

TEST(ContentManifest, ParseRefusesAnythingButTheExactFormat) {
    const std::string cap = std::to_string(eng::Package::kMaxFileBytes);
    const std::string over = std::to_string(eng::Package::kMaxFileBytes + 1);
    std::string tooMany = Head();
    // The <= is deliberate: it writes one line more than the limit, p0 to p256 for a limit of 256.
    for (size_t i = 0; i <= ContentManifest::kMaxPacks; ++i) tooMany += "p" + std::to_string(i) + ".pack 1 " + kShaA + "\n";
    std::string tooLarge = Head();
    // Each package is exactly at the single-file cap, so no line is refused by itself. Only the
    // sum, 17 times 32 MiB or 544 MiB, is too large.
    for (int i = 0; i < 17; ++i) tooLarge += "p" + std::to_string(i) + ".pack " + cap + " " + kShaA + "\n";
    const std::string good = "a.pack 1 " + kShaA + "\n";

    // Most rows break a single rule. 18446744073709551616 is 2 to the power 64, one more than a
    // uint64_t can hold, so it must be refused and not wrap to 0. The digest rows keep 64
    // characters unless the length itself is being tested.
    struct Case {
        const char* label;
        std::string text;
        const char* why;  // a part of the reason given
    } cases[] = {
        {"empty", "", "empty"},
        {"missing format line", "version 1.0.3\nsequence 1\n", "format line"},
        {"other format", "brambleway-content 2\nversion 1\nsequence 1\n", "format line"},
        {"no sequence", "brambleway-content 1\nversion 1\n", "ends before"},
        {"version with a space", Head("1.0 3"), "version"},
        {"version too long", Head(std::string(65, 'v')), "version"},
        {"no version value", "brambleway-content 1\nversion \nsequence 1\n", "version"},
        {"lines swapped", "brambleway-content 1\nsequence 1\nversion 1\n", "line 2"},
        {"sequence not a number", Head("1", "12a"), "sequence"},
        {"sequence negative", Head("1", "-1"), "sequence"},
        {"sequence leading zero", Head("1", "01"), "sequence"},
        {"sequence overflows", Head("1", "18446744073709551616"), "sequence"},
        {"unknown line", Head() + "signer bob\n", "package line"},
        {"blank line", Head() + "\n" + good, "line 4"},
        {"duplicate name", Head() + good + good, "twice"},
        {"unsafe name", Head() + "../x.pack 1 " + kShaA + "\n", "unsafe"},
        {"name without .pack", Head() + "x.zip 1 " + kShaA + "\n", "unsafe"},
        {"name only .pack", Head() + ".pack 1 " + kShaA + "\n", "unsafe"},
        {"size over the cap", Head() + "a.pack " + over + " " + kShaA + "\n", "limit"},
        {"size not a number", Head() + "a.pack 1k " + kShaA + "\n", "size"},
        {"upper-case hex", Head() + "a.pack 1 " + std::string(64, 'A') + "\n", "SHA-256"},
        {"short hex", Head() + "a.pack 1 " + std::string(63, 'a') + "\n", "SHA-256"},
        {"non-hex digit", Head() + "a.pack 1 " + std::string(63, 'a') + "g\n", "SHA-256"},
        {"fourth field", Head() + "a.pack 1 " + kShaA + " x\n", "package line"},
        {"double space", Head() + "a.pack  1 " + kShaA + "\n", "package line"},
        {"too many packs", tooMany, "more than 256"},
        {"too large in total", tooLarge, "together"},
        {"trailing junk", Head() + good + "junk", "line feed"},
        {"CRLF", "brambleway-content 1\r\nversion 1\r\nsequence 1\r\n", "carriage return"},
        {"over the text cap", Head() + std::string(ContentManifest::kMaxTextBytes, '#') + "\n", "larger"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ContentManifest m;
        m.version = "kept";
        std::string why;
        EXPECT_FALSE(ContentManifest::Parse(c.text, m, why));
        // Matching the reason catches a row that is refused by some other check than the one it
        // was written for.
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_EQ(m.version, "kept");  // a refused text leaves the output alone
    }
}

TEST(ContentSigning, OnlyTheExactTextSignedByTheKeyVerifies) {
    cs::PublicKey pk, otherPk;
    cs::SecretKey sk, otherSk;
    cs::GenerateKeyPair(pk, sk);
    cs::GenerateKeyPair(otherPk, otherSk);
    const std::string text = Head() + "a.pack 1 " + kShaA + "\n";
    const std::string sig = cs::SignHex(text, sk);
    // 128 hex digits are a signature of 64 bytes.
    ASSERT_EQ(sig.size(), 128u);
    EXPECT_TRUE(cs::VerifyHex(text, sig, pk));

    std::string flippedText = text;
    // Index 30 is the first dot of version 1.0.3, and flipping its lowest bit turns it into a
    // slash.
    flippedText[30] ^= 1;
    std::string flippedSig = sig;
    // Swapping one hex digit for another keeps the signature well formed, so it has to fail in the
    // verification itself and not in the hex parsing.
    flippedSig[10] = flippedSig[10] == '0' ? '1' : '0';
    // The non-hex row keeps the full 128 characters by replacing just the last one, so a length
    // check alone would let it through. The short row drops two digits, a whole byte, so its digit
    // count stays even.
    struct Case {
        const char* label;
        std::string text, sig;
        const cs::PublicKey* key;
    } refused[] = {
        {"one byte of the text flipped", flippedText, sig, &pk},
        {"text with a byte added", text + "\n", sig, &pk},
        {"signature flipped", text, flippedSig, &pk},
        {"wrong key", text, sig, &otherPk},
        {"signature too short", text, sig.substr(2), &pk},
        {"signature upper case", text, std::string(128, 'A'), &pk},
        {"signature not hex", text, sig.substr(0, 127) + "z", &pk},
        {"empty signature", text, "", &pk},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(cs::VerifyHex(c.text, c.sig, *c.key));
    }
}

TEST(ContentSigning, KeyFilesRoundTripAndDamagedOnesAreRefused) {
    cs::PublicKey pk, readPk;
    cs::SecretKey sk, readSk;
    cs::GenerateKeyPair(pk, sk);
    const std::string pkHex = cs::ToHex(pk.data(), pk.size());
    const std::string skHex = cs::ToHex(sk.data(), sk.size());
    // Blanks and line feeds around a key are accepted, as in a text file; the space inside a key
    // further down is not.
    ASSERT_TRUE(cs::ParsePublicKey(" " + pkHex + "\n", readPk));
    EXPECT_EQ(readPk, pk);
    ASSERT_TRUE(cs::ParseSecretKey(skHex + "\n", readSk));
    EXPECT_EQ(readSk, sk);
    // Signing with one read key and verifying with the other shows that they still form a pair
    // after the round trip.
    EXPECT_TRUE(cs::VerifyHex("m", cs::SignHex("m", readSk), readPk));

    std::string damaged = skHex;
    // Digit 100 lies in byte 50 of the key. The text stays valid hex of the right length, so only
    // comparing the two halves can reveal the damage.
    damaged[100] = damaged[100] == '0' ? '1' : '0';  // the public half no longer matches the seed
    EXPECT_FALSE(cs::ParseSecretKey(damaged, readSk));
    // One digit too few, then one byte too many: the length must match exactly.
    EXPECT_FALSE(cs::ParsePublicKey(pkHex.substr(1), readPk));
    EXPECT_FALSE(cs::ParsePublicKey(pkHex + "00", readPk));
    EXPECT_FALSE(cs::ParsePublicKey(pkHex.substr(0, 32) + " " + pkHex.substr(32), readPk));
    EXPECT_FALSE(cs::ParseSecretKey(pkHex, readSk));
}

TEST(ContentSigning, Sha256OfFilesReadInPieces) {
    EXPECT_EQ(cs::Sha256Hex("abc", 3), kShaB);
    fixture::TempDir dir;
    std::string hex;
    uint64_t size = 0;
    WriteFile(dir / "abc", "abc");
    // The limit equals the file's size, so it is inclusive; a limit of 2 for the same file is
    // refused below.
    ASSERT_TRUE(cs::Sha256File(dir / "abc", 3, hex, size));
    EXPECT_EQ(hex, kShaB);
    EXPECT_EQ(size, 3u);

    // Larger than one read, so the pieces must add up to the digest of the whole.
    std::string big(300000, '\0');
    // i * 7 alone repeats every 256 bytes. Adding i / 251 shifts the pattern, so byte 0 is 0 and
    // byte 256 is 1, and pieces hashed twice or out of order would change the digest.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 + i / 251);
    WriteFile(dir / "big", big);
    ASSERT_TRUE(cs::Sha256File(dir / "big", big.size(), hex, size));
    EXPECT_EQ(hex, cs::Sha256Hex(big.data(), big.size()));
    EXPECT_EQ(size, big.size());

    // Opening a FIFO for reading normally blocks until a writer appears, so a plain open here
    // would hang the test.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    struct Case {
        const char* label;
        std::string path;
        uint64_t maxBytes;
    } refused[] = {
        {"over maxBytes", dir / "abc", 2},
        {"a FIFO (never waited on)", dir / "fifo", 1000},
        {"a folder", dir.Path(), 1000},
        {"missing", dir / "none", 1000},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.label);
        // A marker value: a refused file must leave the caller's digest as it was.
        hex = "untouched";
        EXPECT_FALSE(cs::Sha256File(c.path, c.maxBytes, hex, size));
        EXPECT_EQ(hex, "untouched");
    }
}
