#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/color.hpp"
#include "engine/formats/picture.hpp"
#include "engine/text/caption_text.hpp"
#include "localization/localization.hpp"

/// What a caption band is drawn from: the caption in the order it is read (Arabic unshaped),
/// its language, whose row shapes and aligns it, the language's font and the band's look.
struct caption_band_request {
    std::string_view caption;
    system_language language = system_language::english;
    std::string font_path;  // a resource path such as "Fonts/Oswald-SemiBold"
    int width = 0;          // pixels
    int height = 0;         // pixels
    engine::color background = engine::white;
};

/// Where the caption went in its band, for the callers that check it.
struct caption_band_layout {
    int pixel_size = 0;
    int lines = 0;
    int left = 0;  // the text's box in the band, pixels
    int top = 0;
    int width = 0;
    int height = 0;
};

/// The ink that reads best on `background`: near black or white, by contrast.
engine::color caption_ink_on(const engine::color& background);

/// A band of `background` with the caption in the ink that reads best on it, shaped by its
/// language's row: centred when the row reads left to right (English, Russian), against the
/// right margin when it reads right to left (Arabic), broken at spaces onto more lines and made
/// smaller until every glyph fits inside the margins. Nothing, with `error` set, when the
/// caption is longer than engine::CAPTION_MAX_CHARACTERS or has no visible character
/// (engine::has_visible_character: spaces alone, no-break spaces, any blank), when the font does
/// not load, lacks a glyph of the caption (named by its code point) or cannot fit it at any size.
std::optional<engine::picture> draw_caption_band(const caption_band_request& request,
                                                 std::string& error,
                                                 caption_band_layout* layout = nullptr);

/// `top` above `bottom`, both of one width, as one picture.
engine::picture stack_pictures(const engine::picture& top, const engine::picture& bottom);
