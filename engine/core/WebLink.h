#pragma once
// Opens a web address in the system's browser: only http and https addresses without spaces or
// control characters, started directly (xdg-open with the address as its one argument, never
// through a shell). Anything else is refused with a log line.
//   if (!WebLink::Open(url)) { /* refused or no browser */ }
#include <functional>
#include <string>
#include <string_view>

namespace eng {

class WebLink {
public:
    static bool IsOpenable(std::string_view url);
    static bool Open(const std::string& url);
    // Replaces the browser (tests, the headless game); null returns to the system's.
    static void SetOpener(std::function<bool(const std::string&)> opener);
};

}  // namespace eng
