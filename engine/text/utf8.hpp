#pragma once

#include <string>
#include <string_view>

namespace engine {

/// The code point that stands for what cannot be encoded or decoded.
inline constexpr char32_t utf8_replacement = 0xFFFD;

/// Appends the UTF-8 bytes of one code point to `out`; a surrogate (U+D800 to U+DFFF) or a value
/// past U+10FFFF, which UTF-8 cannot carry, is written as U+FFFD.
void append_utf8(std::string& out, char32_t code_point);

/// The UTF-8 text of a sequence of code points, each written as `append_utf8` writes it.
std::string to_utf8(std::u32string_view code_points);

/// The code points of UTF-8 text; every byte of a malformed, overlong, surrogate or out-of-range
/// sequence becomes one U+FFFD, so that no input is silently dropped.
std::u32string from_utf8(std::string_view text);

}  // namespace engine
