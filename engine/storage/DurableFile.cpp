/*
 * Replaces a file's contents in a fixed order: the bytes are flushed before the rename, and the
 * folder after it, so path takes its new name only over data already on disk.
 */
#include "engine/storage/DurableFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace eng {

bool SyncPath(const char* path, int flags) {
    const int fd = ::open(path, flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool WriteFileDurably(const char* path, std::string_view text) {
    char tmp[PATH_MAX], dir[PATH_MAX];
    if (std::snprintf(tmp, sizeof tmp, "%s.tmp", path) >= int(sizeof tmp)) return false;
    const int fd = ::open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    size_t off = 0;
    while (off < text.size()) {
        // One call may take only part of the text: if 6 of 10 bytes go, off becomes 6 and the next
        // call offers the remaining 4.
        const ssize_t n = ::write(fd, text.data() + off, text.size() - off);
        if (n <= 0) break;
        off += size_t(n);
    }
    const bool ok = off == text.size() && ::fsync(fd) == 0;
    // close comes first in the chain so the descriptor is released even when ok is false; rename
    // runs only if both passed.
    if (::close(fd) != 0 || !ok || std::rename(tmp, path) != 0) {
        ::unlink(tmp);
        return false;
    }
    // The folder's entry for the new name is flushed too ("name": the current folder, "/name": the root).
    const char* slash = std::strrchr(path, '/');
    // "/a/b.xml" gives n = 2, so dir becomes "/a".
    const size_t n = !slash ? 0 : slash == path ? 1 : size_t(slash - path);
    if (n == 0) {
        dir[0] = '.';
        dir[1] = '\0';
    } else {
        std::memcpy(dir, path, n);
        dir[n] = '\0';
    }
    SyncPath(dir, O_RDONLY | O_DIRECTORY);
    return true;
}

}  // namespace eng
