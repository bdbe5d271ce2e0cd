#include "localization/caption_band.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/font.hpp"
#include "engine/render/resources.hpp"
#include "engine/text/utf8.hpp"
#include "engine/ui/text_measure.hpp"
#include "localization/ar_localized.hpp"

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

/// Arabic is drawn left to right as the game draws it: joined forms in visual order.
std::string shaped(std::string_view logical, system_language language) {
    return language == system_language::arabic ? ar_localized::fix(logical) : std::string(logical);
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

}  // namespace

engine::color caption_ink_on(const engine::color& background) {
    return contrast(background, DARK_INK) >= contrast(background, engine::white) ? DARK_INK
                                                                                 : engine::white;
}

std::optional<engine::picture> draw_caption_band(const caption_band_request& request,
                                                 std::string& error, caption_band_layout* layout) {
    if (request.width <= 0 || request.height <= 0) {
        error = "a caption band needs a size";
        return std::nullopt;
    }
    // Counted before anything is shaped or measured, whose time grows with the caption.
    if (const std::size_t characters = engine::from_utf8(request.caption).size();
        characters > CAPTION_MAX_CHARACTERS) {
        error = fmt::format("a caption has at most {} characters, not {}", CAPTION_MAX_CHARACTERS,
                            characters);
        return std::nullopt;
    }
    const std::vector<std::string> words = words_of(request.caption);
    if (words.empty()) {
        error = NO_VISIBLE_CHARACTER;
        return std::nullopt;
    }
    const std::shared_ptr<engine::font> check =
        engine::resources::load_font(request.font_path, CHECK_SIZE);
    if (!check) {
        error = fmt::format("the font {} does not load", request.font_path);
        return std::nullopt;
    }
    if (const auto cp = missing_glyph(*check, shaped(request.caption, request.language))) {
        error = fmt::format("the font {} has no glyph for U+{:04X} of the caption",
                            request.font_path, static_cast<std::uint32_t>(*cp));
        return std::nullopt;
    }
    const int side = std::max(1, static_cast<int>(std::lround(request.width * SIDE_MARGIN)));
    const int end = std::max(1, static_cast<int>(std::lround(request.height * END_MARGIN)));
    const int max_width = request.width - 2 * side;
    const int max_height = request.height - 2 * end;
    const bool arabic = request.language == system_language::arabic;
    const engine::font::align alignment =
        arabic ? engine::font::align::right : engine::font::align::center;

    // The largest size at which the whole caption fits, lines broken where they must be.
    std::shared_ptr<engine::texture> drawn;
    int size = static_cast<int>(max_height * FIRST_SIZE);
    std::size_t line_count = 0;
    for (; size >= 1 && max_width > 0; size -= std::max(1, size / 16)) {
        const auto face = engine::resources::load_font(request.font_path, size);
        const std::vector<std::string> lines = lines_of(words, request, size, max_width);
        drawn = face ? face->render(joined(lines), alignment) : nullptr;
        if (drawn && drawn->width() <= max_width && drawn->height() <= max_height) {
            line_count = lines.size();
            break;
        }
        drawn = nullptr;
    }
    if (!drawn) {
        error =
            fmt::format("the caption does not fit a band of {}x{}", request.width, request.height);
        return std::nullopt;
    }

    const std::vector<unsigned char>& glyphs = drawn->pixels();
    // The inked rows are centred, not the face's line box, whose room above the capitals and
    // below the baseline differs from script to script.
    const auto inked = [&](int y) {
        for (int x = 0; x < drawn->width(); ++x) {
            if (glyphs[(static_cast<std::size_t>(y) * drawn->width() + x) * 4 + 3] != 0) {
                return true;
            }
        }
        return false;
    };
    int first = 0;
    int last = drawn->height() - 1;
    while (first < last && !inked(first)) {
        ++first;
    }
    while (last > first && !inked(last)) {
        --last;
    }
    // Blanks other than the space (a no-break space, a zero-width space) draw no ink either.
    if (drawn->height() <= 0 || (first == last && !inked(first))) {
        error = NO_VISIBLE_CHARACTER;
        return std::nullopt;
    }

    engine::picture band;
    band.width = request.width;
    band.height = request.height;
    band.rgba.resize(static_cast<std::size_t>(band.width) * band.height * 4);
    const engine::color& bg = request.background;
    for (std::size_t i = 0; i < band.rgba.size(); i += 4) {
        band.rgba[i] = byte_of(bg.r);
        band.rgba[i + 1] = byte_of(bg.g);
        band.rgba[i + 2] = byte_of(bg.b);
        band.rgba[i + 3] = 255;
    }
    const engine::color ink = caption_ink_on(bg);
    const int left =
        arabic ? request.width - side - drawn->width() : (request.width - drawn->width()) / 2;
    const int top = (request.height - (last - first + 1)) / 2 - first;
    for (int y = std::max(0, -top); y < drawn->height() && top + y < request.height; ++y) {
        for (int x = 0; x < drawn->width(); ++x) {
            const float cover =
                glyphs[(static_cast<std::size_t>(y) * drawn->width() + x) * 4 + 3] / 255.0f;
            if (cover <= 0.0f) {
                continue;
            }
            unsigned char* px =
                &band.rgba[(static_cast<std::size_t>(top + y) * band.width + left + x) * 4];
            px[0] = byte_of(bg.r + (ink.r - bg.r) * cover);
            px[1] = byte_of(bg.g + (ink.g - bg.g) * cover);
            px[2] = byte_of(bg.b + (ink.b - bg.b) * cover);
        }
    }
    if (layout != nullptr) {
        *layout = {size, static_cast<int>(line_count), left, top, drawn->width(), drawn->height()};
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
