#pragma once
#include <charconv>
#include <system_error>
#include <type_traits>

// std::from_chars and std::to_chars for whole and floating numbers alike. The browser build's
// libc++ (14) has them for whole numbers only; there the floating ones are read with strtod and
// written with the shortest %g that reads back the same value, both in the C locale.
namespace eng {

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
namespace detail {
std::from_chars_result FromCharsFloat(const char* first, const char* last, double& v, std::chars_format fmt);
std::to_chars_result ToCharsFloat(char* first, char* last, double v, bool isFloat);
}  // namespace detail
#endif

template <class T, class... More>
std::from_chars_result FromChars(const char* first, const char* last, T& value, More... more) {
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
    if constexpr (std::is_floating_point_v<T>) {
        double v = 0;
        const auto r = detail::FromCharsFloat(first, last, v, std::chars_format(more...));
        if (r.ec == std::errc()) value = T(v);
        return r;
    } else
#endif
    {
        return std::from_chars(first, last, value, more...);
    }
}

template <class T>
std::to_chars_result ToChars(char* first, char* last, T value) {
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
    if constexpr (std::is_floating_point_v<T>)
        return detail::ToCharsFloat(first, last, double(value), std::is_same_v<T, float>);
    else
#endif
        return std::to_chars(first, last, value);
}

}  // namespace eng
