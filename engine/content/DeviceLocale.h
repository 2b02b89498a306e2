#pragma once
// The device's language as a locale name ("zh_CN", "en_US"), from the environment's LC_ALL,
// LC_MESSAGES, LANG or the first of LANGUAGE; settable for tests.
//   bool chinese = DeviceLocale::IsChinese();
#include <optional>
#include <string>

namespace eng {

class DeviceLocale {
public:
    static std::string Language();
    // Chinese in any of its forms (simplified, traditional, plain "zh").
    static bool IsChinese();
    static void SetForTests(std::optional<std::string> locale);  // none returns to the environment
};

}  // namespace eng
