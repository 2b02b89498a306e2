#include "game/app/TempDataDir.h"

#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// The folder the signal handler removes; a fixed buffer, as a handler may not allocate.
char g_path[4096];
volatile sig_atomic_t g_armed = 0;

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_previous[sizeof(kSignals) / sizeof(kSignals[0])];

struct LinuxDirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

// Empties the folder open as fd with system calls only (safe in a signal handler); sub-folders
// a few levels deep are emptied and removed too.
void EmptyFolder(int fd, int depth) {
    alignas(8) char buf[2048];
    for (int pass = 0; pass < 2; ++pass) {
        ::lseek(fd, 0, SEEK_SET);
        while (true) {
            const long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
            if (n <= 0) break;
            for (long off = 0; off < n;) {
                auto* d = reinterpret_cast<LinuxDirent64*>(buf + off);
                off += d->d_reclen;
                const char* name = d->d_name;
                if (!std::strcmp(name, ".") || !std::strcmp(name, "..")) continue;
                if (d->d_type == DT_DIR) {
                    if (depth < 8) {
                        const int sub = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                        if (sub >= 0) {
                            EmptyFolder(sub, depth + 1);
                            ::close(sub);
                        }
                    }
                    ::unlinkat(fd, name, AT_REMOVEDIR);
                } else {
                    ::unlinkat(fd, name, 0);
                }
            }
        }
    }
}

void RemoveNow() {
    if (!g_armed) return;
    g_armed = 0;
    const int fd = ::open(g_path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        EmptyFolder(fd, 0);
        ::close(fd);
    }
    ::rmdir(g_path);
}

void OnSignal(int sig, siginfo_t* info, void*) {
    const int saved = errno;
    RemoveNow();
    // The signal's own course: the previous handler (a sanitizer's report) or the default action.
    for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i)
        if (kSignals[i] == sig) ::sigaction(sig, &g_previous[i], nullptr);
    errno = saved;
    // A fault the kernel raised comes back by itself when the faulting instruction runs again;
    // a signal sent by a process (kill, abort) is sent once more.
    if (!info || info->si_code <= 0) ::raise(sig);
}

}  // namespace

TempDataDir::TempDataDir() {
    std::error_code ec;
    std::string tmpl = (std::filesystem::temp_directory_path(ec) / "brambleway-XXXXXX").string();
    if (ec) return;
    if (!::mkdtemp(tmpl.data())) return;  // mkdtemp makes it 0700
    if (tmpl.size() >= sizeof g_path || g_armed) {
        ::rmdir(tmpl.c_str());
        return;
    }
    m_path = tmpl;
    std::memcpy(g_path, tmpl.c_str(), tmpl.size() + 1);
    g_armed = 1;
    for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i) {
        struct sigaction sa {};
        sa.sa_sigaction = OnSignal;
        sa.sa_flags = SA_SIGINFO;
        sigemptyset(&sa.sa_mask);
        ::sigaction(kSignals[i], &sa, &g_previous[i]);
    }
}

TempDataDir::~TempDataDir() {
    if (m_path.empty()) return;
    for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
    g_armed = 0;
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}
