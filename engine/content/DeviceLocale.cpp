/*
 * Takes the device language from a test override or else the environment, the first usable
 * variable winning, and recognises Chinese by its prefix. An override of "" still counts as set.
 */
#include "engine/content/DeviceLocale.h"

#include <cstdlib>

namespace eng {

namespace {
std::optional<std::string> g_override;
}

std::string DeviceLocale::Language() {
    if (g_override) return *g_override;
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v && std::string_view(v) != "C" && std::string_view(v) != "POSIX") return v;
    }
    if (const char* v = std::getenv("LANGUAGE"); v && *v) {
        std::string s = v;
        return s.substr(0, s.find(':'));
    }
    return "";
}

bool DeviceLocale::IsChinese() {
    const std::string l = Language();
    // The third character must end the language code: "zh", "zh_CN" and "zh-Hant" match, "zhx"
    // does not.
    return l.size() >= 2 && (l[0] == 'z' || l[0] == 'Z') && (l[1] == 'h' || l[1] == 'H') &&
           (l.size() == 2 || l[2] == '_' || l[2] == '-' || l[2] == '.');
}

void DeviceLocale::SetForTests(std::optional<std::string> locale) { g_override = std::move(locale); }

}  // namespace eng
