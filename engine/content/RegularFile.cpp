/*
 * Opens a path, checks on the open descriptor that it is a regular file within the caller's size
 * limit, then either reads it whole or hands the descriptor over. Both Read overloads go through
 * ReadInto, differing only in the buffer they fill; OpenForReading makes the same checks and
 * leaves the reading to its caller. Failures come back as a Status, which Describe turns into the
 * tail of an error message.
 */
#include "engine/content/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace eng {
namespace {

template <class Buffer>
RegularFile::Status ReadInto(const std::string& path, uint64_t maxBytes, Buffer& out) {
    out.clear();
    // Non-blocking so that opening a FIFO with no writer returns at once; regular files ignore it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? RegularFile::Status::Missing : RegularFile::Status::Unreadable;
    struct stat st {};
    RegularFile::Status s = RegularFile::Status::Ok;
    // fstat looks at the descriptor already open, so the file that is checked is the file that is
    // read, even if the path is replaced in between.
    if (::fstat(fd, &st) != 0) s = RegularFile::Status::Unreadable;
    else if (!S_ISREG(st.st_mode)) s = RegularFile::Status::NotRegular;
    else if (uint64_t(st.st_size) > maxBytes) s = RegularFile::Status::TooLarge;
    if (s != RegularFile::Status::Ok) {
        ::close(fd);
        return s;
    }
    // One read for the whole file; the loop only covers short reads and a file that grew since.
    size_t want = size_t(st.st_size) + 1;
    // want has one spare byte so that a file of the stated size ends without growing the buffer:
    // 10 bytes give want 11, the first read brings 10 and the second returns 0.
    size_t got = 0;
    try {
        out.resize(want);
    } catch (...) {
        ::close(fd);
        return RegularFile::Status::TooLarge;
    }
    while (true) {
        const ssize_t r = ::read(fd, reinterpret_cast<char*>(out.data()) + got, want - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            s = RegularFile::Status::Unreadable;
            break;
        }
        if (r == 0) break;
        got += size_t(r);
        if (got > maxBytes) {
            s = RegularFile::Status::TooLarge;
            break;
        }
        if (got == want) {
            // got is at most maxBytes here, so the new want is larger than the old one. One byte
            // beyond the limit is enough for the check above to notice a file that is too large.
            want = size_t(std::min<uint64_t>(maxBytes + 1, uint64_t(want) * 2));
            out.resize(want);
        }
    }
    ::close(fd);
    if (s != RegularFile::Status::Ok) {
        out.clear();
        return s;
    }
    out.resize(got);
    return s;
}

}  // namespace

RegularFile::Status RegularFile::Read(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& out) {
    return ReadInto(path, maxBytes, out);
}

RegularFile::Status RegularFile::Read(const std::string& path, uint64_t maxBytes, std::string& out) {
    return ReadInto(path, maxBytes, out);
}

// On failure fd is negative and size is left alone; on Ok the caller owns fd and has to close it.
RegularFile::Status RegularFile::OpenForReading(const std::string& path, uint64_t maxBytes, int& fd, uint64_t& size) {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? Status::Missing : Status::Unreadable;
    struct stat st {};
    Status s = Status::Ok;
    if (::fstat(fd, &st) != 0) s = Status::Unreadable;
    else if (!S_ISREG(st.st_mode)) s = Status::NotRegular;
    else if (uint64_t(st.st_size) > maxBytes) s = Status::TooLarge;
    if (s != Status::Ok) {
        ::close(fd);
        fd = -1;
        return s;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    size = uint64_t(st.st_size);
    return s;
}

bool RegularFile::IsRegular(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string RegularFile::Describe(Status s, uint64_t maxBytes) {
    switch (s) {
        case Status::Ok: return "was read";
        case Status::Missing: return "does not exist";
        case Status::NotRegular: return "is not a regular file";
        case Status::TooLarge:
            // The shifts round down, so a limit of 1536 KiB is shown as "1 MiB".
            return maxBytes >= (1u << 20) ? "is larger than " + std::to_string(maxBytes >> 20) + " MiB"
                                          : "is larger than " + std::to_string(maxBytes >> 10) + " KiB";
        case Status::Unreadable: return "cannot be read";
    }
    return "cannot be read";
}

}  // namespace eng
