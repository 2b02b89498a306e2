#include "engine/core/WebLink.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <cctype>
#include <vector>

#include "engine/core/Log.h"

extern char** environ;

namespace eng {

namespace {
std::function<bool(const std::string&)> g_opener;
#ifndef __EMSCRIPTEN__
std::vector<pid_t> g_started;  // browsers' launchers not yet reaped
#endif

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

#ifdef __EMSCRIPTEN__
// In the browser the address opens in a new tab that cannot reach back into the game's page.
bool SystemOpen(const std::string& url) {
    const int opened = EM_ASM_INT({ return window.open(UTF8ToString($0), '_blank', 'noopener,noreferrer') ? 1 : 0; }, url.c_str());
    (void)opened;  // with noopener the browser answers null even when it opened the tab
    return true;
}
#else
bool SystemOpen(const std::string& url) {
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        Log::Error("WebLink Open error:cannot start xdg-open");
        return false;
    }
    // Never waited for here (a browser may stay in the foreground); reaped on a later call.
    g_started.push_back(pid);
    std::erase_if(g_started, [](pid_t p) { return waitpid(p, nullptr, WNOHANG) == p; });
    return true;
}
#endif
}  // namespace

bool WebLink::IsOpenable(std::string_view url) {
    size_t rest = 0;
    if (StartsWithNoCase(url, "https://"))
        rest = 8;
    else if (StartsWithNoCase(url, "http://"))
        rest = 7;
    else
        return false;
    if (url.size() == rest) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

bool WebLink::Open(const std::string& url) {
    if (!IsOpenable(url)) {
        Log::Error("WebLink Open error:refused " + url);
        return false;
    }
    Log::Info("WebLink Open:" + url);
    return g_opener ? g_opener(url) : SystemOpen(url);
}

void WebLink::SetOpener(std::function<bool(const std::string&)> opener) { g_opener = std::move(opener); }

}  // namespace eng
