#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

// The publishing side of signed content sets: making the signing key pair, signing a content
// builder output into the layout a content server serves, and checking such a layout offline.
// Each returns the process exit code (0 ok, 1 a fault, told on `err` in one line per fault).
// Usage: return cs::Sign({.key = k, .in = shipped, .out = server}, std::cout, std::cerr);
namespace cs {

struct KeygenOptions {
    std::filesystem::path outDir;
    bool ifMissing = false;  // both key files there already: nothing to do, exit 0
};
int Keygen(const KeygenOptions& o, std::ostream& out, std::ostream& err);

struct SignOptions {
    std::filesystem::path key;  // content.secret
    std::filesystem::path in;   // the content builder's output (Version.xml, IPhonePlayer/)
    std::filesystem::path out;  // the server folder; Brambleway/ is written inside it
    std::optional<std::string> version;  // else the shipped Version.xml's
    std::optional<uint64_t> sequence;    // else the current Unix time in seconds
};
int Sign(const SignOptions& o, std::ostream& out, std::ostream& err);

struct VerifyOptions {
    std::filesystem::path pub;
    std::filesystem::path serverDir;
};
int Verify(const VerifyOptions& o, std::ostream& out, std::ostream& err);

// The file names of the layout.
inline constexpr const char* kSecretFile = "content.secret";
inline constexpr const char* kPublicFile = "content.pub";
inline constexpr const char* kServerRoot = "Brambleway";
inline constexpr const char* kPlatformDir = "IPhonePlayer";
inline constexpr const char* kManifestPackage = "IPhonePlayer";
inline constexpr const char* kVersionFile = "Version.xml";

}  // namespace cs
