#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "localization/language_table.hpp"
#include "localization/localized.hpp"

namespace engine {
class font;
}

/// The process-wide owner of the string tables and fonts, and of the language in use, which is
/// chosen once, when it is first used, from the device's system language.
class localization {
  public:
    /// The strings a `localized_text` can show (localization/localized.hpp).
    using localized_strings_enum = ::localized_strings_enum;

    /// One language: its string table and its font.
    struct LangPackage {
        std::unique_ptr<const ::localized> localized;
        /// The font's file name under the resource folder "Fonts/", without ".ttf".
        std::string fontName;
        /// The loaded face; empty until first requested, and again after a failed load.
        std::shared_ptr<engine::font> _fnt;

        /// The font as UI texts take it, its resource path ("Fonts/Oswald-SemiBold"), loading it
        /// on the first call; empty when the resource does not load (the next call tries again).
        std::string GetFont();
    };

    /// The instance, made on first use from `engine::system_language()` (the locale
    /// environment, or `--lang`).
    static localization& Instance();
    /// Forgets the instance, so that the next use chooses the language again (process exit,
    /// tests); the game never calls it while scenes run.
    static void clear_instance();

    /// A table for the language code ("ar", "ru", "fr", ...): a code of the `languages` rows
    /// selects its row, and every other code selects the first row's (English).
    explicit localization(std::string_view language_code);
    localization(const localization&) = delete;
    localization& operator=(const localization&) = delete;

    static system_language language_of_code(std::string_view language_code);

    /// The current language's string table.
    const ::localized& Localized() const;
    /// The current language's font (see `LangPackage::GetFont`).
    std::string GetFont();
    /// The current table's text for the value; any value outside 0 to 11 gives "".
    std::string GetString(localized_strings_enum value) const;
    /// Registers a language package for each row of `languages`.
    void addLangs();

    system_language current_language() const { return _current_lang; }

  private:
    std::map<system_language, LangPackage> _data;
    system_language _current_lang = system_language::english;
};
