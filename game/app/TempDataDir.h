#pragma once
#include <string>

// A fresh private folder (0700) for a script run's writable data, removed when the run ends: at
// exit, and also when the process is ended by a signal (SIGTERM, SIGINT, SIGHUP, SIGQUIT) or
// crashes (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), after which the signal takes its usual course.
// One at a time per process. Usage: TempDataDir d; if (d.Path().empty()) fail(); use(d.Path());
class TempDataDir {
public:
    TempDataDir();
    ~TempDataDir();
    TempDataDir(const TempDataDir&) = delete;
    TempDataDir& operator=(const TempDataDir&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};
