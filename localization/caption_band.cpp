#include "localization/caption_band.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/render/font.hpp"
#include "engine/render/resources.hpp"
#include "engine/text/caption_text.hpp"
#include "engine/text/utf8.hpp"
#include "engine/ui/text_measure.hpp"
#include "localization/language_table.hpp"

namespace {

// The margins around the text, as shares of the band's width and height.
constexpr double SIDE_MARGIN = 0.06;
constexpr double END_MARGIN = 0.16;
// The first size tried, as a share of the height inside the margins: one line of it fills
// most of that height.
constexpr double FIRST_SIZE = 0.62;
// The size the glyphs are checked at; a face has the same glyphs at every size.
constexpr int CHECK_SIZE = 32;
constexpr engine::color DARK_INK{0.1f, 0.1f, 0.1f, 1.0f};
constexpr const char* NO_VISIBLE_CHARACTER = "the caption has no visible character";

double channel_light(float v) {
    const double c = std::clamp(static_cast<double>(v), 0.0, 1.0);
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const engine::color& c) {
    return 0.2126 * channel_light(c.r) + 0.7152 * channel_light(c.g) + 0.0722 * channel_light(c.b);
}

double contrast(const engine::color& a, const engine::color& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/// The caption in the order the game draws glyphs, left to right, as its language's row
/// shapes it (Arabic: joined forms in visual order).
std::string shaped(std::string_view logical, system_language language) {
    const language_row* row = language_row_of(language);
    return row != nullptr && row->shaper != nullptr ? row->shaper(logical) : std::string(logical);
}

std::vector<std::string> words_of(std::string_view caption) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < caption.size()) {
        const std::size_t end = std::min(caption.find(' ', at), caption.size());
        if (end > at) {
            words.emplace_back(caption.substr(at, end - at));
        }
        at = end + 1;
    }
    return words;
}

/// The caption broken at spaces into lines no wider than `max_width` where a word allows,
/// each shaped on its own: Arabic is broken in reading order, so its first line stays on top.
std::vector<std::string> lines_of(const std::vector<std::string>& words,
                                  const caption_band_request& request, int pixel_size,
                                  int max_width) {
    std::vector<std::string> lines;
    std::string line;
    for (const std::string& word : words) {
        if (line.empty()) {
            line = word;
            continue;
        }
        const std::string longer = line + " " + word;
        if (engine::line_width_pixels(request.font_path, pixel_size,
                                      shaped(longer, request.language)) <= max_width) {
            line = longer;
        } else {
            lines.push_back(shaped(line, request.language));
            line = word;
        }
    }
    if (!line.empty()) {
        lines.push_back(shaped(line, request.language));
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += text.empty() ? line : "\n" + line;
    }
    return text;
}

/// The first code point of the drawn caption that the face has no glyph for, if any.
std::optional<char32_t> missing_glyph(const engine::font& face, std::string_view drawn) {
    for (const char32_t cp : engine::from_utf8(drawn)) {
        if (cp != U' ' && !face.provides(cp)) {
            return cp;
        }
    }
    return std::nullopt;
}

std::uint8_t byte_of(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

/// Why the request cannot be drawn at all, or nothing: checked before anything is shaped or
/// measured, whose time grows with the caption.
std::optional<std::string> request_problem(const caption_band_request& request) {
    if (request.width <= 0 || request.height <= 0) {
        return "a caption band needs a size";
    }
    const std::u32string characters = engine::from_utf8(request.caption);
    if (characters.size() > engine::CAPTION_MAX_CHARACTERS) {
        return fmt::format("a caption has at most {} characters, not {}",
                           engine::CAPTION_MAX_CHARACTERS, characters.size());
    }
    if (!engine::has_visible_character(characters)) {
        return NO_VISIBLE_CHARACTER;
    }
    return std::nullopt;
}

/// Why the request's font cannot draw its caption, or nothing.
std::optional<std::string> font_problem(const caption_band_request& request) {
    const std::shared_ptr<engine::font> check =
        engine::resources::load_font(request.font_path, CHECK_SIZE);
    if (!check) {
        return fmt::format("the font {} does not load", request.font_path);
    }
    if (const auto cp = missing_glyph(*check, shaped(request.caption, request.language))) {
        return fmt::format("the font {} has no glyph for U+{:04X} of the caption",
                           request.font_path, static_cast<std::uint32_t>(*cp));
    }
    return std::nullopt;
}

/// The room inside the band's margins, in pixels.
struct text_room {
    int side = 0;  // the margin left and right
    int max_width = 0;
    int max_height = 0;
};

text_room room_of(const caption_band_request& request) {
    const int side = std::max(1, static_cast<int>(std::lround(request.width * SIDE_MARGIN)));
    const int end = std::max(1, static_cast<int>(std::lround(request.height * END_MARGIN)));
    return {side, request.width - 2 * side, request.height - 2 * end};
}

/// The caption drawn as glyph coverage, at the size it was drawn at.
struct drawn_text {
    std::shared_ptr<engine::texture> glyphs;
    int pixel_size = 0;
    std::size_t lines = 0;
};

/// The caption drawn at the largest size at which it fits the room, lines broken where they
/// must be; nothing when it fits at no size.
std::optional<drawn_text> fitted_text(const caption_band_request& request,
                                      const std::vector<std::string>& words,
                                      const text_room& room) {
    const engine::font::align alignment =
        right_to_left(request.language) ? engine::font::align::right : engine::font::align::center;
    for (int size = static_cast<int>(room.max_height * FIRST_SIZE); size >= 1 && room.max_width > 0;
         size -= std::max(1, size / 16)) {
        const auto face = engine::resources::load_font(request.font_path, size);
        const std::vector<std::string> lines = lines_of(words, request, size, room.max_width);
        auto drawn = face ? face->render(joined(lines), alignment) : nullptr;
        if (drawn && drawn->width() <= room.max_width && drawn->height() <= room.max_height) {
            return drawn_text{std::move(drawn), size, lines.size()};
        }
    }
    return std::nullopt;
}

/// The coverage of the pixel at (x, y) of glyphs `width` pixels wide, 0 to 255.
unsigned char coverage(const std::vector<unsigned char>& rgba, int width, int x, int y) {
    return rgba[(static_cast<std::size_t>(y) * width + x) * 4 + 3];
}

/// The first and last rows of the drawn text that hold ink; nothing when none does.
std::optional<std::pair<int, int>> inked_rows(const engine::texture& glyphs) {
    const std::vector<unsigned char>& rgba = glyphs.pixels();
    const auto inked = [&](int y) {
        for (int x = 0; x < glyphs.width(); ++x) {
            if (coverage(rgba, glyphs.width(), x, y) != 0) {
                return true;
            }
        }
        return false;
    };
    int first = 0;
    int last = glyphs.height() - 1;
    while (first < last && !inked(first)) {
        ++first;
    }
    while (last > first && !inked(last)) {
        --last;
    }
    if (glyphs.height() <= 0 || (first == last && !inked(first))) {
        return std::nullopt;
    }
    return std::pair{first, last};
}

/// A band of `width` x `height` of one opaque colour.
engine::picture filled_band(int width, int height, const engine::color& background) {
    engine::picture band;
    band.width = width;
    band.height = height;
    band.rgba.resize(static_cast<std::size_t>(band.width) * band.height * 4);
    for (std::size_t i = 0; i < band.rgba.size(); i += 4) {
        band.rgba[i] = byte_of(background.r);
        band.rgba[i + 1] = byte_of(background.g);
        band.rgba[i + 2] = byte_of(background.b);
        band.rgba[i + 3] = 255;
    }
    return band;
}

/// The glyphs laid onto the band at (`left`, `top`) in `ink`, blended by their coverage over
/// the band's `background`; rows outside the band are left out.
void ink_glyphs(engine::picture& band, const engine::texture& glyphs, int left, int top,
                const engine::color& ink, const engine::color& background) {
    const std::vector<unsigned char>& rgba = glyphs.pixels();
    for (int y = std::max(0, -top); y < glyphs.height() && top + y < band.height; ++y) {
        for (int x = 0; x < glyphs.width(); ++x) {
            const float cover = coverage(rgba, glyphs.width(), x, y) / 255.0f;
            if (cover <= 0.0f) {
                continue;
            }
            unsigned char* px =
                &band.rgba[(static_cast<std::size_t>(top + y) * band.width + left + x) * 4];
            px[0] = byte_of(background.r + (ink.r - background.r) * cover);
            px[1] = byte_of(background.g + (ink.g - background.g) * cover);
            px[2] = byte_of(background.b + (ink.b - background.b) * cover);
        }
    }
}

}  // namespace

engine::color caption_ink_on(const engine::color& background) {
    return contrast(background, DARK_INK) >= contrast(background, engine::white) ? DARK_INK
                                                                                 : engine::white;
}

std::optional<engine::picture> draw_caption_band(const caption_band_request& request,
                                                 std::string& error, caption_band_layout* layout) {
    if (auto problem = request_problem(request)) {
        error = std::move(*problem);
        return std::nullopt;
    }
    if (auto problem = font_problem(request)) {
        error = std::move(*problem);
        return std::nullopt;
    }
    const text_room room = room_of(request);
    const std::optional<drawn_text> text = fitted_text(request, words_of(request.caption), room);
    if (!text) {
        error =
            fmt::format("the caption does not fit a band of {}x{}", request.width, request.height);
        return std::nullopt;
    }
    const engine::texture& glyphs = *text->glyphs;
    // The inked rows are centred, not the face's line box, whose room above the capitals and
    // below the baseline differs from script to script.
    const auto rows = inked_rows(glyphs);
    if (!rows) {
        // A glyph the face provides may still draw nothing.
        error = NO_VISIBLE_CHARACTER;
        return std::nullopt;
    }
    const auto [first, last] = *rows;
    const int left = right_to_left(request.language) ? request.width - room.side - glyphs.width()
                                                     : (request.width - glyphs.width()) / 2;
    const int top = (request.height - (last - first + 1)) / 2 - first;
    engine::picture band = filled_band(request.width, request.height, request.background);
    ink_glyphs(band, glyphs, left, top, caption_ink_on(request.background), request.background);
    if (layout != nullptr) {
        *layout = {text->pixel_size, static_cast<int>(text->lines), left, top, glyphs.width(),
                   glyphs.height()};
    }
    return band;
}

engine::picture stack_pictures(const engine::picture& top, const engine::picture& bottom) {
    engine::picture both;
    both.width = top.width;
    both.height = top.height + bottom.height;
    both.rgba = top.rgba;
    both.rgba.insert(both.rgba.end(), bottom.rgba.begin(), bottom.rgba.end());
    return both;
}
