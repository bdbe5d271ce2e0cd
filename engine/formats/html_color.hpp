#pragma once

#include <string>
#include <string_view>

#include "engine/core/color.hpp"

namespace engine {

/// Parses an HTML colour: "#RGB", "#RGBA", "#RRGGBB" or "#RRGGBBAA" (hexadecimal digits in
/// either case; forms without alpha are opaque), or a CSS colour name in any case ("red",
/// "DarkSlateGray", "transparent"). Nothing else is accepted: no spaces, no "#" before a name.
/// On success `has_value` is true; on failure it is false and the value is transparent black
/// {0, 0, 0, 0}.
optional_color parse_html_color(std::string_view text);

/// Writes "#RRGGBBAA" with upper-case digits; each channel is clamped to 0..1 and multiplied by
/// 255, rounded to the nearest integer with halves to even (NaN writes 00).
std::string format_html_color(const color& value);

}  // namespace engine
