#pragma once

#include <string>
#include <string_view>

namespace engine {

/// Width in pixels of one line of UTF-8 text as a text element draws it in the font at
/// `pixel_size` (the font's own shaping and kerning, since it is measured by drawing it);
/// 0 for empty text or a font that does not load. Recent answers are kept, so asking again for
/// the same line costs nothing. Main thread only.
int line_width_pixels(std::string_view font_path, int pixel_size, std::string_view utf8);

/// `utf8` broken into lines no wider than `max_pixels`: breaks go after spaces (which are
/// dropped at the break) and after '/' and '\' (so that long paths break too); the given line
/// breaks stay. A part without a break that is still too wide keeps its own line.
std::string wrap_lines(std::string_view font_path, int pixel_size, std::string_view utf8,
                       int max_pixels);

}  // namespace engine
