#include "engine/core/CharConv.h"

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace eng::detail {

namespace {
bool Digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

// What std::from_chars takes: an optional '-', digits with an optional point, and (unless fixed)
// an exponent; no '+', no spaces, no hex, no inf or nan. Ends at the first character that does
// not belong, as from_chars does.
std::from_chars_result FromCharsFloat(const char* first, const char* last, double& v, std::chars_format fmt) {
    const char* p = first;
    if (p < last && *p == '-') ++p;
    const char* digits = p;
    while (p < last && Digit(*p)) ++p;
    bool any = p > digits;
    if (p < last && *p == '.') {
        ++p;
        const char* frac = p;
        while (p < last && Digit(*p)) ++p;
        any = any || p > frac;
    }
    if (!any) return {first, std::errc::invalid_argument};
    if (fmt != std::chars_format::fixed && p < last && (*p == 'e' || *p == 'E')) {
        const char* e = p + 1;
        if (e < last && (*e == '+' || *e == '-')) ++e;
        const char* expDigits = e;
        while (e < last && Digit(*e)) ++e;
        if (e > expDigits) p = e;
    }
    const std::string text(first, p);
    errno = 0;
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    if (errno == ERANGE && (d == HUGE_VAL || d == -HUGE_VAL)) return {p, std::errc::result_out_of_range};
    v = d;
    return {p, std::errc()};
}

std::to_chars_result ToCharsFloat(char* first, char* last, double v, bool isFloat) {
    char buf[64];
    int n = 0;
    // The fewest significant digits that read back as the same value.
    for (int digits = 1; digits <= (isFloat ? 9 : 17); ++digits) {
        n = std::snprintf(buf, sizeof buf, "%.*g", digits, v);
        const double back = std::strtod(buf, nullptr);
        if (isFloat ? float(back) == float(v) : back == v) break;
    }
    if (n <= 0 || n > last - first) return {last, std::errc::value_too_large};
    std::memcpy(first, buf, size_t(n));
    return {first + n, std::errc()};
}

}  // namespace eng::detail
#endif
