/*
 * Turns a manifest of content packages into text and back, and signs, verifies and hashes bytes
 * with libsodium. Parse is strict so that one manifest has one spelling and a signature over its
 * text has one reading; it builds its result in a local object and hands it over once the whole
 * text has passed. Parse itself checks no signature: VerifyHex is a separate step over the same
 * bytes. Sha256File gives the digest and size in the form a package line holds.
 */
#include "engine/content/ContentManifest.h"

#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <set>

#include "engine/content/DeviceInfo.h"
#include "engine/content/Package.h"
#include "engine/content/RegularFile.h"
#include "engine/core/CharConv.h"

namespace eng {
namespace {

constexpr size_t kMaxVersionChars = 64;
constexpr std::string_view kPackEnding = ".pack";

// libsodium must be set up once before its first use; a function-local static makes that happen
// exactly once whichever thread gets here first. Without a working library no key may be made and
// nothing can be signed, so those stop the process rather than hand out a weak key.
bool SodiumReady() {
    // sodium_init returns 0 on the first setup and 1 when the library was already set up, so both
    // count as ready; only -1 is a failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

void RequireSodium() {
    if (!SodiumReady()) {
        std::fputs("libsodium could not be initialised\n", stderr);
        std::abort();
    }
}

// True for an empty string, so callers check the length as well. Upper case is refused to leave
// each digest a single spelling.
bool IsLowerHex(std::string_view s) {
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Lets a key or signature text that ends in a line feed still meet the exact length FromHex asks
// for.
std::string_view TrimSpace(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// Exactly n bytes of lower-case hex into out.
bool FromHex(std::string_view hex, uint8_t* out, size_t n) {
    // Checked before the first write, so out is untouched when the text is refused.
    if (hex.size() != 2 * n || !IsLowerHex(hex)) return false;
    const auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    // The first digit is the high half: "a7" gives 10 << 4 | 7 = 167.
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
    return true;
}

// Canonical decimal only (no sign, no leading zero, no overflow), so a signed text has one reading.
bool ParseNumber(std::string_view s, uint64_t& v) {
    if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    // The digits are already checked, so what can still fail here is a value too large for 64
    // bits, such as 18446744073709551616.
    const auto r = eng::FromChars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool IsVersionText(std::string_view v) {
    if (v.empty() || v.size() > kMaxVersionChars) return false;
    // The cast matters where char is signed: a UTF-8 byte of 0x80 or above would read as negative
    // and be refused as a control character.
    for (char c : v)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    return true;
}

bool IsPackName(std::string_view name) {
    // The size test refuses a bare ".pack", which has the ending but no name before it.
    return name.size() > kPackEnding.size() && name.ends_with(kPackEnding) && DeviceInfo::IsSafeName(name);
}

// "key value" with one space; false when the line does not start with that key.
bool KeyValue(std::string_view line, std::string_view key, std::string_view& value) {
    // The length test comes first so that line[key.size()] is in range. "version " passes with an
    // empty value, which IsVersionText and ParseNumber then refuse.
    if (line.size() <= key.size() || !line.starts_with(key) || line[key.size()] != ' ') return false;
    value = line.substr(key.size() + 1);
    return true;
}

}  // namespace

// Writes the layout Parse reads, in the order of packs, without checking the fields. A text that
// Parse accepted comes back byte for byte, so a signature over it still matches.
std::string ContentManifest::Serialize() const {
    std::string s;
    s += kFormatLine;
    s += "\nversion " + version + "\nsequence " + std::to_string(sequence) + "\n";
    for (const Pack& p : packs) s += p.name + " " + std::to_string(p.size) + " " + p.sha256 + "\n";
    return s;
}

// On failure why holds the reason and out keeps its former value; on success why is emptied. Three
// lines with no package after them are a valid manifest.
bool ContentManifest::Parse(std::string_view text, ContentManifest& out, std::string& why) {
    if (text.size() > kMaxTextBytes) {
        why = "the manifest is larger than " + std::to_string(kMaxTextBytes >> 10) + " KiB";
        return false;
    }
    if (text.find('\r') != std::string_view::npos) {
        why = "the manifest has a carriage return (lines end with a line feed only)";
        return false;
    }
    // The line loop relies on this: with a final line feed each find succeeds, so end is never
    // npos. Empty text passes here and is reported after the loop.
    if (!text.empty() && text.back() != '\n') {
        why = "the manifest does not end with a line feed";
        return false;
    }
    ContentManifest m;
    // std::less<> lets contains take the string_view directly, without building a string for each
    // look-up.
    std::set<std::string, std::less<>> names;
    uint64_t total = 0;
    size_t lineNo = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        const std::string at = "line " + std::to_string(lineNo) + ": ";
        std::string_view value;
        if (lineNo == 1) {
            if (line != kFormatLine) {
                why = at + "not the format line \"" + std::string(kFormatLine) + "\"";
                return false;
            }
        } else if (lineNo == 2) {
            if (!KeyValue(line, "version", value) || !IsVersionText(value)) {
                why = at + "expected \"version\" and a version of 1 to " + std::to_string(kMaxVersionChars) +
                      " characters without white space";
                return false;
            }
            m.version = std::string(value);
        } else if (lineNo == 3) {
            if (!KeyValue(line, "sequence", value) || !ParseNumber(value, m.sequence)) {
                why = at + "expected \"sequence\" and a whole number";
                return false;
            }
        } else {
            const size_t s1 = line.find(' ');
            // Without the npos test, s1 + 1 would wrap to 0 and the search would start again at
            // the front of the line.
            const size_t s2 = s1 == std::string_view::npos ? s1 : line.find(' ', s1 + 1);
            // Exactly two spaces are allowed. A doubled space or a trailing one makes a third and
            // fails here.
            if (s2 == std::string_view::npos || line.find(' ', s2 + 1) != std::string_view::npos) {
                why = at + "expected a package line \"<name> <size> <sha256>\"";
                return false;
            }
            Pack p;
            const std::string_view name = line.substr(0, s1);
            const std::string_view size = line.substr(s1 + 1, s2 - s1 - 1);
            const std::string_view sha = line.substr(s2 + 1);
            if (!IsPackName(name)) {
                why = at + "unsafe package name \"" + std::string(name) + "\"";
                return false;
            }
            if (names.contains(name)) {
                why = at + "package " + std::string(name) + " is listed twice";
                return false;
            }
            if (!ParseNumber(size, p.size)) {
                why = at + "bad size for " + std::string(name);
                return false;
            }
            if (p.size > Package::kMaxFileBytes) {
                why = at + std::string(name) + " is larger than the package limit";
                return false;
            }
            if (sha.size() != 64 || !IsLowerHex(sha)) {
                why = at + "bad SHA-256 for " + std::string(name) + " (64 lower-case hex digits)";
                return false;
            }
            // Tested before the push, so a list of exactly kMaxPacks packages is still accepted.
            if (m.packs.size() == kMaxPacks) {
                why = at + "more than " + std::to_string(kMaxPacks) + " packages";
                return false;
            }
            total += p.size;
            // Tested after each addition, with the single size already bounded above, so one huge
            // entry cannot push the sum far past the limit before it is noticed.
            if (total > kMaxTotalBytes) {
                why = at + "the packages together are larger than " + std::to_string(kMaxTotalBytes >> 20) + " MiB";
                return false;
            }
            p.name = std::string(name);
            p.sha256 = std::string(sha);
            names.insert(p.name);
            m.packs.push_back(std::move(p));
        }
    }
    // lineNo counts the lines read: 0 for empty text, 1 or 2 when the version or sequence line is
    // absent.
    if (lineNo < 3) {
        why = lineNo == 0 ? "the manifest is empty" : "the manifest ends before its version and sequence";
        return false;
    }
    out = std::move(m);
    why.clear();
    return true;
}

namespace ContentSigning {

bool ParsePublicKey(std::string_view hex, PublicKey& key) {
    PublicKey k{};
    if (!FromHex(TrimSpace(hex), k.data(), k.size())) return false;
    key = k;
    return true;
}

// Takes the 64-byte libsodium form, seed then public key, as 128 hex digits. key is written only
// when both halves agree.
bool ParseSecretKey(std::string_view hex, SecretKey& key) {
    SecretKey k{};
    if (!FromHex(TrimSpace(hex), k.data(), k.size())) return false;
    // The second half is the public key of the first (the seed): a damaged file would otherwise
    // sign with a key nobody can check against.
    RequireSodium();
    PublicKey pk{};
    SecretKey again{};
    // Reads only the seed, the first 32 bytes of k, and rebuilds the full secret key from it for
    // the comparison.
    crypto_sign_ed25519_seed_keypair(pk.data(), again.data(), k.data());
    const bool same = sodium_memcmp(again.data(), k.data(), k.size()) == 0;
    // Both local copies of the secret are wiped with sodium_memzero, which the compiler may not
    // drop as a dead store the way it could a plain memset.
    sodium_memzero(again.data(), again.size());
    if (same) key = k;
    sodium_memzero(k.data(), k.size());
    return same;
}

std::string ToHex(const uint8_t* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s(2 * n, '0');
    for (size_t i = 0; i < n; ++i) {
        // High half first, as FromHex expects: 0x3f becomes "3" then "f".
        s[2 * i] = digits[bytes[i] >> 4];
        s[2 * i + 1] = digits[bytes[i] & 15];
    }
    return s;
}

void GenerateKeyPair(PublicKey& pk, SecretKey& sk) {
    RequireSodium();
    crypto_sign_ed25519_keypair(pk.data(), sk.data());
}

std::string SignHex(std::string_view message, const SecretKey& sk) {
    RequireSodium();
    uint8_t sig[crypto_sign_ed25519_BYTES];
    // The length output is null because an Ed25519 signature has a fixed size,
    // crypto_sign_ed25519_BYTES.
    crypto_sign_ed25519_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                 sk.data());
    return ToHex(sig, sizeof sig);
}

bool VerifyHex(std::string_view message, std::string_view signatureHex, const PublicKey& pk) {
    uint8_t sig[crypto_sign_ed25519_BYTES];
    // A library that cannot be set up makes verification fail instead of aborting as signing does,
    // so nothing is accepted without a real check.
    if (!SodiumReady() || !FromHex(TrimSpace(signatureHex), sig, sizeof sig)) return false;
    return crypto_sign_ed25519_verify_detached(sig, reinterpret_cast<const unsigned char*>(message.data()),
                                               message.size(), pk.data()) == 0;
}

std::string Sha256Hex(const void* data, size_t n) {
    (void)SodiumReady();  // picks the hash implementation; hashing itself cannot fail
    uint8_t digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, static_cast<const unsigned char*>(data), n);
    return ToHex(digest, sizeof digest);
}

// Hashes in 64 KiB pieces, so memory use does not grow with the file. hex and size are set only on
// success.
bool Sha256File(const std::string& path, uint64_t maxBytes, std::string& hex, uint64_t& size) {
    int fd = -1;
    uint64_t statSize = 0;
    if (RegularFile::OpenForReading(path, maxBytes, fd, statSize) != RegularFile::Status::Ok) return false;
    (void)SodiumReady();
    crypto_hash_sha256_state st;
    crypto_hash_sha256_init(&st);
    unsigned char buf[64 * 1024];
    uint64_t total = 0;
    bool ok = true;
    while (true) {
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) {
            // A signal interrupted the read before it delivered data; trying again loses nothing.
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (r == 0) break;
        total += uint64_t(r);
        // The file may grow while it is read; the limit holds for what was actually read.
        if (total > maxBytes) {
            ok = false;
            break;
        }
        crypto_hash_sha256_update(&st, buf, size_t(r));
    }
    ::close(fd);
    // Reached after the close, so a failed read or an exceeded limit does not leak the descriptor.
    if (!ok) return false;
    uint8_t digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&st, digest);
    hex = ToHex(digest, sizeof digest);
    // The count of bytes hashed, not statSize, so size and hex describe the same data even if the
    // file changed after it was opened.
    size = total;
    return true;
}

}  // namespace ContentSigning

}  // namespace eng
