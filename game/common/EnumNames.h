#pragma once
// Each enumeration's names live in one array, in value order; the name functions, the parsers,
// the field tables and the driver's dump all read that array.
//   inline constexpr std::array<std::string_view, 3> KIND_NAMES{"A", "B", "C"};  // values 0, 1, 2
//   EnumNames::Name(KIND_NAMES, 1) == "B";
//   int v; EnumNames::Parse(KIND_NAMES, "C", v);              // v == 2
//   f.EnumValues("Kind", &T::Kind, EnumNames::Fields(KIND_NAMES));
// `first` is the value of the first name, for enumerations that do not start at 0.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace EnumNames {

// "" for a value outside the enumeration.
template <size_t N>
constexpr std::string_view Name(const std::array<std::string_view, N>& names, int value, int first = 0) {
    const long long i = (long long)value - first;
    return i >= 0 && i < (long long)N ? names[size_t(i)] : std::string_view{};
}

// False when the name is unknown (`value` is left alone).
template <size_t N>
constexpr bool Parse(const std::array<std::string_view, N>& names, std::string_view name, int& value, int first = 0) {
    if (name.empty()) return false;
    for (size_t i = 0; i < N; ++i) {
        if (names[i] == name) {
            value = first + int(i);
            return true;
        }
    }
    return false;
}

// Name and value pairs, as a field table takes them.
template <size_t N>
std::vector<std::pair<std::string, int>> Fields(const std::array<std::string_view, N>& names, int first = 0) {
    std::vector<std::pair<std::string, int>> out;
    out.reserve(N);
    for (size_t i = 0; i < N; ++i) out.emplace_back(std::string(names[i]), first + int(i));
    return out;
}

}  // namespace EnumNames
