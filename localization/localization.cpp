/*
 * Chooses one language from a device code and hands out its strings and font path through a
 * service made on first use. The constructor fills a map with one package per row of `languages`,
 * then fixes the key that later lookups go through. String tables are made at once, while a font
 * face loads on its first request and stays in its package.
 */
#include "localization/localization.hpp"

#include <cassert>

#include "engine/platform/app_services.hpp"
#include "engine/render/font.hpp"
#include "engine/render/resources.hpp"

namespace {

constexpr std::string_view fonts_folder = "Fonts/";
// The size the face is opened at to check that it loads; texts open it at their own sizes.
constexpr int font_check_point_size = 32;  // points

// Held by pointer so that the service is made on demand and clear_instance can drop it again.
std::unique_ptr<localization>& instance_slot() {
    static std::unique_ptr<localization> instance;
    return instance;
}

}  // namespace

std::string localization::LangPackage::GetFont() {
    const std::string path = std::string(fonts_folder) + fontName;
    if (!_fnt) {
        // A missing resource logs its error in the loader and leaves _fnt empty for a retry.
        _fnt = engine::resources::load_font(path, font_check_point_size);
    }
    // The caller gets the path, not the face; localized_text::start takes an empty one as the sign
    // to keep the scene's font.
    return _fnt ? path : std::string();
}

localization& localization::Instance() {
    auto& slot = instance_slot();
    if (!slot) {
        slot = std::make_unique<localization>(engine::system_language());
    }
    return *slot;
}

// Destroys the service, so references from Instance or Localized must not be used afterwards.
void localization::clear_instance() {
    instance_slot().reset();
}

localization::localization(std::string_view language_code) {
    addLangs();
    // The result is the language of some row, and addLangs has registered those same rows, so the
    // asserted lookups find their entry.
    _current_lang = language_of_code(language_code);
}

// Codes are compared exactly: "ru" gives russian, while "fr", "RU" and "ru-RU" match no row and
// give english.
system_language localization::language_of_code(std::string_view language_code) {
    const language_row* row = language_row_of(language_code);
    return row != nullptr ? row->language : languages.front().language;
}

const localized& localization::Localized() const {
    const auto it = _data.find(_current_lang);
    assert(it != _data.end() && "every language is registered when the service is made");
    return *it->second.localized;
}

std::string localization::GetFont() {
    const auto it = _data.find(_current_lang);
    assert(it != _data.end() && "every language is registered when the service is made");
    return it->second.GetFont();
}

std::string localization::GetString(localized_strings_enum value) const {
    const localized& table = Localized();
    switch (value) {
        case localized_strings_enum::START_MEMORY_GAME:
            return table.START_MEMORY_GAME();
        case localized_strings_enum::START_EAZY:
            return table.START_EAZY();
        case localized_strings_enum::START_NORMAL:
            return table.START_NORMAL();
        case localized_strings_enum::START_HARD:
            return table.START_HARD();
        case localized_strings_enum::GAME_YOU_WON:
            return table.GAME_YOU_WON();
        case localized_strings_enum::RETE_US_HAVING_FUN:
            return table.RETE_US_HAVING_FUN();
        case localized_strings_enum::RATE_PLS:
            return table.RETE_US();
        case localized_strings_enum::RATE_NOW:
            return table.RATE_NOW();
        case localized_strings_enum::RATE_US_NEVER:
            return table.RATE_US_NEVER();
        case localized_strings_enum::RATE_US_LATER:
            return table.RATE_US_LATER();
        case localized_strings_enum::RATE_US_BTN_TOP:
            return table.RATE_US_BTN_TOP();
        case localized_strings_enum::RATE_US_BTN_BOTTOM:
            return table.RATE_US_BTN_BOTTOM();
    }
    // A scene may hold any number in the field.
    return {};
}

void localization::addLangs() {
    // emplace keeps an existing entry, so without this a second call would leave the old packages
    // in place; clearing also ends references to their tables.
    _data.clear();
    for (const language_row& row : languages) {
        _data.emplace(row.language, LangPackage{row.strings(), std::string(row.font), nullptr});
    }
}
