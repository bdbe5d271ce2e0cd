#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "localization/ar_localized.hpp"
#include "localization/en_localized.hpp"
#include "localization/localized.hpp"
#include "localization/ru_localized.hpp"

// The languages the game has texts for, one row each. Plain data with no engine type, so that
// the store's image steps, which draw no text of their own, take their languages from the same
// rows as the game, its options and its script.

/// The languages of the rows; every other device language plays in the first row's.
enum class system_language { arabic, english, russian };

/// The order in which a language's letters run on a line.
enum class text_direction { left_to_right, right_to_left };

/// One language's string table, made when the localization service starts.
using string_table_maker = std::unique_ptr<const localized> (*)();

template <class Table>
std::unique_ptr<const localized> make_string_table() {
    return std::make_unique<const Table>();
}

/// Turns a text written in reading order into the order of glyphs the game draws, left to
/// right (joined forms, a right-to-left line reversed).
using text_shaper = std::string (*)(std::string_view logical);

/// One language the game speaks.
struct language_row {
    /// Its ISO 639-1 code, as the device, `--lang`, the script and `captions.json` name it.
    std::string_view code;
    system_language language;
    string_table_maker strings;
    /// The font's file name under the resource folder "Fonts/", without ".ttf".
    std::string_view font;
    /// A right-to-left language's lines stand against the right margin.
    text_direction direction;
    /// What turns a text it is written in (a store caption) into the glyphs drawn; null when
    /// it is drawn as written. Its string table's texts come shaped already.
    text_shaper shaper;
};

/// The languages, the first the fallback for any other device language and the stores' default.
inline constexpr std::array languages = {
    language_row{"en", system_language::english, make_string_table<en_localized>, "impactreg",
                 text_direction::left_to_right, nullptr},
    language_row{"ru", system_language::russian, make_string_table<ru_localized>, "Oswald-SemiBold",
                 text_direction::left_to_right, nullptr},
    language_row{"ar", system_language::arabic, make_string_table<ar_localized>,
                 "Lalezar-Regular-ar", text_direction::right_to_left, &ar_localized::fix},
};

/// The codes of the rows in their order, as C strings (each code is a literal).
constexpr std::array<const char*, languages.size()> language_codes() {
    std::array<const char*, languages.size()> codes{};
    for (std::size_t i = 0; i < languages.size(); ++i) {
        codes[i] = languages[i].code.data();
    }
    return codes;
}

/// The row of `code`, or null when the game has no texts for it.
constexpr const language_row* language_row_of(std::string_view code) {
    for (const language_row& row : languages) {
        if (row.code == code) {
            return &row;
        }
    }
    return nullptr;
}

/// The row of `language`; null for a value outside the table.
constexpr const language_row* language_row_of(system_language language) {
    for (const language_row& row : languages) {
        if (row.language == language) {
            return &row;
        }
    }
    return nullptr;
}

/// True when `language`'s row reads right to left.
constexpr bool right_to_left(system_language language) {
    const language_row* row = language_row_of(language);
    return row != nullptr && row->direction == text_direction::right_to_left;
}
