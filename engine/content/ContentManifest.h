#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// The signed list of a published content set: its version, an ever-growing sequence number (so an
// older set cannot be passed off as an update), and each package's name, size and SHA-256. It is
// the text asset "AssetPackManifest" of the manifest package; its Ed25519 signature, as hex text,
// is the text asset "AssetPackManifestSignature" beside it. The signature covers the exact bytes
// of the text, which starts with a line naming the format:
//   brambleway-content 1
//   version 1.0.3
//   sequence 1766592000
//   atlas.pack 123456 <64 lower-case hex digits>
//   data.pack 2345 <...>
// Usage: ContentManifest m; if (ContentManifest::Parse(text, m, why)) for (auto& p : m.packs) ...
struct ContentManifest {
    static constexpr const char* kFormatLine = "brambleway-content 1";
    static constexpr const char* kAssetName = "AssetPackManifest";
    static constexpr const char* kSignatureAssetName = "AssetPackManifestSignature";
    static constexpr size_t kMaxPacks = 256;
    static constexpr uint64_t kMaxTotalBytes = 512ull << 20;  // every package together
    static constexpr uint64_t kMaxTextBytes = 64ull << 10;    // the manifest text itself

    struct Pack {
        std::string name;    // a safe file name ending in ".pack"
        uint64_t size = 0;   // at most Package::kMaxFileBytes
        std::string sha256;  // 64 lower-case hex digits
    };
    std::string version;     // plain text, no white space inside, at most 64 characters
    uint64_t sequence = 0;
    std::vector<Pack> packs;  // in the order published; names unique

    // The exact text that is signed (the format line first, one '\n' after each line).
    std::string Serialize() const;
    // Strict: the format line, then version, sequence and the pack lines, nothing else; false with
    // the reason in `why` for anything that is not exactly that (unknown line, bad number, unsafe
    // or duplicate name, a size over the package limit, too many packs, too large in total).
    static bool Parse(std::string_view text, ContentManifest& out, std::string& why);
};

// Ed25519 signatures and SHA-256 digests (libsodium), for content sets and their signing tool.
namespace ContentSigning {
using PublicKey = std::array<uint8_t, 32>;
using SecretKey = std::array<uint8_t, 64>;

// Key files hold one line of lower-case hex: 64 digits for a public key, 128 for a secret key.
// Surrounding white space is ignored; anything else is refused.
bool ParsePublicKey(std::string_view hex, PublicKey& key);
bool ParseSecretKey(std::string_view hex, SecretKey& key);
std::string ToHex(const uint8_t* bytes, size_t n);
void GenerateKeyPair(PublicKey& pk, SecretKey& sk);

// The detached signature of message, as 128 lower-case hex digits.
std::string SignHex(std::string_view message, const SecretKey& sk);
// True only for a well-formed hex signature of exactly this message by this key.
bool VerifyHex(std::string_view message, std::string_view signatureHex, const PublicKey& pk);

std::string Sha256Hex(const void* data, size_t n);
// Digest of a regular file, read in pieces (not held whole); false when it cannot be read or is
// larger than maxBytes. Safe on any thread (logs nothing).
bool Sha256File(const std::string& path, uint64_t maxBytes, std::string& hex, uint64_t& size);
}  // namespace ContentSigning

}  // namespace eng
