/*
 * Builds zip archives in memory with libzip and replaces files on disk in one step. BuildZip adds
 * entries in map order with a fixed date, then reads the finished archive back from a buffer
 * source it shares with libzip. WriteFileAtomic fills a temporary file, flushes it and renames it,
 * so the target name refers to either the old content or the complete new one.
 */
#include "tools/contentbuilder/Packer.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace cb {

namespace {

std::string ZipErr(zip_error_t* e) { return zip_error_strerror(e); }

bool IsStored(const std::string& name) {
    auto ends = [&](const char* ext) {
        std::size_t n = std::strlen(ext);
        // The comparison is case-sensitive, so a name ending in ".PNG" would be deflated.
        return name.size() >= n && name.compare(name.size() - n, n, ext) == 0;
    };
    return ends(".png") || ends(".ogg");  // already compressed
}

// The same date fields whatever the build machine's time zone: libzip turns the time back through localtime.
time_t FixedEntryTime() {
    std::tm t{};
    t.tm_year = 2020 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 1;
    t.tm_hour = 12;
    // Lets mktime work out daylight saving for that date, so noon stays noon in local time.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// The 22-byte end record of an archive without entries (libzip writes nothing at all for an empty archive).
Bytes EmptyZip() {
    Bytes b(22, 0);
    // The signature of the end record; the zero bytes after it state no entries, no directory and
    // no comment.
    b[0] = 'P', b[1] = 'K', b[2] = 5, b[3] = 6;
    return b;
}

}  // namespace

Bytes BuildZip(const ZipEntries& entries) {
    if (entries.files.empty()) return EmptyZip();
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!buffer) throw std::runtime_error("zip buffer: " + ZipErr(&err));
    // A second reference, because zip_close gives up the archive's own one and the buffer is still
    // to be read.
    zip_source_keep(buffer);
    zip_t* za = zip_open_from_source(buffer, ZIP_TRUNCATE, &err);
    if (!za) {
        zip_source_free(buffer);
        throw std::runtime_error("zip open: " + ZipErr(&err));
    }
    const time_t when = FixedEntryTime();
    auto fail = [&](const std::string& what) {
        // The message has to be copied first, as zip_discard frees the archive that holds the
        // error.
        std::string msg = what + ": " + zip_strerror(za);
        zip_discard(za);
        zip_source_free(buffer);
        throw std::runtime_error(msg);
    };
    for (const auto& [name, data] : entries.files) {
        // The map owns the bytes until zip_close has read them.
        zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
        if (!src) fail("zip source for " + name);
        zip_int64_t idx = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            // The archive takes over a source only when the add succeeds, so here it is still ours
            // to free.
            zip_source_free(src);
            fail("zip add " + name);
        }
        if (zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), IsStored(name) ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9) != 0)
            fail("zip compression for " + name);
        if (zip_file_set_mtime(za, static_cast<zip_uint64_t>(idx), when, 0) != 0) fail("zip time for " + name);
    }
    // Entry data is read and compressed here, not when the entries were added.
    if (zip_close(za) != 0) fail("zip close");
    Bytes out;
    if (zip_source_open(buffer) != 0) {
        zip_source_free(buffer);
        throw std::runtime_error("zip buffer cannot be read back");
    }
    zip_source_seek(buffer, 0, SEEK_END);
    zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    // If the size cannot be told it is -1: out stays empty, got is 0 and the comparison below
    // throws.
    out.resize(static_cast<std::size_t>(std::max<zip_int64_t>(size, 0)));
    zip_int64_t got = out.empty() ? 0 : zip_source_read(buffer, out.data(), out.size());
    zip_source_close(buffer);
    zip_source_free(buffer);
    if (got != size) throw std::runtime_error("zip buffer read back short");
    return out;
}

void WriteFileAtomic(const std::filesystem::path& path, const Bytes& data) {
    std::filesystem::path tmp = path;
    // Staying in the target's folder keeps the rename within one file system, and the process id
    // separates concurrent builds.
    tmp += ".tmp" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error(tmp.string() + ": cannot be written: " + std::strerror(errno));
    std::size_t done = 0;
    while (done < data.size()) {
        // A write may accept fewer bytes than asked, so the loop continues from where it stopped.
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved at once because close and unlink may overwrite errno.
            int e = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            throw std::runtime_error(tmp.string() + ": write failed: " + std::strerror(e));
        }
        done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the target name on an
    // incomplete file.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        throw std::runtime_error(tmp.string() + ": flush failed: " + std::strerror(e));
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        throw std::runtime_error(path.string() + ": cannot be replaced: " + std::strerror(e));
    }
    // Syncing the folder makes the rename itself durable. A bare file name has no parent, hence
    // ".". Failure is ignored here, as the target has already been replaced.
    std::filesystem::path dir = path.parent_path().empty() ? "." : path.parent_path();
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

void WriteFileAtomic(const std::filesystem::path& path, const std::string& text) {
    WriteFileAtomic(path, Bytes(text.begin(), text.end()));
}

}  // namespace cb
