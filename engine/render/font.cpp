/*
 * Draws text through an SDL_ttf face, in two ways. render paints a whole string, line by line,
 * into one new white texture, while layout_digits places ready-made glyph textures side by side
 * for a number and returns false for text it cannot take. Before that, check_family proves once
 * per script that single glyphs at their advances match the face's own drawing, and glyphs_in
 * supplies the glyphs in the wanted colour. Both keep their results in _families, which const
 * methods fill without a lock, so calls on one font must not overlap between threads.
 */
#include "engine/render/font.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/text/utf8.hpp"

namespace engine {

// Takes over the handle, which the destructor closes. A null handle is allowed: render and
// layout_digits then give no result, and provides answers false.
font::font(_TTF_Font* handle, std::string name, int point_size, std::shared_ptr<void> bytes)
    : _handle(handle), _name(std::move(name)), _size(point_size), _bytes(std::move(bytes)) {}

font::~font() {
    // TTF_Quit tears down the library the face belongs to, so a font that outlives it must not
    // close its handle. _bytes is released after this body, once the face is closed.
    if (_handle != nullptr && TTF_WasInit() != 0) {
        TTF_CloseFont(_handle);
    }
}

namespace {

/// One line drawn in white as R, G, B, A bytes; null when the face draws nothing for it.
SDL_Surface* render_line(_TTF_Font* handle, const std::string& line) {
    // SDL_ttf draws nothing for an empty string, so a space stands in and a blank line still has a
    // surface with a height.
    SDL_Surface* drawn = TTF_RenderUTF8_Blended(handle, line.empty() ? " " : line.c_str(),
                                                SDL_Color{255, 255, 255, 255});
    if (drawn == nullptr) {
        return nullptr;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(drawn, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(drawn);
    return rgba;
}

}  // namespace

// Returns null for empty text, a null handle, or when no line could be drawn. Colour is not chosen
// here: the pixels are white and the shape is in the alpha.
std::shared_ptr<texture> font::render(std::string_view utf8, align alignment,
                                      float line_spacing) const {
    if (utf8.empty() || _handle == nullptr) {
        return nullptr;
    }
    // Lines are drawn one by one and stacked, so that the distance between them can be set.
    std::vector<SDL_Surface*> lines;
    // The <= makes text that ends in a newline yield a last empty line: "a\n" gives "a", then
    // begin is 2, equal to the size, and "" follows.
    for (std::size_t begin = 0; begin <= utf8.size();) {
        const std::size_t end = std::min(utf8.find('\n', begin), utf8.size());
        lines.push_back(render_line(_handle, std::string(utf8.substr(begin, end - begin))));
        begin = end + 1;
    }
    // Kept at 1 or more, so a zero or negative spacing cannot stack lines upwards to negative
    // rows.
    const int skip =
        std::max(1, static_cast<int>(std::lround(TTF_FontLineSkip(_handle) * line_spacing)));
    int width = 0;
    int last_height = 0;
    for (SDL_Surface* line : lines) {
        if (line != nullptr) {
            width = std::max(width, line->w);
            last_height = line->h;
        }
    }
    // The last line adds its full height rather than a skip: three lines with a skip of 30 and a
    // last height of 24 give 84 rows.
    const int height = skip * static_cast<int>(lines.size() - 1) + last_height;
    std::shared_ptr<texture> out;
    if (width > 0 && height > 0) {
        std::vector<unsigned char> px(static_cast<std::size_t>(width) * height * 4, 0);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SDL_Surface* line = lines[i];
            if (line == nullptr) {
                continue;
            }
            // Offset of this line within the widest one: for widths 50 and 101 it is 0 on the
            // left, 51 on the right and 25 in the centre.
            const int x0 = alignment == align::left    ? 0
                           : alignment == align::right ? width - line->w
                                                       : (width - line->w) / 2;
            const int y0 = skip * static_cast<int>(i);
            for (int y = 0; y < line->h && y0 + y < height; ++y) {
                const auto* src = static_cast<const unsigned char*>(line->pixels) +
                                  static_cast<std::ptrdiff_t>(y) * line->pitch;
                unsigned char* dst = &px[(static_cast<std::size_t>(y0 + y) * width + x0) * 4];
                // Lines drawn closer than their own height overlap: keep the stronger pixel.
                for (int x = 0; x < line->w * 4; x += 4) {
                    if (src[x + 3] > dst[x + 3]) {
                        std::memcpy(dst + x, src + x, 4);
                    }
                }
            }
        }
        out = std::make_shared<texture>(width, height, std::move(px), "text");
    }
    for (SDL_Surface* line : lines) {
        if (line != nullptr) {
            SDL_FreeSurface(line);
        }
    }
    return out;
}

namespace {

// The ten digits of each script the game shows numbers in, then the minus sign.
constexpr std::array<char32_t, 3> digit_zero{U'0', U'\u0660', U'\u06F0'};
constexpr char32_t minus_sign = U'-';
constexpr std::size_t colours_per_family = 4;

// Index 10 is the minus sign, shared by the families; family 1 with index 3 gives U+0663.
char32_t family_symbol(std::size_t family, std::size_t index) {
    return index < 10 ? digit_zero[family] + static_cast<char32_t>(index) : minus_sign;
}

/// The code point at `at` (one or two bytes, all a number needs) and its length; 0 for others.
std::pair<char32_t, std::size_t> next_code_point(std::string_view utf8, std::size_t at) {
    const auto b0 = static_cast<unsigned char>(utf8[at]);
    if (b0 < 0x80) {
        return {b0, 1};
    }
    // A two-byte lead needs a continuation byte after it: D9 A0 gives 0x19 << 6 | 0x20, which is
    // U+0660. Longer or broken sequences fall through to length 0, which is the caller's sign to
    // stop.
    if ((b0 & 0xE0) == 0xC0 && at + 1 < utf8.size()) {
        const auto b1 = static_cast<unsigned char>(utf8[at + 1]);
        if ((b1 & 0xC0) == 0x80) {
            return {(char32_t{b0 & 0x1Fu} << 6) | (b1 & 0x3Fu), 2};
        }
    }
    return {0, 0};
}

/// Every ordered pair of the `k` symbols once (a de Bruijn sequence of order 2), so that one
/// drawing shows how the face places any glyph after any other.
std::vector<std::size_t> every_pair(std::size_t k) {
    std::vector<std::size_t> sequence;
    std::vector<std::size_t> a(k * 2, 0);
    // t is the position being filled and p the period of the prefix so far; a prefix is emitted
    // when its period divides 2. For k = 2 this emits 0, then 0 1, then 1, and the closing symbol
    // makes 0 0 1 1 0, which holds 00, 01, 11 and 10.
    const auto build = [&](auto&& self, std::size_t t, std::size_t p) -> void {
        if (t > 2) {
            if (2 % p == 0) {
                sequence.insert(sequence.end(), a.begin() + 1,
                                a.begin() + static_cast<std::ptrdiff_t>(p) + 1);
            }
            return;
        }
        a[t] = a[t - p];
        self(self, t + 1, p);
        for (std::size_t j = a[t - p] + 1; j < k; ++j) {
            a[t] = j;
            self(self, t + 1, t);
        }
    };
    build(build, 1, 1);
    sequence.push_back(sequence.front());  // the pair that closes the cycle
    return sequence;
}

SDL_Surface* render_glyph(_TTF_Font* handle, char32_t cp, SDL_Color c) {
    SDL_Surface* drawn = TTF_RenderGlyph32_Blended(handle, static_cast<Uint32>(cp), c);
    if (drawn == nullptr) {
        return nullptr;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(drawn, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(drawn);
    return rgba;
}

struct surface_deleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using surface_ptr = std::unique_ptr<SDL_Surface, surface_deleter>;

}  // namespace

// True when the glyphs of this family can be laid out one by one without a visible difference. The
// answer is worked out once and kept, and the advances stored on the way are what layout_digits
// uses.
bool font::check_family(std::size_t family) const {
    digit_family& f = _families[family];
    if (f.checked != digit_family::state::unknown) {
        return f.checked == digit_family::state::exact;
    }
    // Set before the tests, so that every early return below leaves the family refused and it is
    // not tried again.
    f.checked = digit_family::state::refused;
    std::array<surface_ptr, family_size> cells;
    for (std::size_t i = 0; i < family_size; ++i) {
        const char32_t cp = family_symbol(family, i);
        int minx = 0, maxx = 0, miny = 0, maxy = 0;
        if (!provides(cp) || TTF_GlyphMetrics32(_handle, static_cast<Uint32>(cp), &minx, &maxx,
                                                &miny, &maxy, &f.advance[i]) != 0) {
            return false;
        }
        cells[i].reset(render_glyph(_handle, cp, SDL_Color{255, 255, 255, 255}));
        // A cell as wide as its advance can be placed at the pen position with no bearing to
        // correct.
        if (!cells[i] || cells[i]->w != f.advance[i]) {
            return false;
        }
    }
    // The glyphs put side by side at their advances must give what the face draws for the
    // same text, pixel for pixel, with no two glyphs inking the same pixel (drawn one by one,
    // they blend over each other instead).
    const std::vector<std::size_t> sequence = every_pair(family_size);
    std::string text;
    int width = 0;
    for (const std::size_t i : sequence) {
        append_utf8(text, family_symbol(family, i));
        width += f.advance[i];
    }
    const surface_ptr whole(render_line(_handle, text));
    // Kerning between any pair would make the whole drawing narrower or wider than the sum of the
    // advances.
    if (!whole || whole->w != width) {
        return false;
    }
    std::vector<unsigned char> alpha(static_cast<std::size_t>(whole->w) * whole->h, 0);
    int x = 0;
    for (const std::size_t i : sequence) {
        const SDL_Surface* cell = cells[i].get();
        // Equal heights also keep the row index below inside the alpha buffer.
        if (cell->h != whole->h) {
            return false;
        }
        for (int y = 0; y < cell->h; ++y) {
            const auto* row = static_cast<const unsigned char*>(cell->pixels) +
                              static_cast<std::ptrdiff_t>(y) * cell->pitch;
            for (int cx = 0; cx < cell->w; ++cx) {
                const unsigned char a = row[cx * 4 + 3];
                if (a == 0) {
                    continue;
                }
                if (x + cx < 0 || x + cx >= whole->w) {
                    return false;
                }
                unsigned char& at = alpha[static_cast<std::size_t>(y) * whole->w + x + cx];
                if (at != 0) {
                    return false;
                }
                at = a;
            }
        }
        x += f.advance[i];
    }
    for (int y = 0; y < whole->h; ++y) {
        const auto* row = static_cast<const unsigned char*>(whole->pixels) +
                          static_cast<std::ptrdiff_t>(y) * whole->pitch;
        for (int cx = 0; cx < whole->w; ++cx) {
            // Both drawings are white, so comparing alpha is enough.
            if (row[cx * 4 + 3] != alpha[static_cast<std::size_t>(y) * whole->w + cx]) {
                return false;
            }
        }
    }
    f.checked = digit_family::state::exact;
    return true;
}

// Finds or draws the family's glyphs in one colour, given as 0xRRGGBB. Null means the colour limit
// is reached or a glyph failed to draw; a failed set is not stored, so a later call tries again.
const font::digit_family::coloured* font::glyphs_in(std::size_t family, std::uint32_t rgb) const {
    digit_family& f = _families[family];
    for (const auto& c : f.colours) {
        if (c.rgb == rgb) {
            return &c;
        }
    }
    if (f.colours.size() >= colours_per_family) {
        return nullptr;
    }
    digit_family::coloured set;
    set.rgb = rgb;
    const SDL_Color colour{static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                           static_cast<Uint8>(rgb), 255};
    for (std::size_t i = 0; i < family_size; ++i) {
        const surface_ptr cell(render_glyph(_handle, family_symbol(family, i), colour));
        if (!cell) {
            return nullptr;
        }
        std::vector<unsigned char> px(static_cast<std::size_t>(cell->w) * cell->h * 4);
        for (int y = 0; y < cell->h; ++y) {
            // Copied row by row because a surface's pitch may be wider than its pixels.
            std::memcpy(&px[static_cast<std::size_t>(y) * cell->w * 4],
                        static_cast<const unsigned char*>(cell->pixels) +
                            static_cast<std::ptrdiff_t>(y) * cell->pitch,
                        static_cast<std::size_t>(cell->w) * 4);
        }
        set.glyphs[i] = std::make_shared<texture>(cell->w, cell->h, std::move(px), "glyph");
    }
    // Room for the full limit is taken at once, so push_back does not move the sets and pointers
    // returned earlier stay valid.
    if (f.colours.capacity() == 0) {
        f.colours.reserve(colours_per_family);
    }
    f.colours.push_back(std::move(set));
    return &f.colours.back();
}

// Go by the return value: after false, out may be partly filled. The glyph pointers in out are
// borrowed from the font's sets, so the run must not be used once the font is gone.
bool font::layout_digits(std::string_view utf8, std::uint32_t rgb, glyph_run& out) const {
    out.count = 0;
    if (_handle == nullptr || utf8.empty()) {
        return false;
    }
    std::array<std::size_t, max_run> symbols{};
    std::size_t family = digit_zero.size();  // not known until a digit shows it
    for (std::size_t at = 0; at < utf8.size();) {
        const auto [cp, length] = next_code_point(utf8, at);
        if (length == 0 || out.count == max_run) {
            return false;
        }
        std::size_t index = 10;
        if (cp != minus_sign) {
            std::size_t of = 0;
            while (of < digit_zero.size() && (cp < digit_zero[of] || cp > digit_zero[of] + 9)) {
                ++of;
            }
            // Refuses a character that is no digit, and a digit from another script than the ones
            // before it, as in "1" followed by U+0661.
            if (of == digit_zero.size() || (family != digit_zero.size() && family != of)) {
                return false;
            }
            family = of;
            index = static_cast<std::size_t>(cp - digit_zero[of]);
        }
        symbols[out.count++] = index;
        at += length;
    }
    if (family == digit_zero.size()) {
        family = 0;  // only minus signs
    }
    if (!check_family(family)) {
        return false;
    }
    const digit_family::coloured* set = glyphs_in(family, rgb);
    if (set == nullptr) {
        return false;
    }
    const digit_family& f = _families[family];
    int x = 0;
    // For "-12" the symbols are 10, 1, 2; with advances 6, 10 and 10 they land at 0, 6 and 16, and
    // the width is 26.
    for (std::size_t i = 0; i < out.count; ++i) {
        out.glyphs[i] = set->glyphs[symbols[i]].get();
        out.x[i] = x;
        x += f.advance[symbols[i]];
    }
    out.width = x;
    // The text is not empty, so there is a first glyph, and check_family has shown that the cells
    // share one height.
    out.height = out.glyphs[0]->height();
    // Hands over the whole set in this colour, including glyphs this number does not use.
    for (std::size_t i = 0; i < family_size; ++i) {
        out.family[i] = set->glyphs[i].get();
    }
    return true;
}

bool font::provides(char32_t code_point) const {
    return _handle != nullptr &&
           TTF_GlyphIsProvided32(_handle, static_cast<Uint32>(code_point)) != 0;
}

}  // namespace engine
