#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

namespace engine {

/// Parses a whole text as a signed decimal integer (an optional leading minus sign and digits):
/// no sign "+", no spaces, no separators, and nothing after the digits ("0abc" is not 0). Empty
/// text and a value out of the type's range give nullopt.
template <class Integer>
std::optional<Integer> parse_integer(std::string_view text) {
    Integer value{};
    const char* const first = text.data();
    const char* const last = first + text.size();
    const auto [end, error] = std::from_chars(first, last, value, 10);
    if (error != std::errc{} || end != last) {
        return std::nullopt;
    }
    return value;
}

/// A whole text as a 32-bit signed decimal integer; nullopt when it is not exactly one.
inline std::optional<std::int32_t> parse_int32(std::string_view text) {
    return parse_integer<std::int32_t>(text);
}

/// A whole text as a 64-bit signed decimal integer; nullopt when it is not exactly one.
inline std::optional<std::int64_t> parse_int64(std::string_view text) {
    return parse_integer<std::int64_t>(text);
}

}  // namespace engine
