/*
 * Makes a signing key pair, turns a content builder output into a signed server folder, and checks
 * such a folder offline. Signing takes the package list from the shipped manifest, hashes each
 * package, serializes and signs a new manifest, then writes packages, manifest package and version
 * file in that order. Checking starts from the public key and compares that layout with what its
 * manifest says. Helpers that fail on a file leave the reason in `why`; the public functions print
 * it and turn it into an exit code. No state is kept between calls.
 */
#include "tools/contentsign/ContentSign.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <pugixml.hpp>
#include <set>
#include <vector>

#include "engine/content/ContentManifest.h"
#include "engine/content/DeviceInfo.h"
#include "engine/content/Package.h"
#include "engine/content/RegularFile.h"
#include "tools/contentbuilder/Packer.h"

namespace cs {
namespace fs = std::filesystem;
using eng::ContentManifest;
namespace sig = eng::ContentSigning;

namespace {

constexpr uint64_t kMaxSmallFile = 64 << 10;  // key files, Version.xml

// A string of blanks only is emptied by the first erase, as npos means "to the end". The second
// then finds npos, and npos + 1 wraps to 0, a valid position in an empty string.
std::string Trim(std::string s) {
    const char* space = " \t\r\n";
    s.erase(0, s.find_first_not_of(space));
    s.erase(s.find_last_not_of(space) + 1);
    return s;
}

// Quotes are left as they are, so the result suits the text of an element but not an attribute
// value.
std::string XmlEscape(const std::string& s) {
    std::string r;
    for (char c : s) {
        if (c == '&') r += "&amp;";
        else if (c == '<') r += "&lt;";
        else if (c == '>') r += "&gt;";
        else r += c;
    }
    return r;
}

// The text of the root element `version`; false with the reason in why.
bool ReadVersionFile(const fs::path& path, std::string& version, std::string& why) {
    std::string text;
    const eng::RegularFile::Status s = eng::RegularFile::Read(path.string(), kMaxSmallFile, text);
    if (s != eng::RegularFile::Status::Ok) {
        why = path.string() + " " + eng::RegularFile::Describe(s, kMaxSmallFile);
        return false;
    }
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size()) || std::string(doc.document_element().name()) != "version") {
        why = path.string() + " is not a version file (a root element <version>)";
        return false;
    }
    // The text is taken untrimmed, and an empty <version/> gives an empty string with a true
    // result. Sign relies on parsing its finished manifest to judge the value.
    version = doc.document_element().child_value();
    return true;
}

// Exists is kept apart from Failed so that the caller can say a key appeared meanwhile. It leaves
// why unset, so the caller has to word that case itself.
enum class Exclusive { Written, Exists, Failed };

// Writes a new file that must not replace one already there: a private temporary file, flushed,
// then linked under its name (which fails when the name is taken), so the file appears whole.
Exclusive WriteExclusive(const fs::path& path, const std::string& text, mode_t mode, std::string& why) {
    // The temporary file sits beside its target because a hard link cannot cross file systems. The
    // process id keeps two running processes apart, and a leftover with the same id is removed
    // first, or O_EXCL would refuse the name.
    fs::path tmp = path;
    tmp += ".tmp" + std::to_string(::getpid());
    ::unlink(tmp.c_str());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        why = tmp.string() + ": cannot be created: " + std::strerror(errno);
        return Exclusive::Failed;
    }
    bool ok = ::fchmod(fd, mode) == 0;  // the umask may only take rights away; say exactly these
    size_t done = 0;
    // write may take only part of the text, so each round goes on from done. An interrupted call
    // is repeated; a return of 0 counts as failure, which keeps the loop from spinning.
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += size_t(n);
    }
    // The calls stand left of && on purpose: both run even when writing has failed, so the
    // descriptor is closed on every path. With the operands swapped, a failed write would skip
    // them.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        why = tmp.string() + ": cannot be written: " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return Exclusive::Failed;
    }
    // link refuses a taken name with EEXIST, where rename would silently replace the file. errno
    // is saved at once because the unlink that follows may change it.
    const int rc = ::link(tmp.c_str(), path.c_str());
    const int e = errno;
    ::unlink(tmp.c_str());
    if (rc != 0) {
        if (e == EEXIST) return Exclusive::Exists;
        why = path.string() + ": cannot be created: " + std::strerror(e);
        return Exclusive::Failed;
    }
    // Syncing the folder makes the new name itself last through a crash; the earlier fsync covered
    // only the contents. This is best effort: the file is already in place, so a failure here does
    // not change the result. A bare file name has an empty parent, which stands for the current
    // folder.
    const int dfd = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return Exclusive::Written;
}

// The secret key file must be the publisher's alone: a regular file nobody else may read.
bool ReadSecretKey(const fs::path& path, sig::SecretKey& key, std::string& why) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer. Type and mode are then
    // checked on the descriptor rather than the path, so the file checked is the one read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = "the secret key " + path.string() + " cannot be opened: " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = "the secret key " + path.string() + " is not a regular file";
        return false;
    }
    // The mask covers read, write and execute for group and others. Mode 0640 leaves 040 and is
    // refused; 0600 leaves 0 and passes.
    if (st.st_mode & 077) {
        ::close(fd);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
        why = "the secret key " + path.string() + " is readable by group or others (mode " + mode +
              "); make it private with chmod 600";
        return false;
    }
    // 512 bytes leave ample room for 128 hex digits and a line end. Reading stops at the end of
    // the file or of the buffer, so a huge file is never loaded whole.
    std::string text(512, '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    ::close(fd);
    text.resize(got);
    const bool ok = sig::ParseSecretKey(text, key);
    // The hex text is as secret as the key, so it is wiped whether or not it parsed.
    // sodium_memzero is used because a plain memset before the string dies could be optimized
    // away.
    sodium_memzero(text.data(), text.size());
    if (!ok) why = "the secret key " + path.string() + " is not a content signing secret key (128 hex digits)";
    return ok;
}

// The length test rules out a bare ".pack", which has exactly 5 characters; "a.pack" has 6 and
// passes it.
bool IsPackName(const std::string& name) {
    return name.size() > 5 && name.ends_with(".pack") && eng::DeviceInfo::IsSafeName(name);
}

// The two text assets of a manifest package, read from its file.
bool ReadManifestPackage(const fs::path& path, std::string* manifest, std::string* signature, std::string& why) {
    // Either output may be null when the caller has no use for it: Sign asks for the list alone,
    // Verify for both. If the signature is absent, *manifest has already been filled although the
    // result is false.
    std::vector<uint8_t> bytes;
    std::string readWhy;
    if (!eng::Package::ReadFile(path.string(), bytes, &readWhy)) {
        why = "the manifest package " + path.string() + " " + readWhy;
        return false;
    }
    auto pack = eng::Package::FromBytes(std::move(bytes), kManifestPackage, path.string());
    if (!pack) {
        why = "the manifest package " + path.string() + " is not a package (zip archive)";
        return false;
    }
    if (manifest) {
        auto t = pack->Get<eng::TextAsset>(ContentManifest::kAssetName);
        if (!t) {
            why = "the manifest package " + path.string() + " holds no " + ContentManifest::kAssetName;
            return false;
        }
        *manifest = t->text;
    }
    if (signature) {
        auto t = pack->Get<eng::TextAsset>(ContentManifest::kSignatureAssetName);
        if (!t) {
            why = "the manifest package " + path.string() + " holds no " + ContentManifest::kSignatureAssetName;
            return false;
        }
        *signature = t->text;
    }
    return true;
}

}  // namespace

int Keygen(const KeygenOptions& o, std::ostream& out, std::ostream& err) {
    const fs::path secretPath = o.outDir / kSecretFile;
    const fs::path publicPath = o.outDir / kPublicFile;
    std::error_code ec;
    // create_directories returns true only when it made the folder, so a folder that was there
    // before keeps its permissions and a new one becomes private to its owner.
    if (fs::create_directories(o.outDir, ec)) fs::permissions(o.outDir, fs::perms::owner_all, ec);
    if (ec || !fs::is_directory(o.outDir)) {
        err << "bw_contentsign: " << o.outDir.string() << " cannot be made a folder\n";
        return 1;
    }
    // symlink_status does not follow links, so even a dangling link counts as an existing key.
    // These checks give an early, clear answer; the guard against a file created after them is the
    // link step in WriteExclusive.
    const bool hasSecret = fs::exists(fs::symlink_status(secretPath));
    const bool hasPublic = fs::exists(fs::symlink_status(publicPath));
    if (hasSecret || hasPublic) {
        // Only a complete pair satisfies ifMissing. One file without the other is still an error,
        // since making its partner would need a new key pair.
        if (o.ifMissing && hasSecret && hasPublic) return 0;
        err << "bw_contentsign: " << (hasSecret ? secretPath : publicPath).string()
            << " already exists; a key is never overwritten\n";
        return 1;
    }
    sig::PublicKey pk;
    sig::SecretKey sk;
    sig::GenerateKeyPair(pk, sk);
    std::string secretHex = sig::ToHex(sk.data(), sk.size()) + "\n";
    // The raw key is wiped as soon as its hex form exists, and the hex form once it has been
    // written, whatever came of the write.
    sodium_memzero(sk.data(), sk.size());
    const std::string publicHex = sig::ToHex(pk.data(), pk.size());
    std::string why;
    // The secret first: a public key without its secret would be of no use to anyone.
    Exclusive w = WriteExclusive(secretPath, secretHex, 0600, why);
    sodium_memzero(secretHex.data(), secretHex.size());
    if (w == Exclusive::Written) {
        w = WriteExclusive(publicPath, publicHex + "\n", 0644, why);
        if (w != Exclusive::Written) ::unlink(secretPath.c_str());  // not half a pair
    }
    if (w == Exclusive::Exists) {
        err << "bw_contentsign: a key appeared in " << o.outDir.string() << " meanwhile; a key is never overwritten\n";
        return 1;
    }
    if (w == Exclusive::Failed) {
        err << "bw_contentsign: " << why << "\n";
        return 1;
    }
    out << publicHex << "\n";
    return 0;
}

int Sign(const SignOptions& o, std::ostream& out, std::ostream& err) {
    std::string why;
    sig::SecretKey sk;
    if (!ReadSecretKey(o.key, sk, why)) {
        err << "bw_contentsign: " << why << "\n";
        return 1;
    }
    // Wipes the key on every return below, including the error paths. It is declared after sk and
    // so destroyed before it, while the reference is still valid.
    struct KeyWiper {
        sig::SecretKey& k;
        ~KeyWiper() { sodium_memzero(k.data(), k.size()); }
    } wiper{sk};

    ContentManifest m;
    // A version given in the options wins, and the shipped version file is then not read at all.
    if (o.version) m.version = *o.version;
    else if (!ReadVersionFile(o.in / kVersionFile, m.version, why)) {
        err << "bw_contentsign: " << why << "\n";
        return 1;
    }
    // The clock makes the default grow from one publish to the next, but two publishes within the
    // same second get the same number and meet the warning below.
    m.sequence = o.sequence ? *o.sequence : uint64_t(std::time(nullptr));

    const fs::path inDir = o.in / kPlatformDir;
    std::string list;
    if (!ReadManifestPackage(inDir / kManifestPackage, &list, nullptr, why)) {
        err << "bw_contentsign: " << why << "\n";
        return 1;
    }
    // Every listed name is checked before it is joined onto a folder, and every package hashed,
    // before anything is written: a refused set leaves the server folder as it was.
    size_t start = 0;
    // Walks the list line by line. For "a.pack\r\n\nb.pack" Trim drops the \r, the blank line is
    // skipped, and the last name, having no newline, ends at list.size(); start then lies past the
    // end and the loop stops.
    while (start < list.size()) {
        size_t end = list.find('\n', start);
        if (end == std::string::npos) end = list.size();
        const std::string name = Trim(list.substr(start, end - start));
        start = end + 1;
        if (name.empty()) continue;
        if (!IsPackName(name)) {
            err << "bw_contentsign: the shipped manifest lists \"" << name << "\", not a safe package name\n";
            return 1;
        }
        ContentManifest::Pack p;
        p.name = name;
        // Fills in the hash and size that go into the manifest. The copy loop below compares each
        // package with them again.
        if (!sig::Sha256File((inDir / name).string(), eng::Package::kMaxFileBytes, p.sha256, p.size)) {
            err << "bw_contentsign: " << (inDir / name).string() << " is missing, not a regular file or larger than "
                << (eng::Package::kMaxFileBytes >> 20) << " MiB\n";
            return 1;
        }
        m.packs.push_back(std::move(p));
    }
    const std::string text = m.Serialize();
    // The serialized text is read back with the parser that Verify also uses, so a set this parser
    // refuses is neither signed nor written.
    ContentManifest check;
    if (!ContentManifest::Parse(text, check, why)) {
        err << "bw_contentsign: the content set cannot be published: " << why << "\n";
        return 1;
    }
    // The signature covers exactly these bytes. The same text has to go into the zip unchanged, or
    // verification would fail.
    const std::string signature = sig::SignHex(text, sk);

    const fs::path root = o.out / kServerRoot;
    const fs::path outDir = root / kPlatformDir;
    // Games refuse a set whose sequence is not above the one they have: say so rather than let a
    // publish that nobody will take look like a success. (Publishing it stays possible, to test that.)
    std::string previous, ignored;
    // An earlier manifest that cannot be read or parsed brings no warning and does not stop the
    // publish. With sequence 200 in place, signing 200 again warns and 201 does not.
    ContentManifest before;
    if (fs::exists(outDir / kManifestPackage) && ReadManifestPackage(outDir / kManifestPackage, &previous, nullptr, ignored) &&
        ContentManifest::Parse(previous, before, ignored) && before.sequence >= m.sequence)
        err << "bw_contentsign: warning: " << root.string() << " held sequence " << before.sequence
            << "; games that took it refuse sequence " << m.sequence << " as not newer\n";
    try {
        fs::create_directories(outDir);
        // Packages, then the manifest naming them, then the version announcing the set: a client
        // polling meanwhile still sees the previous version until everything it needs is in place.
        for (const ContentManifest::Pack& p : m.packs) {
            std::vector<uint8_t> bytes;
            // Time has passed since the hashing, so each package is read again and compared, and
            // the bytes compared are the very ones written. Stopping here may leave some new
            // packages in the folder, but the manifest and version file are still the earlier
            // ones.
            const eng::RegularFile::Status s = eng::RegularFile::Read((inDir / p.name).string(), eng::Package::kMaxFileBytes, bytes);
            if (s != eng::RegularFile::Status::Ok || bytes.size() != p.size ||
                sig::Sha256Hex(bytes.data(), bytes.size()) != p.sha256) {
                err << "bw_contentsign: " << (inDir / p.name).string() << " changed while it was being signed\n";
                return 1;
            }
            cb::WriteFileAtomic(outDir / p.name, bytes);
        }
        cb::ZipEntries zip;
        // The entries carry a .txt suffix, while ReadManifestPackage asks for the same assets by
        // name without it.
        zip.files.emplace(std::string(ContentManifest::kAssetName) + ".txt", cb::Bytes(text.begin(), text.end()));
        zip.files.emplace(std::string(ContentManifest::kSignatureAssetName) + ".txt",
                          cb::Bytes(signature.begin(), signature.end()));
        cb::WriteFileAtomic(outDir / kManifestPackage, cb::BuildZip(zip));
        cb::WriteFileAtomic(root / kVersionFile, "<version>" + XmlEscape(m.version) + "</version>\n");
    } catch (const std::exception& e) {
        err << "bw_contentsign: " << e.what() << "\n";
        return 1;
    }
    out << "bw_contentsign: signed version " << m.version << " sequence " << m.sequence << ", " << m.packs.size()
        << " packages -> " << root.string() << "\n";
    return 0;
}

int Verify(const VerifyOptions& o, std::ostream& out, std::ostream& err) {
    std::string why;
    std::string pubText;
    sig::PublicKey pk;
    if (eng::RegularFile::Read(o.pub.string(), kMaxSmallFile, pubText) != eng::RegularFile::Status::Ok ||
        !sig::ParsePublicKey(pubText, pk)) {
        err << "bw_contentsign: " << o.pub.string() << " is not a content public key (64 hex digits)\n";
        return 1;
    }
    const fs::path root = o.serverDir / kServerRoot;
    const fs::path dir = root / kPlatformDir;
    // Faults are counted rather than returned at once, so one run reports as much as it can. Only
    // a manifest that cannot be read or parsed ends the check early, because nothing is left to
    // compare with.
    int faults = 0;
    const auto fault = [&](const std::string& line) {
        err << "bw_contentsign: " << line << "\n";
        ++faults;
    };
    std::string announced;
    const bool hasVersion = ReadVersionFile(root / kVersionFile, announced, why);
    if (!hasVersion) fault(why);
    std::string text, signature;
    if (!ReadManifestPackage(dir / kManifestPackage, &text, &signature, why)) {
        fault(why);
        return 1;
    }
    if (!sig::VerifyHex(text, signature, pk)) fault("the manifest's signature does not verify with " + o.pub.string());
    ContentManifest m;
    if (!ContentManifest::Parse(text, m, why)) {
        fault("the manifest is malformed: " + why);
        return 1;
    }
    // Skipped when the version file could not be read; that fault has been reported and would
    // otherwise show up twice.
    if (hasVersion && announced != m.version)
        fault("the manifest is version " + m.version + " but " + kVersionFile + " announces " + announced);
    for (const ContentManifest::Pack& p : m.packs) {
        std::string hex;
        uint64_t size = 0;
        const fs::path path = dir / p.name;
        // The tests form a chain, so a package yields at most one fault. Size comes before hash: a
        // truncated file is reported by its byte counts, which says more than a hash mismatch.
        if (!sig::Sha256File(path.string(), eng::Package::kMaxFileBytes, hex, size))
            fault(path.string() + " is missing, not a regular file or too large");
        else if (size != p.size)
            fault(path.string() + " has " + std::to_string(size) + " bytes, the manifest says " + std::to_string(p.size));
        else if (hex != p.sha256)
            fault(path.string() + " does not match its SHA-256 in the manifest");
    }
    if (faults) return 1;
    out << "ok " << m.version << " " << m.sequence << " " << m.packs.size() << " packages\n";
    return 0;
}

}  // namespace cs
