/*
 * Opens a zip archive, indexes its entries by name without extension, and inflates single entries
 * on request into typed assets. Open and FromBytes both end in FromSource, which takes the zip
 * source over, adds up the claimed sizes and fills m_entries. The getters then check the name, let
 * Find pick an entry by extension and mostly read it through ReadEntry. Reads share the one handle
 * in m_zip, which stays open for the package's life, so calls on one package must not overlap
 * between threads.
 */
#include "engine/content/Package.h"

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include "engine/content/DeviceInfo.h"
#include "engine/content/RegularFile.h"
#include "engine/core/Log.h"

namespace eng {
namespace {
// Atomic because ReadFile may run on any thread while Open counts on another.
std::atomic<uint64_t> g_filesRead{0};

// Rounds up, so a single byte shows as "1 MiB" and 32 << 20 as "32 MiB".
std::string MiB(uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB"; }

zip_t* Z(void* p) { return static_cast<zip_t*>(p); }

std::string Lower(std::string s) {
    // tolower is undefined for negative values, which bytes of UTF-8 names are where char is
    // signed; hence the cast.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

bool Package::ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string* why) {
    const RegularFile::Status s = RegularFile::Read(path, kMaxFileBytes, bytes);
    if (s != RegularFile::Status::Ok) {
        if (why) *why = RegularFile::Describe(s, kMaxFileBytes);
        return false;
    }
    ++g_filesRead;
    return true;
}

std::shared_ptr<Package> Package::Open(const std::string& path, std::string tag) {
    int fd = -1;
    uint64_t size = 0;
    const RegularFile::Status s = RegularFile::OpenForReading(path, kMaxFileBytes, fd, size);
    if (s != RegularFile::Status::Ok) {
        Log::Error("Package Open error: cannot read " + path + " (it " + RegularFile::Describe(s, kMaxFileBytes) + ")");
        return nullptr;
    }
    // On success the FILE owns fd and closing it closes both; on failure fd is still ours and is
    // closed by hand.
    FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        Log::Error("Package Open error: cannot read " + path);
        return nullptr;
    }
    ++g_filesRead;
    // Read where it lies: the archive's directory now, each entry when it is asked for, so a
    // package's bytes are never held in memory beside what is made of them. The open file stays
    // the one that was checked even if the path is replaced later.
    zip_error_t err;
    zip_error_init(&err);
    // The source reads the size bytes measured at opening. It owns f from here and closes it when
    // freed; if it cannot be made, f is still ours to close.
    zip_source_t* src = zip_source_filep_create(f, 0, zip_int64_t(size), &err);
    if (!src) {
        std::fclose(f);
        Log::Error("Package Open error: cannot read " + path + " (" + zip_error_strerror(&err) + ")");
        zip_error_fini(&err);
        return nullptr;
    }
    zip_error_fini(&err);
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<Package> p(new Package());
    p->m_tag = std::move(tag);
    p->m_origin = path;
    return FromSource(p, src) ? p : nullptr;
}

std::shared_ptr<Package> Package::FromBytes(std::vector<uint8_t> bytes, std::string tag, std::string origin) {
    std::shared_ptr<Package> p(new Package());
    p->m_tag = std::move(tag);
    p->m_origin = std::move(origin);
    // Moved in before the source is made, because libzip is given a pointer to this member's
    // buffer.
    p->m_bytes = std::move(bytes);
    zip_error_t err;
    zip_error_init(&err);
    // The 0 tells libzip not to free the buffer. It reads straight from m_bytes, which must stay
    // unchanged for as long as the archive is open.
    zip_source_t* src = zip_source_buffer_create(p->m_bytes.data(), p->m_bytes.size(), 0, &err);
    zip_error_fini(&err);
    if (!src) {
        Log::Error("Package Open error: " + p->m_origin + " cannot be read");
        return nullptr;
    }
    return FromSource(p, src) ? p : nullptr;
}

bool Package::FromSource(std::shared_ptr<Package> p, void* source) {
    auto* src = static_cast<zip_source_t*>(source);
    zip_error_t err;
    zip_error_init(&err);
    // ZIP_CHECKCONS asks libzip for stricter consistency checks on the archive. A successful open
    // takes src over; after a failed one it is still ours, hence the zip_source_free below.
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!z) {
        Log::Error("Package Open error: " + p->m_origin + " is not a package (" + zip_error_strerror(&err) + ")");
        zip_error_fini(&err);
        zip_source_free(src);
        return false;
    }
    zip_error_fini(&err);
    // Stored before the size check, so a package refused there still has its archive closed by the
    // destructor.
    p->m_zip = z;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    // The sizes the archive claims bound what reading its entries can ever inflate to: a package
    // that claims more than any content needs is refused whole, before anything is inflated.
    uint64_t inflated = 0;
    for (zip_int64_t i = 0; i < n && inflated <= kMaxInflatedBytes; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // An entry without a known size adds nothing here; ReadEntry refuses it later.
        if (zip_stat_index(z, zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) inflated += st.size;
    }
    if (inflated > kMaxInflatedBytes) {
        Log::Error("Package Open error: " + p->m_origin + " would inflate to more than " + MiB(kMaxInflatedBytes) +
                   ", more than a package may hold; it is not read");
        return false;
    }
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* raw = zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw) continue;
        const std::string name = raw;
        if (name.empty() || name.back() == '/') continue;  // folders
        const size_t slash = name.rfind('/');
        const size_t dot = name.rfind('.');
        // The dot must stand in the last part of the path with something before it:
        // "ui_icons/a.png" is kept, while "a.b/c", ".png" and "ui/.png" are passed over.
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == 0 || dot == slash + 1) continue;
        // Entries that differ only in extension share a key: "click.wav" and "click.png" both sit
        // under "click". The extension is lowered so that Find can compare it exactly, while the
        // asset name keeps its case.
        p->m_entries[name.substr(0, dot)].push_back({Lower(name.substr(dot)), uint64_t(i)});
    }
    return true;
}

Package::~Package() {
    // Discarding closes the archive without writing anything. It happens before the members are
    // destroyed, so m_bytes is still there for a source that reads from it.
    if (m_zip) zip_discard(Z(m_zip));
}

uint64_t Package::FilesRead() { return g_filesRead; }

std::vector<std::string> Package::AssetNames() const {
    std::vector<std::string> out;
    for (auto& [name, entries] : m_entries) out.push_back(name);
    return out;
}

// A name with a slash is refused, so a picture in a folder answers false here although AssetNames
// lists it.
bool Package::Contains(std::string_view name) const { return DeviceInfo::IsSafeName(name) && m_entries.count(name); }

const Package::Entry* Package::Find(std::string_view name, std::initializer_list<const char*> exts) const {
    // The order of exts is the order of preference: with click.ogg and click.wav both present,
    // {".wav", ".ogg"} finds the .wav. The returned pointer stays good because m_entries does not
    // change after opening.
    auto it = m_entries.find(name);
    if (it == m_entries.end()) return nullptr;
    for (const char* ext : exts)
        for (const Entry& e : it->second)
            if (e.ext == ext) return &e;
    return nullptr;
}

bool Package::ReadEntry(uint64_t index, std::vector<uint8_t>& out) const {
    zip_stat_t st;
    zip_stat_init(&st);
    // The size is held to the limit again here because it decides how much memory out takes.
    if (zip_stat_index(Z(m_zip), index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > kMaxInflatedBytes) {
        Log::Error("Package " + m_tag + " error: entry " + std::to_string(index) + " of " + m_origin + " is unreadable");
        return false;
    }
    zip_file_t* f = zip_fopen_index(Z(m_zip), index, 0);
    if (!f) {
        Log::Error("Package " + m_tag + " error: cannot open entry " + std::to_string(index) + " of " + m_origin);
        return false;
    }
    out.resize(size_t(st.size));
    zip_int64_t got = 0;
    // zip_fread may give fewer bytes than asked for, so it is repeated; 0 is the end and a
    // negative value an error, and both leave got short.
    while (uint64_t(got) < st.size) {
        const zip_int64_t r = zip_fread(f, out.data() + got, st.size - uint64_t(got));
        if (r <= 0) break;
        got += r;
    }
    // libzip compares an entry with its checksum only when a read meets its end: that last read
    // must come, and find nothing more.
    bool whole = uint64_t(got) == st.size;
    if (whole) {
        uint8_t more = 0;
        // A checksum that does not match gives -1 here, and an entry longer than its stated size
        // gives 1.
        whole = zip_fread(f, &more, 1) == 0;
    }
    const bool ok = zip_fclose(f) == 0 && whole;
    if (!ok) {
        Log::Error("Package " + m_tag + " error: entry " + std::to_string(index) + " of " + m_origin + " is damaged");
        // Emptied so that a caller cannot go on with damaged bytes.
        out.clear();
    }
    return ok;
}

bool Package::CheckEntries() const {
    // Walks the archive rather than m_entries, so entries the index passed over, such as those
    // without an extension, are checked too.
    const zip_int64_t n = zip_get_num_entries(Z(m_zip), 0);
    std::vector<uint8_t> bytes;
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(Z(m_zip), zip_uint64_t(i), 0);
        if (name && *name && name[std::strlen(name) - 1] == '/') continue;  // folders hold nothing
        if (!ReadEntry(uint64_t(i), bytes)) return false;
    }
    return true;
}

template <>
std::shared_ptr<const TextAsset> Package::Get<TextAsset>(std::string_view name) const {
    // A refused name or a missing asset gives null without a log line; a failed read is logged by
    // ReadEntry. Nothing is kept, so each call inflates the entry again.
    if (!DeviceInfo::IsSafeName(name)) return nullptr;
    const Entry* e = Find(name, {".xml", ".txt"});
    std::vector<uint8_t> b;
    if (!e || !ReadEntry(e->index, b)) return nullptr;
    return std::make_shared<const TextAsset>(TextAsset{std::string(b.begin(), b.end())});
}

template <>
std::shared_ptr<const PictureAsset> Package::Get<PictureAsset>(std::string_view name) const {
    if (!DeviceInfo::IsSafeName(name)) return nullptr;
    const Entry* e = Find(name, {".png"});
    std::vector<uint8_t> b;
    if (!e || !ReadEntry(e->index, b)) return nullptr;
    // The bytes are passed on still encoded as PNG.
    return std::make_shared<const PictureAsset>(PictureAsset{std::move(b)});
}

template <>
std::shared_ptr<const SoundAsset> Package::Get<SoundAsset>(std::string_view name) const {
    if (!DeviceInfo::IsSafeName(name)) return nullptr;
    const Entry* e = Find(name, {".wav", ".ogg"});
    std::vector<uint8_t> b;
    if (!e || !ReadEntry(e->index, b)) return nullptr;
    // ext travels with the bytes because either format may have been found.
    return std::make_shared<const SoundAsset>(SoundAsset{std::move(b), e->ext});
}

bool Package::SoundHead(std::string_view name, size_t maxBytes, std::vector<uint8_t>& head, uint64_t& size, std::string& ext) const {
    if (!DeviceInfo::IsSafeName(name)) return false;
    const Entry* e = Find(name, {".wav", ".ogg"});
    if (!e) return false;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(Z(m_zip), e->index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        Log::Error("Package " + m_tag + " error: entry " + std::to_string(e->index) + " of " + m_origin + " is unreadable");
        return false;
    }
    zip_file_t* f = zip_fopen_index(Z(m_zip), e->index, 0);
    if (!f) {
        Log::Error("Package " + m_tag + " error: cannot open entry " + std::to_string(e->index) + " of " + m_origin);
        return false;
    }
    // A sound shorter than maxBytes is taken whole: 3000 bytes with a limit of 4096 give a head of
    // 3000. Memory follows want, not the claimed size.
    const uint64_t want = std::min<uint64_t>(st.size, maxBytes);
    head.resize(size_t(want));
    zip_int64_t got = 0;
    while (uint64_t(got) < want) {
        const zip_int64_t r = zip_fread(f, head.data() + got, want - uint64_t(got));
        if (r <= 0) break;
        got += r;
    }
    zip_fclose(f);  // a part read: the entry's checksum is checked when it is read whole
    if (uint64_t(got) != want) {
        Log::Error("Package " + m_tag + " error: entry " + std::to_string(e->index) + " of " + m_origin + " is damaged");
        head.clear();
        return false;
    }
    // The full inflated size, which may be far more than head holds. size and ext are written on
    // success only.
    size = st.size;
    ext = e->ext;
    return true;
}

bool Package::SoundBytes(std::string_view name, std::vector<uint8_t>& bytes) const {
    if (!DeviceInfo::IsSafeName(name)) return false;
    // Same kinds in the same order as SoundHead, so both settle on the same entry for a name.
    const Entry* e = Find(name, {".wav", ".ogg"});
    return e && ReadEntry(e->index, bytes);
}

template <>
std::shared_ptr<const Template> Package::Get<Template>(std::string_view name) const {
    if (!DeviceInfo::IsSafeName(name)) return nullptr;
    if (auto it = m_templates.find(name); it != m_templates.end()) return it->second;
    const Entry* e = Find(name, {".tmpl"});
    std::vector<uint8_t> b;
    if (!e || !ReadEntry(e->index, b)) return nullptr;
    std::shared_ptr<const Template> t =
        Template::Parse(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), std::string(name) + e->ext, m_tag);
    // Kept even when parsing reported errors, so they are logged once and not on each call. An
    // entry that could not be read is not kept and is tried again next time.
    m_templates.emplace(std::string(name), t);
    return t;
}

std::vector<std::string> Package::PicturesIn(std::string_view folder) const {
    std::vector<std::string> out;
    if (!DeviceInfo::IsSafeName(folder)) return out;
    const std::string prefix = std::string(folder) + "/";
    // The map is sorted, so keys sharing the prefix lie side by side: start at the first key not
    // below "ui_icons/" and stop at the first without it. The slash keeps "ui_icons2/a" out.
    for (auto it = m_entries.lower_bound(prefix); it != m_entries.end() && it->first.rfind(prefix, 0) == 0; ++it) {
        const std::string rest = it->first.substr(prefix.size());
        if (rest.find('/') != std::string::npos) continue;
        for (const Entry& e : it->second)
            if (e.ext == ".png") {
                out.push_back(rest);
                // "a.png" and "a.PNG" share one key and one extension; stopping here lists the
                // name once.
                break;
            }
    }
    return out;
}

std::shared_ptr<const PictureAsset> Package::PictureIn(std::string_view folder, std::string_view name) const {
    // Folder and name are checked apart, since IsSafeName would refuse the joined path for its
    // slash.
    if (!DeviceInfo::IsSafeName(folder) || !DeviceInfo::IsSafeName(name)) return nullptr;
    const std::string full = std::string(folder) + "/" + std::string(name);
    const Entry* e = Find(full, {".png"});
    std::vector<uint8_t> b;
    if (!e || !ReadEntry(e->index, b)) return nullptr;
    return std::make_shared<const PictureAsset>(PictureAsset{std::move(b)});
}

}  // namespace eng
