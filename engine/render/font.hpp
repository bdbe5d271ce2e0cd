#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/texture.hpp"

struct _TTF_Font;

namespace engine {

/// A TrueType face opened at one point size.
class font {
  public:
    enum class align { left, center, right };

    font(_TTF_Font* handle, std::string name, int point_size, std::shared_ptr<void> bytes);
    font(const font&) = delete;
    font& operator=(const font&) = delete;
    ~font();

    const std::string& name() const { return _name; }
    int point_size() const { return _size; }

    /// Draws UTF-8 text (lines split at '\n') in white into a new texture; null for empty text.
    /// `line_spacing` scales the distance between lines (1 is the face's own line skip).
    std::shared_ptr<texture> render(std::string_view utf8, align alignment,
                                    float line_spacing = 1.0f) const;
    /// True when the face has a glyph for the code point.
    bool provides(char32_t code_point) const;

    /// The most glyphs a run laid out by `layout_digits` holds.
    static constexpr std::size_t max_run = 16;
    /// A number laid out as pictures of its glyphs, each already in the text's colour.
    struct glyph_run {
        std::array<const texture*, max_run> glyphs{};
        std::array<int, max_run> x{};  // pixels from the left edge
        std::size_t count = 0;
        int width = 0;  // pixels, as `render` would make it
        int height = 0;
        /// Every glyph of the run's script in this colour, for uploading them all at once.
        std::array<const texture*, 11> family{};
    };
    /// Lays out a one-line number (digits of one script, an optional minus) from glyph pictures
    /// drawn once per colour, so that a counting score costs no drawing and no memory a value.
    /// False when the text is not such a number or this face does not place those glyphs the
    /// way `render` does (kerning between them); `render` is then the way to draw it.
    bool layout_digits(std::string_view utf8, std::uint32_t rgb, glyph_run& out) const;

  private:
    /// The symbols of one digit script: its ten digits and the minus sign.
    static constexpr std::size_t family_size = 11;
    struct digit_family {
        enum class state { unknown, exact, refused };
        state checked = state::unknown;
        std::array<int, family_size> advance{};
        struct coloured {
            std::uint32_t rgb = 0;
            std::array<std::shared_ptr<texture>, family_size> glyphs;
        };
        std::vector<coloured> colours;  // a few, the first ones asked for
    };
    bool check_family(std::size_t family) const;
    const digit_family::coloured* glyphs_in(std::size_t family, std::uint32_t rgb) const;

    mutable std::array<digit_family, 3> _families;
    _TTF_Font* _handle;
    std::string _name;
    int _size;
    std::shared_ptr<void> _bytes;  // TTF reads the file's bytes lazily, so they stay alive
};

}  // namespace engine
