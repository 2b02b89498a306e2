#include "engine/core/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace eng {
namespace {
FILE* g_file = nullptr;
std::string g_path;
bool g_fileFailing = false;  // the last write to the log file failed; reported once until one succeeds
bool g_quiet = false;
std::vector<LogCapture*> g_captures;
Log::Hook g_errorHook;
// Lines may come from a worker (a device opening beside the start); one line at a time.
std::recursive_mutex g_mutex;

void Emit(std::string_view line, bool error, bool toStderr) {
    if (toStderr) std::fprintf(stderr, "%s%.*s\n", error ? "[error] " : "", int(line.size()), line.data());
    for (LogCapture* c : g_captures) c->Add(line, error);
}

void WriteFile(std::string_view line, bool error) {
    if (!g_file) return;
    errno = 0;
    const bool ok = std::fprintf(g_file, "%s%.*s\n", error ? "[error] " : "", int(line.size()), line.data()) >= 0 &&
                    std::fflush(g_file) == 0;
    if (ok) {
        g_fileFailing = false;
        return;
    }
    const int e = errno;
    std::clearerr(g_file);
    if (g_fileFailing) return;
    g_fileFailing = true;
    // A full disk must not empty the log without a word: say so where someone will see it.
    const std::string msg = "Log error: cannot write the log file " + g_path + " (" + (e ? std::strerror(e) : "write failed") +
                            "); its lines are lost";
    Emit(msg, true, true);
}

void Write(std::string_view line, bool error) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Emit(line, error, !g_quiet);
    WriteFile(line, error);
    if (error && g_errorHook) g_errorHook(line);
}
}  // namespace

void Log::Info(std::string_view line) { Write(line, false); }
void Log::Error(std::string_view line) { Write(line, true); }

bool Log::SetFile(const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    CloseFile();
    // Regular files only: a FIFO or device named like the log must neither block the start nor
    // swallow it. Non-blocking for the open itself (a FIFO without a reader), blocking after.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    g_file = ::fdopen(fd, "a");
    if (!g_file) {
        ::close(fd);
        return false;
    }
    g_path = path;
    g_fileFailing = false;
    return true;
}

void Log::CloseFile() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (g_file) std::fclose(g_file);
    g_file = nullptr;
    g_path.clear();
    g_fileFailing = false;
}

void Log::SetQuiet(bool quiet) { g_quiet = quiet; }

void Log::SetErrorHook(Hook hook) { g_errorHook = std::move(hook); }

LogCapture::LogCapture() { g_captures.push_back(this); }
LogCapture::~LogCapture() { g_captures.erase(std::remove(g_captures.begin(), g_captures.end(), this), g_captures.end()); }

bool LogCapture::Contains(std::string_view part) const {
    return std::any_of(m_lines.begin(), m_lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

}  // namespace eng
