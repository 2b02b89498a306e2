#include "engine/storage/DataFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace eng {

DataFolderLock::DataFolderLock(const std::string& folder) {
    const std::string path = folder + "/" + FILE_NAME;
    // The lock file is never removed: a process that removed it could leave a later one locking a
    // file that an earlier one no longer sees.
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0 && (errno == EACCES || errno == EROFS))
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);  // a lock needs no write access
    if (m_fd < 0) {
        m_message = "cannot open " + path + ": " + std::strerror(errno);
        return;
    }
    int rc;
    do rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        m_state = State::Held;
        // Who holds it, for whoever finds the folder taken (best effort).
        const std::string pid = std::to_string(::getpid()) + "\n";
        if (::ftruncate(m_fd, 0) == 0) (void)!::pwrite(m_fd, pid.data(), pid.size(), 0);
        return;
    }
    const int err = errno;
    if (err == EWOULDBLOCK) {
        m_state = State::Busy;
        char buf[32] = {};
        const ssize_t n = ::pread(m_fd, buf, sizeof buf - 1, 0);
        std::string holder(buf, n > 0 ? size_t(n) : 0);
        while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\r')) holder.pop_back();
        const bool digits = !holder.empty() && holder.find_first_not_of("0123456789") == std::string::npos;
        m_message = "another Brambleway is running on the data folder " + folder +
                    (digits ? " (process " + holder + ")" : std::string());
    } else {
        m_message = "cannot lock " + path + ": " + std::strerror(err);
    }
    ::close(m_fd);
    m_fd = -1;
}

DataFolderLock::~DataFolderLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing the last descriptor releases the lock
}

}  // namespace eng
