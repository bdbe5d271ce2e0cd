#include "localization/arabic_shaper.hpp"

#include <fribidi.h>

#include <cstdint>
#include <vector>

#include "engine/text/utf8.hpp"

namespace engine {
namespace {

// The combining marks of the Arabic blocks: harakat, tanwin, shadda, sukun, superscript alef
// and the Quranic annotation signs. Tatweel (U+0640) is a letter for joining and stays.
bool is_arabic_diacritic(char32_t cp) {
    return (cp >= 0x0610 && cp <= 0x061A) || (cp >= 0x064B && cp <= 0x065F) || cp == 0x0670 ||
           (cp >= 0x06D6 && cp <= 0x06DC) || (cp >= 0x06DF && cp <= 0x06E4) ||
           (cp >= 0x06E7 && cp <= 0x06E8) || (cp >= 0x06EA && cp <= 0x06ED) ||
           (cp >= 0x08D3 && cp <= 0x08E1) || (cp >= 0x08E3 && cp <= 0x08FF);
}

std::vector<FriBidiChar> prepare_line(std::u32string_view line,
                                      const arabic_shaping_options& options) {
    std::vector<FriBidiChar> chars;
    chars.reserve(line.size());
    for (char32_t cp : line) {
        if (options.hide_diacritics && is_arabic_diacritic(cp)) {
            continue;
        }
        if (options.arabic_indic_digits && cp >= U'0' && cp <= U'9') {
            cp = 0x0660 + (cp - U'0');
        }
        chars.push_back(static_cast<FriBidiChar>(cp));
    }
    return chars;
}

// Joins, shapes and reorders one line (no line feed in it) in place; false if FriBidi failed.
bool shape_line(std::vector<FriBidiChar>& chars) {
    const auto length = static_cast<FriBidiStrIndex>(chars.size());
    if (length == 0) {
        return true;
    }
    std::vector<FriBidiCharType> types(chars.size());
    std::vector<FriBidiBracketType> brackets(chars.size());
    std::vector<FriBidiLevel> levels(chars.size());
    std::vector<FriBidiArabicProp> joining(chars.size());

    fribidi_get_bidi_types(chars.data(), length, types.data());
    fribidi_get_bracket_types(chars.data(), length, types.data(), brackets.data());
    FriBidiParType base_direction = FRIBIDI_PAR_ON;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &base_direction,
                                            levels.data()) == 0) {
        return false;
    }
    fribidi_get_joining_types(chars.data(), length, joining.data());
    fribidi_join_arabic(types.data(), length, levels.data(), joining.data());
    const FriBidiFlags flags = FRIBIDI_FLAGS_DEFAULT | FRIBIDI_FLAGS_ARABIC;
    fribidi_shape(flags, levels.data(), length, joining.data(), chars.data());
    return fribidi_reorder_line(flags, types.data(), length, 0, base_direction, levels.data(),
                                chars.data(), nullptr) != 0;
}

}  // namespace

std::string shape_arabic(std::string_view utf8, const arabic_shaping_options& options) {
    const std::u32string text = from_utf8(utf8);
    std::string out;
    out.reserve(utf8.size() + utf8.size() / 2);

    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(U'\n', start);
        const bool last = end == std::u32string::npos;
        if (last) {
            end = text.size();
        }
        std::u32string_view line(text.data() + start, end - start);
        const bool carriage_return = !line.empty() && line.back() == U'\r';
        if (carriage_return) {
            line.remove_suffix(1);
        }

        std::vector<FriBidiChar> chars = prepare_line(line, options);
        if (!shape_line(chars)) {
            // FriBidi only fails when it cannot allocate; the line is then kept as it was.
            chars = prepare_line(line, options);
        }
        for (FriBidiChar cp : chars) {
            // The lam-alef ligature leaves a zero-width filler where the alef was.
            if (cp != FRIBIDI_CHAR_FILL) {
                append_utf8(out, static_cast<char32_t>(cp));
            }
        }
        if (carriage_return) {
            out.push_back('\r');
        }
        if (last) {
            break;
        }
        out.push_back('\n');
        start = end + 1;
    }
    return out;
}

}  // namespace engine
