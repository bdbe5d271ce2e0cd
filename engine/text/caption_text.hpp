#pragma once

#include <cstddef>
#include <string_view>

namespace engine {

/// The longest caption of a store picture, in characters (code points): a caption is a line or
/// two, never a text. The captions reader and the band drawer both hold to it.
inline constexpr std::size_t CAPTION_MAX_CHARACTERS = 150;

/// True for a code point that draws no ink of its own wherever it stands: every Unicode space
/// (U+0020, U+00A0, U+2000 to U+200A, U+202F, U+205F, U+3000, …), the control characters, and
/// the default-ignorable ones (U+200B to U+200F, U+2060 to U+206F, U+FEFF, the variation
/// selectors, the soft hyphen, the Hangul fillers, …), and the blank Braille pattern.
bool is_blank(char32_t code_point);

/// True when the code points hold at least one that is not blank, so that a line drawn of them
/// shows something.
bool has_visible_character(std::u32string_view code_points);

}  // namespace engine
